// A Heston (with jumps: Bates) asset: payload (driver_price,
// driver_variance, S0, v0, kappa, theta, xi, rho, compensator, offset,
// rate, jump code, jump parameters...). Its outputs are the price and the
// variance. Over step i its drift is mu_i = rbar_rate - offset and the log
// price takes mu_i - compensator, by the QE step of models/heston/step.h, then
// the step's jump total (scenario/asset.h). The drivers' shocks Z_S, Z_V
// come correlated by rho (the model's cor holds it); the step takes Z_V and
// the price's independent part (Z_S - rho Z_V) / sqrt((1 - rho)(1 + rho)),
// 0 when |rho| = 1, as the factor under R's generators makes it
// (R/model-heston.R).
#include <cmath>
#include <stdexcept>
#include <string>

#include "models/heston/params.h"
#include "models/heston/step.h"
#include "scenario/asset.h"
#include "vecmath/exp.h"

namespace quorrin {
namespace scenario {

namespace {

// state: the log price, the variance.
class HestonFactor final : public LanedFactor<HestonFactor> {
public:
    HestonFactor(int driver_price, int driver_variance, double S0, double v0,
                 const heston::Params<models::PortableMath>& params, double rho, double offset,
                 int rate,
                 const StepJumps& jumps, double delta)
        : driver_price_(driver_price), driver_variance_(driver_variance), S0_(S0), v0_(v0),
          scheme_(params.scheme), compensator_(params.compensator), rho_(rho),
          perfect_(std::fabs(rho) == 1.0), spread_(std::sqrt((1.0 - rho) * (1.0 + rho))),
          offset_(offset), rate_(rate), jumps_(jumps), delta_(delta) {}

    int outputs() const override { return 2; }

    void start(double* state, double* const* column, std::uint64_t) const override {
        // Row 0 is the start price itself, not exp(log(S0)).
        column[0][0] = S0_;
        column[1][0] = v0_;
        state[0] = vecmath::log_scalar(S0_);
        state[1] = v0_;
    }

    double step(double* state, double* const* column, Step& step) const override {
        const double zv = step.shocks[driver_variance_];
        const double z = perfect_ ? 0.0 : (step.shocks[driver_price_] - rho_ * zv) / spread_;
        const double mu = step.rbar[rate_] - offset_;
        double vn;
        double x = models::heston_qe_step(state[0], state[1], mu - compensator_, delta_, scheme_,
                                          zv, z, vn);
        if (jumps_.any()) x = x + jumps_.total(step.draws);
        state[0] = x;
        state[1] = vn;
        // The log price, made the price by finish().
        column[0][step.i + 1] = x;
        column[1][step.i + 1] = vn;
        return 0.0;
    }

    void finish(double* const* column, int steps) const override {
        vecmath::exp(column[0] + 1, column[0] + 1, static_cast<std::size_t>(steps));
    }

private:
    int driver_price_, driver_variance_;
    double S0_, v0_;
    models::HestonQe<models::PortableMath> scheme_;
    double compensator_, rho_;
    bool perfect_;
    double spread_, offset_;
    int rate_;
    StepJumps jumps_;
    double delta_;
};

}  // namespace

std::unique_ptr<Factor> make_heston(const Payload& payload, const Setup& setup) {
    const int driver_price = payload.whole(0, 1, setup.drivers, "the driver of the price") - 1;
    const int driver_variance =
        payload.whole(1, 1, setup.drivers, "the driver of the variance") - 1;
    if (driver_price == driver_variance) {
        payload.refuse("gives the price and the variance the same driver");
    }
    const double S0 = payload.at(2), v0 = payload.at(3);
    if (!(S0 > 0 && std::isfinite(S0))) payload.refuse("needs a positive finite S0");
    if (!(v0 >= 0 && v0 <= 1e100)) payload.refuse("needs a variance v0 from 0 to 1e100");
    // Values 5 to 9 are kappa, theta, xi, rho, compensator, read as the
    // Heston routines read theirs, once at() has found the record long enough.
    payload.at(8);
    heston::Params<models::PortableMath> params;
    try {
        params = heston::read_params<models::PortableMath>(payload.values + 4, setup.delta);
    } catch (const std::invalid_argument& e) {
        std::string what = e.what();
        if (!what.empty() && what.back() == '.') what.pop_back();
        payload.refuse("is refused: " + what);
    }
    const double offset = payload.at(9);
    const int rate = rate_of(payload, 10, setup, false);
    const StepJumps jumps(payload, 11, setup);
    return std::unique_ptr<Factor>(new HestonFactor(driver_price, driver_variance, S0, v0, params,
                                                    payload.at(7), offset, rate, jumps,
                                                    setup.delta));
}

}  // namespace scenario
}  // namespace quorrin
