// The G2++ short rate r = x + y + phi: payload (driver_x, driver_y, a,
// sigma, b, eta, rho, x0, y0, step integral..., shift...), phi at the grid
// points, the step integral of kind 0 or 1 (read_step_integral(): kind 1
// with the five constants of models::G2Integral, its z3 the step's further
// draw). Its
// outputs are r, x and y. The drivers' shocks e_x, e_y come correlated by
// rho (the model's cor holds it); the exact joint step of models/g2/step.h takes
// independent normals, z1 = e_x and z2 = (e_y - rho e_x) / sqrt(1 - rho^2),
// as the factor under R's generators makes them (R/model-g2.R).
#include <cmath>

#include "models/g2/step.h"
#include "scenario/factor.h"

namespace quorrin {
namespace scenario {

namespace {

// state: x, y, then the path value r_i.
class G2Factor final : public LanedFactor<G2Factor> {
public:
    G2Factor(int driver_x, int driver_y, const models::G2Step& law, double rho, double x0,
             double y0, Shift shift, StepIntegral rule, double delta)
        : driver_x_(driver_x), driver_y_(driver_y), law_(law), rho_(rho),
          spread_(std::sqrt(1.0 - rho * rho)), x0_(x0), y0_(y0), shift_(shift), rule_(rule),
          delta_(delta) {
        if (rule.kind == 1) {
            const double* k = rule.constants;
            integral_ = models::G2Integral{k[0], k[1], k[2], k[3], k[4]};
        }
    }

    int outputs() const override { return 3; }
    bool is_rate() const override { return true; }

    void start(double* state, double* const* column, std::uint64_t) const override {
        state[0] = x0_;
        state[1] = y0_;
        state[2] = shift_.at(0, x0_ + y0_);
        column[0][0] = state[2];
        column[1][0] = x0_;
        column[2][0] = y0_;
    }

    double step(double* state, double* const* column, Step& step) const override {
        const double z1 = step.shocks[driver_x_];
        const double z2 = (step.shocks[driver_y_] - rho_ * z1) / spread_;
        double x = state[0], y = state[1];
        const double area = rule_.kind == 1
                                ? integral_.integral(x, y, z1, z2, step.draws.normal()) +
                                      rule_.shifts[step.i]
                                : 0.0;
        law_.step(x, y, z1, z2);
        const double r = shift_.at(step.i + 1, x + y);
        const double integral =
            rule_.kind == 1 ? area : rule_.trapezoid(state[2], r, delta_);
        state[0] = x;
        state[1] = y;
        state[2] = r;
        column[0][step.i + 1] = r;
        column[1][step.i + 1] = x;
        column[2][step.i + 1] = y;
        return integral;
    }

private:
    int driver_x_, driver_y_;
    models::G2Step law_;
    double rho_, spread_, x0_, y0_;
    Shift shift_;
    StepIntegral rule_;
    double delta_;
    models::G2Integral integral_{0.0, 0.0, 0.0, 0.0, 0.0};
};

}  // namespace

std::unique_ptr<Factor> make_g2(const Payload& payload, const Setup& setup) {
    const int driver_x = payload.whole(0, 1, setup.drivers, "the driver of x") - 1;
    const int driver_y = payload.whole(1, 1, setup.drivers, "the driver of y") - 1;
    if (driver_x == driver_y) payload.refuse("gives x and y the same driver");
    const double a = payload.at(2), sigma = payload.at(3), b = payload.at(4), eta = payload.at(5);
    const double rho = payload.at(6), x0 = payload.at(7), y0 = payload.at(8);
    if (!(a > 0 && b > 0 && std::isfinite(a) && std::isfinite(b))) {
        payload.refuse("needs finite positive speeds a and b");
    }
    if (!(sigma >= 0 && eta >= 0 && std::isfinite(sigma) && std::isfinite(eta))) {
        payload.refuse("needs finite non-negative volatilities sigma and eta");
    }
    // |rho| = 1 leaves no independent normal for y.
    if (!(rho > -1 && rho < 1)) payload.refuse("needs a correlation rho strictly between -1 and 1");
    if (!(std::isfinite(x0) && std::isfinite(y0))) payload.refuse("needs finite x0 and y0");
    const StepIntegral rule = read_step_integral(payload, 9, 5, setup);
    if (rule.kind == 2) payload.refuse("has a step integral of kind 2, which G2++ does not take");
    const Shift shift = read_shift(payload, rule.end, setup);
    const models::G2Step law =
        models::g2_step<models::PortableMath>(a, sigma, b, eta, rho, setup.delta);
    return std::unique_ptr<Factor>(new G2Factor(driver_x, driver_y, law, rho, x0, y0, shift, rule,
                                                    setup.delta));
}

}  // namespace scenario
}  // namespace quorrin
