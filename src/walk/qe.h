// Andersen's quadratic-exponential (QE) step of a square-root process
//   dX = (t0 - t1 X) dt + t2 sqrt(X) dW,
// shared by a square-root short rate and a stochastic variance, with
// the normal tail it reads. A fixed sequence of IEEE double operations and
// of exp, expm1, log and erfc from a math policy (vecmath/math.h). No R API,
// no global state.
#ifndef QUORRIN_WALK_QE_H
#define QUORRIN_WALK_QE_H

#include <cfloat>
#include <cmath>

#include "vecmath/math.h"

namespace quorrin {
namespace models {

// The standard normal upper tail 1 - Phi(z) = Phi(-z) = erfc(z / sqrt 2) / 2,
// from the policy's erfc: thread-safe, unlike R's pnorm, accurate to a few
// ulp in both tails and formed without the cancellation of 1 - Phi(z).
template <class Math = LibraryMath>
double normal_upper(double z) { return 0.5 * Math::erfc(z * M_SQRT1_2); }

// Above this z, 1 - Phi(z) is near or below the smallest normal double.
constexpr double normal_tail_start = 37.0;

// log(1 - Phi(z)) for z > normal_tail_start, from the asymptotic series
//   1 - Phi(z) = phi(z) / z (1 - 1/z^2 + 3/z^4 - 15/z^6 + ...),
// whose terms up to z^-12 leave a relative error below 1e-16 there.
template <class Math = LibraryMath>
double log_normal_upper_tail(double z) {
    const double w = 1.0 / (z * z);
    const double series =
        1.0 + w * (-1.0 + w * (3.0 + w * (-15.0 + w * (105.0 + w * (-945.0 + w * 10395.0)))));
    return ((-0.5 * (z * z)) - Math::log(z)) - 0.91893853320467274178 + Math::log(series);
}

// Andersen's quadratic-exponential (QE) scheme. The constants of a step of
// length delta: k = exp(a) and b = (1 - k) / t1 = delta expm1(a) / a with
// a = -t1 delta, which keeps its digits for any speed, however small
// (b = delta when a is 0).
struct QeConstants {
    double k;
    double b;
    double t0;
    double vol2;  // t2^2
};

template <class Math = LibraryMath>
QeConstants qe_constants(double t0, double t1, double t2, double delta) {
    QeConstants c;
    const double a = (-t1) * delta;
    c.k = Math::exp(a);
    c.b = a == 0.0 ? delta : delta * (Math::expm1(a) / a);
    c.t0 = t0;
    c.vol2 = t2 * t2;
    return c;
}

// The switch between the branches, on psi = s^2 / m^2.
constexpr double qe_psi_critical = 1.5;

// The exponential branch of a QE step (psi > 1.5) from m and 1 - p.
template <class Math = LibraryMath>
double qe_exponential(double m, double one_minus_p, double e) {
    if (e > normal_tail_start) {
        // 1 - U is out of reach of erfc; its logarithm is not.
        const double log_ratio = Math::log(one_minus_p) - log_normal_upper_tail<Math>(e);
        return log_ratio > 0.0 ? (m / one_minus_p) * log_ratio : 0.0;
    }
    const double upper = normal_upper<Math>(e);
    if (upper >= one_minus_p) return 0.0;
    return (m / one_minus_p) * Math::log(one_minus_p / upper);
}

// One QE step from x >= 0 driven by one standard normal shock e. The
// conditional mean m and variance s^2 of the exact law,
//   m = x k + t0 b,   s^2 = x t2^2 k b + t0 t2^2 b^2 / 2,
// are matched by
//   psi <= 1.5: a (beta + e)^2, beta^2 = 2/psi - 1 + sqrt(2/psi) sqrt(2/psi - 1),
//               a = m / (1 + beta^2) (e used directly);
//   psi >  1.5: 0 when U <= p, else log((1 - p) / (1 - U)) m / (1 - p), with
//               1 - p = 2 / (psi + 1) and U = Phi(e), 1 - U = Phi(-e),
// so that the shock's correlation with other factors carries over in both
// branches. For e > 37, where 1 - U underflows, log(1 - U) comes from the
// normal tail's asymptotic series. Limits: m = 0 stays 0; a psi too small for 2/psi to be finite
// (no noise left in double precision) gives m; an infinite m stays infinite;
// an infinite psi gives 0 (the law's mass is all at 0).
template <class Math = LibraryMath>
double qe_step(double x, const QeConstants& c, double e) {
    const double m = x * c.k + c.t0 * c.b;
    if (!(m > 0.0)) return m == m ? 0.0 : m;
    if (m > DBL_MAX) return m;
    const double s2 = ((x * c.vol2) * c.k) * c.b + (((c.t0 * c.vol2) * c.b) * c.b) * 0.5;
    const double psi = (s2 / m) / m;
    if (psi != psi) return psi;
    if (psi <= qe_psi_critical) {
        const double two_over_psi = 2.0 / psi;
        if (!(two_over_psi <= DBL_MAX)) return m;
        const double beta2 =
            (two_over_psi - 1.0) + std::sqrt(two_over_psi) * std::sqrt(two_over_psi - 1.0);
        const double a = m / (1.0 + beta2);
        const double z = std::sqrt(beta2) + e;
        return a * (z * z);
    }
    return qe_exponential<Math>(m, 2.0 / (psi + 1.0), e);
}

}  // namespace models
}  // namespace quorrin

#endif
