// The G2++ short rate r = x + y + phi: payload (driver_x, driver_y, a,
// sigma, b, eta, rho, x0, y0, shift...), phi at the grid points. Its
// outputs are r, x and y. The drivers' shocks e_x, e_y come correlated by
// rho (the model's cor holds it); the exact joint step of models/g2.h takes
// independent normals, z1 = e_x and z2 = (e_y - rho e_x) / sqrt(1 - rho^2),
// as the factor under R's generators makes them (R/model-g2.R).
#include <cmath>

#include "models/g2.h"
#include "scenario/factor.h"

namespace quorrin {
namespace scenario {

namespace {

// state: x, y, then the path value r_i.
class G2Factor final : public Factor {
public:
    G2Factor(int driver_x, int driver_y, const models::G2Step& law, double rho, double x0,
             double y0, Shift shift)
        : driver_x_(driver_x), driver_y_(driver_y), law_(law), rho_(rho),
          spread_(std::sqrt(1.0 - rho * rho)), x0_(x0), y0_(y0), shift_(shift) {}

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
        law_.step(x, y, z1, z2);
        const double r = shift_.at(step.i + 1, x + y);
        const double average = (state[2] + r) / 2.0;
        state[0] = x;
        state[1] = y;
        state[2] = r;
        column[0][step.i + 1] = r;
        column[1][step.i + 1] = x;
        column[2][step.i + 1] = y;
        return average;
    }

private:
    int driver_x_, driver_y_;
    models::G2Step law_;
    double rho_, spread_, x0_, y0_;
    Shift shift_;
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
    const Shift shift = read_shift(payload, 9, setup);
    const models::G2Step law =
        models::g2_step<models::PortableMath>(a, sigma, b, eta, rho, setup.delta);
    return std::unique_ptr<Factor>(new G2Factor(driver_x, driver_y, law, rho, x0, y0, shift));
}

}  // namespace scenario
}  // namespace quorrin
