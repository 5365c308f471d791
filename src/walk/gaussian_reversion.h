// The steps of a Gaussian mean-reverting (Ornstein-Uhlenbeck) process
//   dX = (t0 - t1 X) dt + t2 dW,
// t0, t1, t2 the three elements of theta, by its exact transition law and
// by the Euler scheme, each with its constants: the step of any model
// whose state (or its log) is Gaussian and mean-reverting.
// The walks of R's generators and the stream kernels both step with these,
// so the two drivers give the same bits for the same shocks.
// Each scheme keeps the contract of walk/scheme.h.
#ifndef QUORRIN_WALK_GAUSSIAN_REVERSION_H
#define QUORRIN_WALK_GAUSSIAN_REVERSION_H

#include <cmath>

#include "vecmath/math.h"

namespace quorrin {
namespace models {

// The update forms, chosen once per call by plain equality with zero (-0
// is zero, NaN is not); t1 decides only when t0 is zero. The forms are the
// same step written three ways and round differently, so each call must
// keep the one chosen here.
enum class ReversionForm { general, no_drift, pure_diffusion };

inline ReversionForm reversion_form(double t0, double t1) {
    if (t0 != 0.0) return ReversionForm::general;
    if (t1 != 0.0) return ReversionForm::no_drift;
    return ReversionForm::pure_diffusion;
}

// Both schemes when t0 and t1 are zero: Brownian motion scaled by
// s = t2 sqrt(delta).
struct ReversionPureDiffusion {
    double s;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const { return x + e * s; }
    template <class T>
    T value(T x) const { return x; }
};

// Euler: x + (t0 - t1 x) delta + s e. s = t2 * sqrt(delta) is one
// product, formed before it meets a shock: e * s, not (e * t2) * sqrt(delta).
struct ReversionEuler {
    double t0, t1, delta, s;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const {
        const T p = t1 * x;
        const T q = t0 - p;
        const T r = q * delta;
        const T u = x + r;
        return u + e * s;
    }
    template <class T>
    T value(T x) const { return x; }
};

// Euler with t0 == 0: x * (1 - t1 delta) + s e, whose rounding differs
// from the general form's.
struct ReversionEulerNoDrift {
    double c, s;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const { return x * c + e * s; }
    template <class T>
    T value(T x) const { return x; }
};

// Exact: (x k + m) + sd e, k = exp(-t1 delta), m = (t0 / t1) (1 - k),
// sd = t2 sqrt((1 - exp(-2 t1 delta)) / (2 t1)).
struct ReversionExact {
    double k, m, sd;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const { return (x * k + m) + e * sd; }
    template <class T>
    T value(T x) const { return x; }
};

// Exact with t0 == 0: the mean is x k alone; adding the zero m of the
// general form is left out.
struct ReversionExactNoDrift {
    double k, sd;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const { return x * k + e * sd; }
    template <class T>
    T value(T x) const { return x; }
};

// Calls walk(scheme) with the scheme of the given method and form for
// theta (t0, t1, t2) and a step of length delta, its constants formed here.
template <class Math = LibraryMath, class Walk>
void with_reversion_scheme(bool exact, double t0, double t1, double t2, double delta, Walk&& walk) {
    const ReversionForm form = reversion_form(t0, t1);
    if (form == ReversionForm::pure_diffusion) {
        walk(ReversionPureDiffusion{t2 * std::sqrt(delta)});
        return;
    }
    if (!exact) {
        const double s = t2 * std::sqrt(delta);
        if (form == ReversionForm::general) {
            walk(ReversionEuler{t0, t1, delta, s});
        } else {
            walk(ReversionEulerNoDrift{1.0 - t1 * delta, s});
        }
        return;
    }
    // The variance term has its own exponential e2 rather than k * k, which
    // rounds differently. A zero t1 under a non-zero t0 has no form of its
    // own: v = 0 / 0 and m = (t0 / 0) * 0 make it NaN.
    const double e2 = Math::exp((-2.0 * t1) * delta);
    const double v = (1.0 - e2) / (t1 + t1);
    const double sd = t2 * std::sqrt(v);
    const double k = Math::exp((-t1) * delta);
    if (form == ReversionForm::general) {
        // The quotient first, then the product.
        walk(ReversionExact{k, (t0 / t1) * (1.0 - k), sd});
    } else {
        walk(ReversionExactNoDrift{k, sd});
    }
}

}  // namespace models
}  // namespace quorrin

#endif
