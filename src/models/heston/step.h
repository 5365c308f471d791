// The step of the Heston model
//   dS / S = mu dt + sqrt(V) dW_S,   dV = kappa (theta - V) dt + xi sqrt(V) dW_V,
//   d<W_S, W_V> = rho dt,
// by Andersen's QE scheme: the variance by the QE step of walk/qe.h
// (shared, with t0 = kappa theta, t1 = kappa, t2 = xi), the log price by his
// scheme with gamma1 = gamma2 = 1/2 and his martingale correction, so that
// E[S' / S | V] = exp(mu delta) exactly in the scheme's own law.
//
// With K2 = delta / 2 (kappa rho / xi - 1/2) + rho / xi,
//      K3 = K4 = delta / 2 (1 - rho^2),  A = K2 + K4 / 2,
// and M(V) = E[exp(A V') | V] of the QE law of V' (quadratic branch:
// exp(A b^2 a / (1 - 2 A a)) / sqrt(1 - 2 A a); exponential branch:
// p + beta (1 - p) / (beta - A), beta = (1 - p) / m), a step is
//   x' = x + (mu - c) delta + (-log M(V) - K3 / 2 V) + K2 V'
//          + sqrt(K3 V + K4 V') Z,
// Z the price's normal independent of the variance's, c the jump
// compensator (0 without jumps), then the step's jump total added. Where
// M(V) does not exist (A >= 1 / (2 a), or A >= beta), the step takes
// Andersen's uncorrected drift K0 + K1 V in place of -log M(V) - K3 / 2 V,
// K0 = -rho kappa theta delta / xi, K1 = delta / 2 (kappa rho / xi - 1/2)
// - rho / xi. Every operation is a fixed sequence of IEEE double
// operations and of exp, log, log1p, sqrt and erfc of the math policy
// (vecmath/math.h) the scheme is built with.
#ifndef QUORRIN_MODELS_HESTON_STEP_H
#define QUORRIN_MODELS_HESTON_STEP_H

#include <cfloat>
#include <cmath>

#include "vecmath/inline.h"
#include "walk/qe.h"

namespace quorrin {
namespace models {

template <class Math = LibraryMath>
struct HestonQe {
    QeConstants qe;
    double k0, k1, k2, k3, half_k3, k4, a;
};

// kappa, theta, xi > 0, rho in [-1, 1], the step delta.
template <class Math = LibraryMath>
HestonQe<Math> heston_qe(double kappa, double theta, double xi, double rho, double delta) {
    HestonQe<Math> h;
    h.qe = qe_constants<Math>(kappa * theta, kappa, xi, delta);
    const double rx = rho / xi;
    const double g = delta * 0.5;
    const double inner = kappa * rx - 0.5;
    h.k0 = -(rx * (kappa * theta)) * delta;
    h.k1 = g * inner - rx;
    h.k2 = g * inner + rx;
    h.k3 = g * ((1.0 - rho) * (1.0 + rho));
    h.half_k3 = h.k3 * 0.5;
    h.k4 = h.k3;
    h.a = h.k2 + h.k4 * 0.5;
    return h;
}

// One step from the log price x and variance v, driven by the variance's
// normal zv and the price's independent normal z, with the step's drift
// mu less the compensator c (mu_c = mu - c), and without the jump total:
// returns x', and sets v_next. The variance takes qe_step() of walk/qe.h,
// restated here on the moments m, s^2 and psi it forms (the same
// operations), which the drift then reads: -log M(v) - K3 / 2 v, or
// K0 + K1 v where M(v) does not exist, in the branch the variance took.
// The stream kernel's lanes (models/heston/lanes_body.h) repeat it
// operation for operation.
template <class Math>
QUORRIN_ALWAYS_INLINE double heston_qe_step(double x, double v, double mu_c, double delta,
                                            const HestonQe<Math>& h, double zv, double z,
                                            double& v_next) {
    const QeConstants& c = h.qe;
    const double m = v * c.k + c.t0 * c.b;
    double vn, drift;
    if (!(m > 0.0)) {
        vn = m == m ? 0.0 : m;
        drift = m == m ? -(h.half_k3 * v) : m;
    } else if (m > DBL_MAX) {
        vn = m;
        drift = m;
    } else {
        const double s2 = ((v * c.vol2) * c.k) * c.b + (((c.t0 * c.vol2) * c.b) * c.b) * 0.5;
        const double psi = (s2 / m) / m;
        if (psi != psi) {
            vn = psi;
            drift = psi;
        } else if (psi <= qe_psi_critical) {
            const double two_over_psi = 2.0 / psi;
            if (!(two_over_psi <= DBL_MAX)) {
                vn = m;
            } else {
                const double beta2 = (two_over_psi - 1.0) +
                                     std::sqrt(two_over_psi) * std::sqrt(two_over_psi - 1.0);
                const double a = m / (1.0 + beta2);
                const double e = std::sqrt(beta2) + zv;
                vn = a * (e * e);
            }
            if (!(two_over_psi <= 1e150)) {
                // No noise left to the precision of the drift: V' = m (and
                // 2 / psi (2 / psi - 1) below stays finite).
                drift = -(h.a * m) - h.half_k3 * v;
            } else {
                // beta^2 to rounding: one root in place of the step's two.
                const double beta2 =
                    (two_over_psi - 1.0) + std::sqrt(two_over_psi * (two_over_psi - 1.0));
                const double sa = m / (1.0 + beta2);
                const double q = 1.0 - (2.0 * h.a) * sa;
                drift = q > 0.0
                            ? -(((h.a * beta2) * sa) / q - 0.5 * Math::log(q)) - h.half_k3 * v
                            : h.k0 + h.k1 * v;
            }
        } else {
            const double one_minus_p = 2.0 / (psi + 1.0);
            vn = qe_exponential<Math>(m, one_minus_p, zv);
            const double beta = one_minus_p / m;
            // p + beta (1 - p) / (beta - A) = 1 + A (1 - p) / (beta - A).
            drift = h.a < beta
                        ? -Math::log1p((h.a * one_minus_p) / (beta - h.a)) - h.half_k3 * v
                        : h.k0 + h.k1 * v;
        }
    }
    v_next = vn;
    const double drift_mu = mu_c * delta;
    const double spread = std::sqrt(h.k3 * v + h.k4 * vn);
    return (((x + drift_mu) + drift) + h.k2 * vn) + spread * z;
}

}  // namespace models
}  // namespace quorrin

#endif
