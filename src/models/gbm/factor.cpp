// Geometric Brownian motion, an asset or an exchange rate: payload (driver,
// S0, sigma, offset, rate_a, rate_b, jump code, jump parameters...). Its
// drift over step i is mu_i = rbar_a - offset, or (rbar_a - rbar_b) -
// offset when rate_b is not 0, rbar_f the step average of the short rate of
// factor f (from 1, a rate before this factor). The jump code is 0 (none),
// 1 (log-normal: lambda, mu_jump, sigma_jump) or 2 (double-exponential:
// lambda, eta_up, eta_down, p_up). The steps are those of models/gbm/step.h:
// the diffusion step, then the step's jump total added to the finished sum.
#include <cmath>

#include "models/gbm/step.h"
#include "scenario/asset.h"
#include "vecmath/exp.h"

namespace quorrin {
namespace scenario {

namespace {

class GbmFactor final : public LanedFactor<GbmFactor> {
public:
    GbmFactor(int driver, double S0, double sigma, double offset, int rate_a, int rate_b,
              const StepJumps& jumps, double delta)
        : driver_(driver), S0_(S0), sigma_(sigma), offset_(offset), rate_a_(rate_a),
          rate_b_(rate_b), jumps_(jumps), delta_(delta), sq_(std::sqrt(delta)) {}

    void start(double* state, double* const* column, std::uint64_t) const override {
        // Row 0 is the start price itself, not exp(log(S0)).
        column[0][0] = S0_;
        state[0] = vecmath::log_scalar(S0_);
    }

    double step(double* state, double* const* column, Step& step) const override {
        const double base =
            rate_b_ < 0 ? step.rbar[rate_a_] : step.rbar[rate_a_] - step.rbar[rate_b_];
        const double mu = base - offset_;
        double x = models::diffusion_step(state[0], mu, sigma_, step.shocks[driver_], delta_, sq_);
        if (jumps_.any()) x = x + jumps_.total(step.draws);
        state[0] = x;
        // The log price, made the price by finish().
        column[0][step.i + 1] = x;
        return 0.0;
    }

    void finish(double* const* column, int steps) const override {
        vecmath::exp(column[0] + 1, column[0] + 1, static_cast<std::size_t>(steps));
    }

private:
    int driver_;
    double S0_, sigma_, offset_;
    int rate_a_, rate_b_;
    StepJumps jumps_;
    double delta_, sq_;
};

}  // namespace

int rate_of(const Payload& payload, int j, const Setup& setup, bool optional) {
    const int earlier = static_cast<int>(setup.earlier.size());
    const int f = payload.whole(j, optional ? 0 : 1, earlier, "a rate factor");
    if (f == 0) return -1;
    if (!setup.earlier[f - 1]->is_rate()) {
        payload.refuse("takes its drift from factor " + std::to_string(f) +
                       ", which is not a short rate");
    }
    return f - 1;
}

std::unique_ptr<Factor> make_gbm(const Payload& payload, const Setup& setup) {
    const int driver = payload.whole(0, 1, setup.drivers, "the driver") - 1;
    const double S0 = payload.at(1);
    const double sigma = payload.at(2);
    const double offset = payload.at(3);
    const int rate_a = rate_of(payload, 4, setup, false);
    const int rate_b = rate_of(payload, 5, setup, true);
    const StepJumps jumps(payload, 6, setup);
    return std::unique_ptr<Factor>(
        new GbmFactor(driver, S0, sigma, offset, rate_a, rate_b, jumps, setup.delta));
}

}  // namespace scenario
}  // namespace quorrin
