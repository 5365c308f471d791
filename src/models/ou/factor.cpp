// Ornstein-Uhlenbeck short rate: payload (driver, method, x0, t0, t1, t2,
// step integral..., shift...), method 0 exact or 1 Euler, theta as the R
// side routes it (ou_route(): a tiny speed comes as the Euler recursion of
// the exact law), the step integral as read_step_integral() reads it
// (kind 1, the exact integral, with the four constants of
// models::OuIntegral).
#include "models/ou/integral.h"
#include "walk/gaussian_reversion.h"
#include "scenario/rate.h"

namespace quorrin {
namespace scenario {

namespace {

// The exact scheme with the exact integral of x over each step, drawn with
// the step's further normal: state[0] is x, state[1] the path value r_i.
template <class Scheme>
class OuIntegratedFactor final : public LanedFactor<OuIntegratedFactor<Scheme>> {
public:
    OuIntegratedFactor(const Scheme& scheme, int driver, double x0, Shift shift,
                       const models::OuIntegral& law, const double* shifts)
        : scheme_(scheme), driver_(driver), x0_(x0), shift_(shift), law_(law), shifts_(shifts) {}
    bool is_rate() const override { return true; }
    void start(double* state, double* const* column, std::uint64_t) const override {
        state[0] = scheme_.start(x0_);
        state[1] = shift_.at(0, x0_);
        column[0][0] = state[1];
    }
    double step(double* state, double* const* column, Step& step) const override {
        const double e = step.shocks[driver_];
        const double z = step.draws.normal();
        const double x = state[0];
        const double integral = law_.integral(scheme_.value(x), e, z) + shifts_[step.i];
        state[0] = scheme_.step(x, e);
        const double r = shift_.at(step.i + 1, scheme_.value(state[0]));
        state[1] = r;
        column[0][step.i + 1] = r;
        return integral;
    }

private:
    Scheme scheme_;
    int driver_;
    double x0_;
    Shift shift_;
    models::OuIntegral law_;
    const double* shifts_;
};

}  // namespace

std::unique_ptr<Factor> make_ou(const Payload& payload, const Setup& setup) {
    const int driver = payload.whole(0, 1, setup.drivers, "the driver") - 1;
    const int method = payload.whole(1, 0, 1, "the OU method");
    const double x0 = payload.at(2);
    const double t0 = payload.at(3), t1 = payload.at(4), t2 = payload.at(5);
    const StepIntegral rule = read_step_integral(payload, 6, 4, setup);
    const Shift shift = read_shift(payload, rule.end, setup);
    std::unique_ptr<Factor> factor;
    models::with_reversion_scheme<models::PortableMath>(method == 0, t0, t1, t2, setup.delta,
                                                 [&](const auto& scheme) {
        using Scheme = typename std::decay<decltype(scheme)>::type;
        if (rule.kind == 1) {
            const double* k = rule.constants;
            factor.reset(new OuIntegratedFactor<Scheme>(scheme, driver, x0, shift,
                                                        models::OuIntegral{k[0], k[1], k[2], k[3]},
                                                        rule.shifts));
        } else {
            factor = rate_factor(ShockedWalk<Scheme>{scheme, driver}, x0, shift, rule, setup.delta);
        }
    });
    return factor;
}

}  // namespace scenario
}  // namespace quorrin
