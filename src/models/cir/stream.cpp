// Cox-Ingersoll-Ross paths (exact, QE, full-truncation Euler) under
// streams. The steps are those of models/cir/step.h, which the routines of
// R's path take too, so a stream's paths equal those routines fed the
// stream's shocks wherever the scheme draws nothing else.
#include <cmath>

#include "host/alloc.h"
#include "models/cir/lanes.h"
#include "models/cir/routines.h"
#include "models/cir/step.h"
#include "streams/distributions.h"
#include "vecmath/inline.h"
#include "walk/common.h"
#include "walk/inputs.h"
#include "walk/lanes.h"
#include "walk/parallel.h"

namespace quorrin {
namespace engine {

namespace {

using meanrev::Theta;

// The exact CIR law's steps as walk_lanes() takes them, drawing from a
// scenario's stream: for d > 1, Z then V, a chi-square with d - 1 degrees
// of freedom (as a gamma of shape (d - 1) / 2 and scale 2, its law set up
// once when usable; an infinite shape takes gamma()'s NaN); for d <= 1, the
// Poisson count then the chi-square. The mixture's lanes step together,
// their divisions packed; the shifted form's lanes step one by one, which
// measured faster (11.4 ns an element against 12.8 packed, whose draws of
// all four lanes come before the arithmetic of any).
struct ShiftedWalk {
    models::CirExactShifted law;
    const streams::GammaLaw& chi_square;
    bool fixed_law;
    double shape;
    struct Draws {
        const ShiftedWalk& walk;
        streams::Engine& s;
        QUORRIN_ALWAYS_INLINE double shock() const { return streams::normal(s); }
        QUORRIN_ALWAYS_INLINE double rest() const {
            return walk.fixed_law ? walk.chi_square(s) : streams::gamma(s, walk.shape, 2.0);
        }
    };
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE double next(double x, streams::Engine& s) const {
        Draws draws{*this, s};
        return law.step(x, draws);
    }
    double value(double x) const { return x; }
};

struct MixtureWalk {
    models::CirExactMixture law;
    struct Draws {
        streams::Engine& s;
        double poisson(double mean) const { return streams::poisson(s, mean); }
        double chi_square(double dof) const { return streams::gamma(s, dof * 0.5, 2.0); }
    };
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE double next(double x, streams::Engine& s) const {
        Draws draws{s};
        return law.step(x, draws);
    }
    QUORRIN_ALWAYS_INLINE void next_lanes(double* x, streams::Engine* s) const {
        Draws draws[4] = {{s[0]}, {s[1]}, {s[2]}, {s[3]}};
        models::cir_exact_mixture_lanes(x, law, draws);
    }
    double value(double x) const { return x; }
};

// The QE scheme, its four lanes stepped together.
struct QeWalk {
    models::CirQe<models::PortableMath> qe;
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE double next(double x, streams::Engine& s) const {
        return qe.step(x, streams::normal(s));
    }
    QUORRIN_ALWAYS_INLINE void next_lanes(double* x, streams::Engine* s) const {
        const double e[4] = {streams::normal(s[0]), streams::normal(s[1]), streams::normal(s[2]),
                             streams::normal(s[3])};
        models::cir_qe_step_lanes<models::PortableMath>(x, qe.c, e);
    }
    double value(double x) const { return x; }
};

}  // namespace

Rcpp::NumericMatrix stream_cir(double seed_value, int steps, double delta, int method,
                               int threads, Rcpp::NumericVector x0_arg,
                               Rcpp::NumericVector params, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_steps(steps);
    check_threads(threads);
    if (method < 0 || method > 2) throw std::invalid_argument("Unknown CIR method.");
    const Theta p = meanrev::read_theta(params);
    const Scenarios scenarios = read_scenarios(scenarios_arg);
    const PerScenario x0 = read_per_scenario(x0_arg, scenarios, "x0");
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    Rcpp::NumericMatrix result = new_result(static_cast<int>(rows), scenarios.count);
    double* out = result.begin();
    const models::CirExactLaw law =
        models::cir_exact_law_any_speed<models::PortableMath>(p.t0, p.t1, p.t2, delta);
    const bool shifted = models::cir_exact_shifted(law);
    // The chi-square with d - 1 degrees of freedom of the shifted step.
    const double shape = (law.df - 1.0) * 0.5;
    // Set up once when usable; an infinite shape takes gamma()'s NaN.
    const bool fixed_law = shifted && std::isfinite(shape);
    const streams::GammaLaw chi_square_law(fixed_law ? shape : 1.0, 2.0);
    const models::CirQe<models::PortableMath> qe{
        models::qe_constants<models::PortableMath>(p.t0, p.t1, p.t2, delta)};
    const models::CirTruncatedEuler euler{p.t0, p.t1, p.t2, delta};
    for_each_run(scenarios.count, rows, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        if (method == 1) {
            walk_lanes(first, end, rows, out, seed, scenarios, x0, QeWalk{qe});
        } else if (method == 2) {
            walk_lanes(first, end, rows, out, seed, scenarios, x0, shocked(euler));
        } else if (shifted) {
            const ShiftedWalk walk{{law.k, law.c}, chi_square_law, fixed_law, shape};
            walk_lanes(first, end, rows, out, seed, scenarios, x0, walk);
        } else {
            walk_lanes(first, end, rows, out, seed, scenarios, x0,
                       MixtureWalk{{law.k, law.c, law.df}});
        }
    });
    return result;
}

}  // namespace engine
}  // namespace quorrin
