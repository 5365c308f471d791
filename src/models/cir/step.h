// The steps of the Cox-Ingersoll-Ross process
//   dX = (t0 - t1 X) dt + t2 sqrt(X) dW,
// t0, t1, t2 the three elements of theta, by each of its schemes, with
// their constants: full-truncation Euler, Andersen's quadratic-exponential
// (QE, its step in walk/qe.h), the Euler scheme of sqrt(X) and the exact
// transition law. The walks of R's path (euler.cpp, exact.cpp, qe.cpp,
// truncated_euler.cpp) and the stream kernel (stream.cpp) both step with
// these.
//
// The schemes keep the contract of walk/scheme.h (the square-root Euler
// step also for a vector of two doubles); the exact law's steps take their
// draws through a Draws template parameter.
//
// Reproducibility: every function is a fixed sequence of IEEE double
// operations (the build fuses none) and of exp, expm1, log, sqrt and erfc
// from a math policy (vecmath/math.h: the C library's by default, the
// portable ones under streams), so the same inputs give the same bits on
// every thread and in every order of scenarios. No R API, no global state.
#ifndef QUORRIN_MODELS_CIR_STEP_H
#define QUORRIN_MODELS_CIR_STEP_H

#include <cfloat>
#include <cmath>

#include "vecmath/inline.h"
#include "vecmath/math.h"
#include "walk/qe.h"

namespace quorrin {
namespace models {

// max(x, 0) that keeps a NaN and turns -0 into +0.
inline double cir_positive_part(double x) { return x > 0.0 ? x : (x == x ? 0.0 : x); }

// Full-truncation Euler scheme: the state X~ may turn negative; drift and
// diffusion see max(X~, 0) and the path reports max(X~, 0):
//   X~' = X~ + (t0 - t1 max(X~, 0)) delta + t2 sqrt(max(X~, 0) delta) e.
inline double cir_truncated_euler_step(double x, double t0, double t1, double t2, double delta,
                                       double e) {
    const double v = cir_positive_part(x);
    const double drift = (t0 - t1 * v) * delta;
    const double diffusion = (t2 * std::sqrt(v * delta)) * e;
    return (x + drift) + diffusion;
}

inline double cir_truncated_euler_value(double x) { return cir_positive_part(x); }

// The scheme as a walk takes it: the state is X~, the path value max(X~, 0).
struct CirTruncatedEuler {
    double t0, t1, t2, delta;
    double start(double x0) const { return x0; }
    double step(double x, double e) const {
        return cir_truncated_euler_step(x, t0, t1, t2, delta, e);
    }
    double value(double x) const { return cir_truncated_euler_value(x); }
};

// The QE scheme as a walk takes it.
template <class Math = LibraryMath>
struct CirQe {
    QeConstants c;
    double start(double x0) const { return x0; }
    double step(double x, double e) const { return qe_step<Math>(x, c, e); }
    double value(double x) const { return x; }
};

// The Euler scheme of Y = sqrt(X),
//   dY = ((t0 - t1 Y^2 - t2^2 / 4) / (2 Y)) dt + (t2 / 2) dW,
// reporting X = Y^2: with u = t2^2 / 4 and w = (t2 / 2) sqrt(delta),
//   Y' = ((((t0 - Y^2 t1) - u) / 2) delta / Y + Y) + w e.
// X never turns negative; Y may change sign and goes on from wherever the
// step left it.
struct CirSqrtEuler {
    double t0, t1, u, delta, w;
    double start(double x0) const { return std::sqrt(x0); }
    template <class T>
    T step(T v, T e) const {
        return (((((t0 - (v * v) * t1) - u) * 0.5) * delta) / v + v) + e * w;
    }
    template <class T>
    T value(T v) const { return v * v; }
};

inline CirSqrtEuler cir_sqrt_euler(double t0, double t1, double t2, double delta) {
    const double sq = std::sqrt(delta);
    const double w = (t2 * 0.5) * sq;
    const double u = (t2 * t2) * 0.25;
    return CirSqrtEuler{t0, t1, u, delta, w};
}

// The exact transition law: from x, the value one step later is c times a
// noncentral chi-square variate with d degrees of freedom and
// noncentrality lambda = x k / c, where
//   k = exp(-t1 delta),  c = t2^2 (1 - k) / (4 t1),  d = 4 t0 / t2^2.
struct CirExactLaw {
    double k, c, df;
};

template <class Math = LibraryMath>
CirExactLaw cir_exact_law(double t0, double t1, double t2, double delta) {
    const double k = Math::exp((-t1) * delta);
    const double c = ((t2 * t2) * (1.0 - k)) / (t1 * 4.0);
    const double df = (t0 * 4.0) / (t2 * t2);
    return CirExactLaw{k, c, df};
}

// The same law at any speed, as the stream kernels (and R's path in R, for
// the tiny speeds) form it: for |t1 delta| < 1e-6, where 1 - k loses its
// digits, c = t2^2 delta (expm1(a) / a) / 4 with a = -t1 delta (the factor
// 1 for a = 0).
template <class Math>
CirExactLaw cir_exact_law_any_speed(double t0, double t1, double t2, double delta) {
    const double a = (-t1) * delta;
    if (!(std::fabs(a) < 1e-6)) return cir_exact_law<Math>(t0, t1, t2, delta);
    const double factor = a == 0.0 ? 1.0 : Math::expm1(a) / a;
    const double c = ((t2 * t2) * (delta * factor)) / 4.0;
    return CirExactLaw{Math::exp(a), c, (t0 * 4.0) / (t2 * t2)};
}

// Which form of the exact step a law takes: strictly greater, so d == 1
// and a NaN d take the Poisson mixture.
inline bool cir_exact_shifted(const CirExactLaw& law) { return law.df > 1.0; }

// d > 1: c ((Z + sqrt(lambda))^2 + V), Z standard normal and V a
// chi-square variate with d - 1 degrees of freedom. The source provides
//   double shock()  Z, asked for first;
//   double rest()   V (the source knows d - 1).
// A negative lambda gives a NaN root and a NaN value.
struct CirExactShifted {
    double k, c;
    template <class Draws>
    QUORRIN_ALWAYS_INLINE double step(double x, Draws& draws) const {
        const double lambda = (x * k) / c;
        const double z = draws.shock();
        const double chisq = draws.rest();
        const double s = z + std::sqrt(lambda);
        return (s * s + chisq) * c;
    }
};

// d <= 1 or NaN: c V with V a chi-square variate with d + 2 N degrees of
// freedom, N Poisson with mean lambda / 2. The source provides
//   double poisson(double mean)      N, asked for first;
//   double chi_square(double dof)    V.
// d + 2 N is formed from the count as a double: for every count below 2^30
// 2 * count is exact, a larger count still gives its true d instead of
// overflowing, and a NaN count carries through to a NaN value.
struct CirExactMixture {
    double k, c, df;
    template <class Draws>
    QUORRIN_ALWAYS_INLINE double step(double x, Draws& draws) const {
        const double lambda = (x * k) / c;
        const double count = draws.poisson(lambda * 0.5);
        const double d = 2.0 * count + df;
        return draws.chi_square(d) * c;
    }
};

}  // namespace models
}  // namespace quorrin

#endif
