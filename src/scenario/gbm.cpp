// Geometric Brownian motion, an asset or an exchange rate: payload (driver,
// S0, sigma, offset, rate_a, rate_b, jump code, jump parameters...). Its
// drift over step i is mu_i = rbar_a - offset, or (rbar_a - rbar_b) -
// offset when rate_b is not 0, rbar_f the step average of the short rate of
// factor f (from 1, a rate before this factor). The jump code is 0 (none),
// 1 (log-normal: lambda, mu_jump, sigma_jump) or 2 (double-exponential:
// lambda, eta_up, eta_down, p_up). The steps are those of models/gbm.h:
// the diffusion step, then the step's jump total added to the finished sum.
#include <cmath>

#include "models/gbm.h"
#include "scenario/factor.h"

namespace quorrin {
namespace scenario {

namespace {

enum class Jumps { none, lognormal, double_exp };

struct JumpDraws {
    Draws& draws;
    const streams::BinomialLaws& up_counts;
    double up_count(double count) const { return up_counts(draws.stream, count); }
    double gamma(double shape, double scale) const {
        return streams::gamma(draws.stream, shape, scale);
    }
    double not_a_number() const { return streams::not_a_number(); }
};

class GbmFactor final : public Factor {
public:
    GbmFactor(int driver, double S0, double sigma, double offset, int rate_a, int rate_b,
              Jumps kind, double lam_dt, models::LognormalJumps lognormal,
              models::DoubleExpJumps double_exp, double delta)
        : driver_(driver), S0_(S0), sigma_(sigma), offset_(offset), rate_a_(rate_a),
          rate_b_(rate_b), kind_(kind), lognormal_(lognormal), double_exp_(double_exp),
          counts_(lam_dt),
          // Steps with more than 16 jumps set their up-count law up when drawn.
          up_counts_(kind == Jumps::double_exp ? double_exp.p_up : 0.0, 16), delta_(delta),
          sq_(std::sqrt(delta)) {}

    void start(double* state, double* const* column, std::uint64_t) const override {
        // Row 0 is the start price itself, not exp(log(S0)).
        column[0][0] = S0_;
        state[0] = std::log(S0_);
    }

    double step(double* state, double* const* column, Step& step) const override {
        const double base =
            rate_b_ < 0 ? step.rbar[rate_a_] : step.rbar[rate_a_] - step.rbar[rate_b_];
        const double mu = base - offset_;
        double x = models::diffusion_step(state[0], mu, sigma_, step.shocks[driver_], delta_, sq_);
        if (kind_ != Jumps::none) {
            const double n = counts_(step.draws.stream);
            double total = 0.0;
            if (kind_ == Jumps::lognormal) {
                // The normal of the sizes only when there are jumps; a NaN
                // count is not 0 and gives a NaN total.
                if (n != 0) total = models::lognormal_total(lognormal_, n, step.draws.normal());
            } else {
                JumpDraws draws{step.draws, up_counts_};
                total = models::double_exp_total(double_exp_, n, draws);
            }
            x = x + total;
        }
        state[0] = x;
        column[0][step.i + 1] = std::exp(x);
        return 0.0;
    }

private:
    int driver_;
    double S0_, sigma_, offset_;
    int rate_a_, rate_b_;
    Jumps kind_;
    models::LognormalJumps lognormal_;
    models::DoubleExpJumps double_exp_;
    streams::PoissonLaw counts_;
    streams::BinomialLaws up_counts_;
    double delta_, sq_;
};

// The index (from 0) of the earlier rate factor a record names (from 1).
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

}  // namespace

std::unique_ptr<Factor> make_gbm(const Payload& payload, const Setup& setup) {
    const int driver = payload.whole(0, 1, setup.drivers, "the driver") - 1;
    const double S0 = payload.at(1);
    const double sigma = payload.at(2);
    const double offset = payload.at(3);
    const int rate_a = rate_of(payload, 4, setup, false);
    const int rate_b = rate_of(payload, 5, setup, true);
    const int code = payload.whole(6, 0, 2, "the jump code");
    const int expected = code == 0 ? 7 : code == 1 ? 10 : 11;
    if (payload.length != expected) {
        payload.refuse("has " + std::to_string(payload.length) + " values; its jump code needs " +
                       std::to_string(expected));
    }
    Jumps kind = Jumps::none;
    double lam_dt = 0.0;
    models::LognormalJumps lognormal{};
    models::DoubleExpJumps double_exp{};
    if (code == 1) {
        kind = Jumps::lognormal;
        lognormal = models::lognormal_jumps(payload.at(7), setup.delta, payload.at(8), payload.at(9));
        lam_dt = lognormal.lam_dt;
    } else if (code == 2) {
        kind = Jumps::double_exp;
        double_exp = models::double_exp_jumps(payload.at(7), setup.delta, payload.at(8),
                                              payload.at(9), payload.at(10));
        lam_dt = double_exp.lam_dt;
    }
    return std::unique_ptr<Factor>(new GbmFactor(driver, S0, sigma, offset, rate_a, rate_b, kind,
                                                 lam_dt, lognormal, double_exp, setup.delta));
}

}  // namespace scenario
}  // namespace quorrin
