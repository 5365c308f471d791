// The QE step and the Poisson mixture form of the exact step (models/cir/step.h)
// for four independent scenarios (lanes) at once, with the divisions and
// square roots of the four made as packed operations: on x86-64 (SSE2, part
// of every such processor) two lanes per instruction, which halves the
// count of the slowest operations of the step; elsewhere one lane at a
// time. IEEE division and square root
// are correctly rounded whether packed or not, and every lane takes the
// operations of the scalar step in the same order, so each lane's value is
// the scalar step's, bit for bit. Quantities a lane's branch does not use
// are computed for it all the same and dropped (a NaN or infinity there
// traps nothing: R runs with floating-point exceptions masked).
#ifndef QUORRIN_MODELS_CIR_LANES_H
#define QUORRIN_MODELS_CIR_LANES_H

#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "models/cir/step.h"
#include "vecmath/inline.h"

namespace quorrin {
namespace models {

constexpr int cir_lanes = 4;

#if defined(__SSE2__)
// Two lanes as one vector, element by element: the lanes were mostly just
// written one at a time, and a 16-byte load of two 8-byte stores stalls.
QUORRIN_ALWAYS_INLINE __m128d lanes_pair(const double* a) { return _mm_set_pd(a[1], a[0]); }
#endif

// q = a / b and r = sqrt(a), lane by lane.
QUORRIN_ALWAYS_INLINE void lanes_divide(const double* a, const double* b, double* q) {
#if defined(__SSE2__)
    _mm_storeu_pd(q, _mm_div_pd(lanes_pair(a), lanes_pair(b)));
    _mm_storeu_pd(q + 2, _mm_div_pd(lanes_pair(a + 2), lanes_pair(b + 2)));
#else
    for (int j = 0; j < cir_lanes; ++j) q[j] = a[j] / b[j];
#endif
}

QUORRIN_ALWAYS_INLINE void lanes_sqrt(const double* a, double* r) {
#if defined(__SSE2__)
    _mm_storeu_pd(r, _mm_sqrt_pd(lanes_pair(a)));
    _mm_storeu_pd(r + 2, _mm_sqrt_pd(lanes_pair(a + 2)));
#else
    for (int j = 0; j < cir_lanes; ++j) r[j] = std::sqrt(a[j]);
#endif
}

// qe_step() for the four states x, driven by the shocks e; x becomes
// the states one step later.
template <class Math = LibraryMath>
QUORRIN_ALWAYS_INLINE void cir_qe_step_lanes(double* x, const QeConstants& c, const double* e) {
    const double two[cir_lanes] = {2.0, 2.0, 2.0, 2.0};
    double m[cir_lanes], s2[cir_lanes], psi[cir_lanes], two_over_psi[cir_lanes];
    double less_one[cir_lanes], root[cir_lanes], root_less_one[cir_lanes];
    double beta2[cir_lanes], denominator[cir_lanes], a[cir_lanes], beta[cir_lanes];
    double psi_plus_one[cir_lanes], one_minus_p[cir_lanes];
    for (int j = 0; j < cir_lanes; ++j) {
        m[j] = x[j] * c.k + c.t0 * c.b;
        s2[j] = ((x[j] * c.vol2) * c.k) * c.b + (((c.t0 * c.vol2) * c.b) * c.b) * 0.5;
    }
    lanes_divide(s2, m, psi);
    lanes_divide(psi, m, psi);
    lanes_divide(two, psi, two_over_psi);
    for (int j = 0; j < cir_lanes; ++j) less_one[j] = two_over_psi[j] - 1.0;
    lanes_sqrt(two_over_psi, root);
    lanes_sqrt(less_one, root_less_one);
    for (int j = 0; j < cir_lanes; ++j) {
        beta2[j] = less_one[j] + root[j] * root_less_one[j];
        denominator[j] = 1.0 + beta2[j];
        psi_plus_one[j] = psi[j] + 1.0;
    }
    lanes_divide(m, denominator, a);
    lanes_sqrt(beta2, beta);
    lanes_divide(two, psi_plus_one, one_minus_p);
    // The branches of qe_step(), in its order.
    for (int j = 0; j < cir_lanes; ++j) {
        if (!(m[j] > 0.0)) {
            x[j] = m[j] == m[j] ? 0.0 : m[j];
        } else if (m[j] > DBL_MAX) {
            x[j] = m[j];
        } else if (psi[j] != psi[j]) {
            x[j] = psi[j];
        } else if (psi[j] <= qe_psi_critical) {
            if (!(two_over_psi[j] <= DBL_MAX)) {
                x[j] = m[j];
            } else {
                const double z = beta[j] + e[j];
                x[j] = a[j] * (z * z);
            }
        } else {
            x[j] = qe_exponential<Math>(m[j], one_minus_p[j], e[j]);
        }
    }
}

// CirExactMixture::step() for the four states x, lane j drawing from
// draws[j].
template <class Draws>
QUORRIN_ALWAYS_INLINE void cir_exact_mixture_lanes(double* x, const CirExactMixture& law,
                                                   Draws* draws) {
    const double c[cir_lanes] = {law.c, law.c, law.c, law.c};
    double scaled[cir_lanes], lambda[cir_lanes];
    for (int j = 0; j < cir_lanes; ++j) scaled[j] = x[j] * law.k;
    lanes_divide(scaled, c, lambda);
    for (int j = 0; j < cir_lanes; ++j) {
        const double count = draws[j].poisson(lambda[j] * 0.5);
        const double d = 2.0 * count + law.df;
        x[j] = draws[j].chi_square(d) * law.c;
    }
}

}  // namespace models
}  // namespace quorrin

#endif
