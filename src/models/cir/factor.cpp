// Cox-Ingersoll-Ross short rate: payload (driver, method, x0, theta, step
// integral..., shift...), method 0 exact, 1 QE or 2 full-truncation Euler,
// the step integral of kind 0 or 2 (read_step_integral()). The
// exact law draws its chi-square after the step's normals; for d <= 1 it
// takes no normal at all, which is why R refuses it for a correlated
// driver.
#include <cmath>

#include "models/cir/step.h"
#include "scenario/rate.h"

namespace quorrin {
namespace scenario {

namespace {

// The chi-square with d - 1 degrees of freedom as a gamma of shape
// (d - 1) / 2 and scale 2, its law set up once when the shape is finite (an
// infinite one takes gamma()'s NaN), as the single-factor kernel draws it.
struct ShiftedWalk {
    models::CirExactShifted law;
    int driver;
    double shape;
    bool fixed_law;
    streams::GammaLaw chi_square;
    struct Source {
        const ShiftedWalk& walk;
        double z;
        Draws& draws;
        double shock() const { return z; }
        double rest() const {
            return walk.fixed_law ? walk.chi_square(draws.stream)
                                  : streams::gamma(draws.stream, walk.shape, 2.0);
        }
    };
    double start(double x0) const { return x0; }
    double next(double x, const Step& step) const {
        Source source{*this, step.shocks[driver], step.draws};
        return law.step(x, source);
    }
    double value(double x) const { return x; }
};

struct MixtureWalk {
    models::CirExactMixture law;
    struct Source {
        Draws& draws;
        double poisson(double mean) const { return streams::poisson(draws.stream, mean); }
        double chi_square(double dof) const { return streams::gamma(draws.stream, dof * 0.5, 2.0); }
    };
    double start(double x0) const { return x0; }
    double next(double x, const Step& step) const {
        Source source{step.draws};
        return law.step(x, source);
    }
    double value(double x) const { return x; }
};

}  // namespace

std::unique_ptr<Factor> make_cir(const Payload& payload, const Setup& setup) {
    const int driver = payload.whole(0, 1, setup.drivers, "the driver") - 1;
    const int method = payload.whole(1, 0, 2, "the CIR method");
    const double x0 = payload.at(2);
    const double p0 = payload.at(3), p1 = payload.at(4), p2 = payload.at(5);
    const StepIntegral rule = read_step_integral(payload, 6, 0, setup);
    const Shift shift = read_shift(payload, rule.end, setup);
    if (method == 1) {
        using Qe = models::CirQe<models::PortableMath>;
        const Qe qe{models::qe_constants<models::PortableMath>(p0, p1, p2, setup.delta)};
        return rate_factor(ShockedWalk<Qe>{qe, driver}, x0, shift, rule, setup.delta);
    }
    if (method == 2) {
        const models::CirTruncatedEuler euler{p0, p1, p2, setup.delta};
        return rate_factor(ShockedWalk<models::CirTruncatedEuler>{euler, driver}, x0, shift, rule,
                           setup.delta);
    }
    const models::CirExactLaw law =
        models::cir_exact_law_any_speed<models::PortableMath>(p0, p1, p2, setup.delta);
    if (models::cir_exact_shifted(law)) {
        const double shape = (law.df - 1.0) * 0.5;
        const bool fixed_law = std::isfinite(shape);
        const ShiftedWalk walk{{law.k, law.c}, driver, shape, fixed_law,
                               streams::GammaLaw(fixed_law ? shape : 1.0, 2.0)};
        return rate_factor(walk, x0, shift, rule, setup.delta);
    }
    return rate_factor(MixtureWalk{{law.k, law.c, law.df}}, x0, shift, rule, setup.delta);
}

}  // namespace scenario
}  // namespace quorrin
