// The step of the two-factor Gaussian model G2++,
//   dx = -a x dt + sigma dW1,   dy = -b y dt + eta dW2,   dW1 dW2 = rho dt,
// r = x + y + phi(t), by the exact joint transition of (x, y) over a step
// of length delta (Brigo and Mercurio, ch. 4): given (x, y), the pair one
// step later is Gaussian with means x kx, y ky, kx = exp(-a delta),
// ky = exp(-b delta), variances
//   vx = sigma^2 (1 - exp(-2 a delta)) / (2 a),
//   vy = eta^2 (1 - exp(-2 b delta)) / (2 b),
// and covariance cxy = rho sigma eta (1 - exp(-(a + b) delta)) / (a + b).
// It is drawn from two independent standard normals z1, z2 by the lower
// Cholesky factor of that covariance:
//   x' = x kx + sx z1,   y' = (y ky + l21 z1) + l22 z2,
// sx = sqrt(vx), l21 = cxy / sx (0 when sx is 0), l22 = sqrt(vy - l21^2)
// (0 when rounding makes the difference negative). The walk of R's
// generators (R/sim-g2.R, g2_law() and g2_walk()) forms the same constants
// and steps by the same operations, so both give the same bits for the
// same normals. No R API and no global state: any thread may call this.
#ifndef QUORRIN_MODELS_G2_STEP_H
#define QUORRIN_MODELS_G2_STEP_H

#include <cmath>

#include "vecmath/math.h"

namespace quorrin {
namespace models {

struct G2Step {
    double kx, ky, sx, l21, l22;
    void step(double& x, double& y, double z1, double z2) const {
        x = x * kx + sx * z1;
        y = (y * ky + l21 * z1) + l22 * z2;
    }
};

// The integral I of x + y over the same step, jointly Gaussian with the
// step's (x', y'): given (x, y) at the start of the step, its mean is
// x B_a + y B_b, B_k = (1 - exp(-k delta)) / k, and with a third
// independent normal z3,
//   I = (x ba + y bb) + (c31 z1 + c32 z2) + c33 z3,
// (c31, c32, c33) the last row of the Cholesky factor of the covariance
// of (x', y', I). The constants are formed in R (g2_integral_law() in
// R/model-g2.R, with the series of small speeds) and read as given; the
// deflator steps D' = D exp(-(I + phi_i)), phi_i the integral of phi over
// the step.
struct G2Integral {
    double ba, bb, c31, c32, c33;
    double integral(double x, double y, double z1, double z2, double z3) const {
        return (x * ba + y * bb) + (c31 * z1 + c32 * z2) + c33 * z3;
    }
};

// The constants of a step of length delta for a, sigma, b, eta, rho, each
// 1 - exp(-u) by expm1, which keeps its digits for a small speed.
template <class Math = LibraryMath>
G2Step g2_step(double a, double sigma, double b, double eta, double rho, double delta) {
    const double kx = Math::exp(-(a * delta));
    const double ky = Math::exp(-(b * delta));
    const double vx = (sigma * sigma) * (-Math::expm1(-(2.0 * a * delta)) / (2.0 * a));
    const double vy = (eta * eta) * (-Math::expm1(-(2.0 * b * delta)) / (2.0 * b));
    const double ab = a + b;
    const double cxy = ((rho * sigma) * eta) * (-Math::expm1(-(ab * delta)) / ab);
    const double sx = std::sqrt(vx);
    const double l21 = sx > 0.0 ? cxy / sx : 0.0;
    const double rest = vy - l21 * l21;
    const double l22 = rest > 0.0 ? std::sqrt(rest) : 0.0;
    return G2Step{kx, ky, sx, l21, l22};
}

}  // namespace models
}  // namespace quorrin

#endif
