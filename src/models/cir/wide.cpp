// The wide lanes of models/cir/wide.h. Each function is compiled for its
// instruction set by a target attribute (no -march flag); none enables FMA,
// and -ffp-contract=off keeps the compiler from fusing what it is given.
// Elsewhere than x86-64 the same functions step lane by lane (the kernel
// never asks for them there: no wider width is supported).
#include "models/cir/wide.h"

#include <cfloat>
#include <cmath>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The vector bodies need both the x86-64 intrinsics and the GCC or Clang spelling of the target
// attribute. Any other compiler or platform leaves this undefined and gets the scalar bodies after
// the #else, which have the same names and signatures, so callers need no condition of their own.
#define QUORRIN_CIR_WIDE_X86 1
#include <immintrin.h>
#endif

namespace quorrin {
namespace models {

#ifdef QUORRIN_CIR_WIDE_X86

namespace {

// One vector of the quadratic branch; returns the lanes of the other
// branches as a bit mask.
__attribute__((target("avx2"))) inline unsigned qe_quadratic_4(double* x, const double* e,
                                                                const QeConstants& c) {
    // The load and the store accept any alignment, so x and e need not sit on a 32-byte boundary.
    // v stays unchanged to the end, because the lanes outside the branch are written back from it.
    const __m256d v = _mm256_loadu_pd(x);
    const __m256d m = _mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(c.k)),
                                    _mm256_set1_pd(c.t0 * c.b));
    // This term of the variance has no x in it, so one scalar value serves every lane. The
    // grouping of the products is part of the result: regrouping them could change the last bit.
    const double fixed = (((c.t0 * c.vol2) * c.b) * c.b) * 0.5;
    const __m256d s2 = _mm256_add_pd(
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(v, _mm256_set1_pd(c.vol2)),
                                    _mm256_set1_pd(c.k)),
                      _mm256_set1_pd(c.b)),
        _mm256_set1_pd(fixed));
    // Dividing by m twice avoids forming m * m, which could overflow or underflow where the ratio
    // itself is representable, and which would round differently.
    const __m256d psi = _mm256_div_pd(_mm256_div_pd(s2, m), m);
    const __m256d two_over_psi = _mm256_div_pd(_mm256_set1_pd(2.0), psi);
    // For psi above 2 this is negative and its square root is NaN. All lanes are computed
    // regardless of branch, and the mask below discards such results; at the accepted limit psi =
    // 1.5 it is still about 0.333.
    const __m256d less_one = _mm256_sub_pd(two_over_psi, _mm256_set1_pd(1.0));
    const __m256d beta2 = _mm256_add_pd(
        less_one, _mm256_mul_pd(_mm256_sqrt_pd(two_over_psi), _mm256_sqrt_pd(less_one)));
    // With psi = 1, two_over_psi is 2 and less_one is 1, so beta2 = 1 + sqrt(2) = 2.4142 and a = m
    // / 3.4142. A shock of 0 then gives next = a * beta2 = 0.7071 m.
    const __m256d a = _mm256_div_pd(m, _mm256_add_pd(_mm256_set1_pd(1.0), beta2));
    const __m256d z = _mm256_add_pd(_mm256_sqrt_pd(beta2), _mm256_loadu_pd(e));
    const __m256d next = _mm256_mul_pd(a, _mm256_mul_pd(z, z));
    // The comparisons are ordered, so a NaN in m or psi fails them and sends the lane back to the
    // caller. The last test catches psi = 0, as when the variance is zero: 2 / psi is then
    // infinite, a becomes 0 and next would be 0 times infinity, a NaN.
    const __m256d quadratic = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(m, _mm256_setzero_pd(), _CMP_GT_OQ),
                      _mm256_cmp_pd(m, _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(psi, _mm256_set1_pd(qe_psi_critical), _CMP_LE_OQ),
                      _mm256_cmp_pd(two_over_psi, _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ)));
    _mm256_storeu_pd(x, _mm256_blendv_pd(v, next, quadratic));
    // movemask puts lane j's result in bit j, and the exclusive or turns accepted lanes into
    // remaining ones: accepted lanes 0, 1 and 3 give 1011, which becomes 0100, leaving lane 2 to
    // the caller.
    return static_cast<unsigned>(_mm256_movemask_pd(quadratic)) ^ 0xFu;
}

// The same arithmetic as qe_quadratic_4, operation for operation, on eight lanes. The two must be
// changed together, or a scenario's value would depend on the width in use.
__attribute__((target("avx512f"))) inline unsigned qe_quadratic_8(double* x, const double* e,
                                                                   const QeConstants& c) {
    const __m512d v = _mm512_loadu_pd(x);
    const __m512d m = _mm512_add_pd(_mm512_mul_pd(v, _mm512_set1_pd(c.k)),
                                    _mm512_set1_pd(c.t0 * c.b));
    const double fixed = (((c.t0 * c.vol2) * c.b) * c.b) * 0.5;
    const __m512d s2 = _mm512_add_pd(
        _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(v, _mm512_set1_pd(c.vol2)),
                                    _mm512_set1_pd(c.k)),
                      _mm512_set1_pd(c.b)),
        _mm512_set1_pd(fixed));
    const __m512d psi = _mm512_div_pd(_mm512_div_pd(s2, m), m);
    const __m512d two_over_psi = _mm512_div_pd(_mm512_set1_pd(2.0), psi);
    const __m512d less_one = _mm512_sub_pd(two_over_psi, _mm512_set1_pd(1.0));
    const __m512d beta2 = _mm512_add_pd(
        less_one, _mm512_mul_pd(_mm512_sqrt_pd(two_over_psi), _mm512_sqrt_pd(less_one)));
    const __m512d a = _mm512_div_pd(m, _mm512_add_pd(_mm512_set1_pd(1.0), beta2));
    const __m512d z = _mm512_add_pd(_mm512_sqrt_pd(beta2), _mm512_loadu_pd(e));
    const __m512d next = _mm512_mul_pd(a, _mm512_mul_pd(z, z));
    // Comparisons yield mask bits directly here, so plain & combines the four conditions. They are
    // the ones of qe_quadratic_4, again false for NaN.
    const __mmask8 quadratic =
        _mm512_cmp_pd_mask(m, _mm512_setzero_pd(), _CMP_GT_OQ) &
        _mm512_cmp_pd_mask(m, _mm512_set1_pd(DBL_MAX), _CMP_LE_OQ) &
        _mm512_cmp_pd_mask(psi, _mm512_set1_pd(qe_psi_critical), _CMP_LE_OQ) &
        _mm512_cmp_pd_mask(two_over_psi, _mm512_set1_pd(DBL_MAX), _CMP_LE_OQ);
    // A set bit selects next and a clear bit selects v, so lanes off the branch get their old
    // state back unchanged.
    _mm512_storeu_pd(x, _mm512_mask_blend_pd(quadratic, v, next));
    return static_cast<unsigned>(quadratic) ^ 0xFFu;
}

}  // namespace

// The upper halves of the vector registers are cleared before returning to
// SSE code (see vecmath/exp.cpp).
__attribute__((target("avx2"))) std::uint32_t qe_quadratic_avx2(double* x, const double* e,
                                                                 const QeConstants& c) {
    const unsigned low = qe_quadratic_4(x, e, c);
    const unsigned high = qe_quadratic_4(x + 4, e + 4, c);
    _mm256_zeroupper();
    // The second vector's lane 0 is lane 4 of the call, hence the shift. With low = 0001 and high
    // = 1000 the result is 0x81, meaning lanes 0 and 7 remain.
    return low | (high << 4);
}

__attribute__((target("avx512f"))) std::uint32_t qe_quadratic_avx512(double* x, const double* e,
                                                                      const QeConstants& c) {
    const unsigned low = qe_quadratic_8(x, e, c);
    const unsigned high = qe_quadratic_8(x + 8, e + 8, c);
    _mm256_zeroupper();
    // Each half fills eight bits, so the second vector's lanes land in bits 8 to 15.
    return low | (high << 8);
}

// The product comes before the division in each lane. Precomputing k / c and multiplying by it
// would save a division but round differently, breaking equality with the scalar value. Each
// vector is loaded before its own store, so lambda may be the same array as x.
__attribute__((target("avx2"))) void noncentrality_avx2(const double* x, double k, double c,
                                                         double* lambda) {
    for (int h = 0; h < avx2_lanes; h += 4) {
        _mm256_storeu_pd(lambda + h, _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd(x + h),
                                                                 _mm256_set1_pd(k)),
                                                   _mm256_set1_pd(c)));
    }
    _mm256_zeroupper();
}

__attribute__((target("avx512f"))) void noncentrality_avx512(const double* x, double k, double c,
                                                              double* lambda) {
    for (int h = 0; h < avx512_lanes; h += 8) {
        _mm512_storeu_pd(lambda + h, _mm512_div_pd(_mm512_mul_pd(_mm512_loadu_pd(x + h),
                                                                 _mm512_set1_pd(k)),
                                                   _mm512_set1_pd(c)));
    }
    _mm256_zeroupper();
}

// Takes the root of the quotient formed as in noncentrality_avx2, in one pass without storing
// lambda. A negative quotient gives NaN in its lane.
__attribute__((target("avx2"))) void root_noncentrality_avx2(const double* x, double k, double c,
                                                              double* root) {
    for (int h = 0; h < avx2_lanes; h += 4) {
        _mm256_storeu_pd(root + h,
                         _mm256_sqrt_pd(_mm256_div_pd(
                             _mm256_mul_pd(_mm256_loadu_pd(x + h), _mm256_set1_pd(k)),
                             _mm256_set1_pd(c))));
    }
    _mm256_zeroupper();
}

__attribute__((target("avx512f"))) void root_noncentrality_avx512(const double* x, double k,
                                                                   double c, double* root) {
    for (int h = 0; h < avx512_lanes; h += 8) {
        _mm512_storeu_pd(root + h,
                         _mm512_sqrt_pd(_mm512_div_pd(
                             _mm512_mul_pd(_mm512_loadu_pd(x + h), _mm512_set1_pd(k)),
                             _mm512_set1_pd(c))));
    }
    _mm256_zeroupper();
}

// Each lane takes the scalar loop's operations in its order,
//   u = u - p; k = k + 1; p = p * (mean / k),
// while u > p and p > 0 (k, a whole number below 2^53, is always below the
// infinite limit), so its count is the scalar loop's. The two vectors of a
// call step in one loop, their chains interleaved.
__attribute__((target("avx2"))) void poisson_inversion_avx2(const double* u, const double* first,
                                                            const double* mean, double* count) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d u0 = _mm256_loadu_pd(u), u1 = _mm256_loadu_pd(u + 4);
    __m256d p0 = _mm256_loadu_pd(first), p1 = _mm256_loadu_pd(first + 4);
    const __m256d m0 = _mm256_loadu_pd(mean), m1 = _mm256_loadu_pd(mean + 4);
    __m256d k0 = zero, k1 = zero;
    // The active mask is all ones in lanes that still step. A lane with u = -1, or with a first
    // probability of 0, starts inactive and keeps the count 0.
    __m256d a0 = _mm256_and_pd(_mm256_cmp_pd(u0, p0, _CMP_GT_OQ), _mm256_cmp_pd(p0, zero, _CMP_GT_OQ));
    __m256d a1 = _mm256_and_pd(_mm256_cmp_pd(u1, p1, _CMP_GT_OQ), _mm256_cmp_pd(p1, zero, _CMP_GT_OQ));
    // The loop runs as long as the slowest of the eight lanes needs; the blends freeze the
    // finished ones meanwhile.
    while (_mm256_movemask_pd(_mm256_or_pd(a0, a1)) != 0) {
        // The order of the three updates matters: u loses the current p before p moves on, and k
        // is raised before it divides, so the first division is by 1 and not by 0.
        u0 = _mm256_blendv_pd(u0, _mm256_sub_pd(u0, p0), a0);
        u1 = _mm256_blendv_pd(u1, _mm256_sub_pd(u1, p1), a1);
        k0 = _mm256_blendv_pd(k0, _mm256_add_pd(k0, one), a0);
        k1 = _mm256_blendv_pd(k1, _mm256_add_pd(k1, one), a1);
        // An inactive lane may still have k = 0, making its quotient infinite or NaN. The blend
        // drops that product and keeps the old p.
        p0 = _mm256_blendv_pd(p0, _mm256_mul_pd(p0, _mm256_div_pd(m0, k0)), a0);
        p1 = _mm256_blendv_pd(p1, _mm256_mul_pd(p1, _mm256_div_pd(m1, k1)), a1);
        // The test p > 0 ends a lane whose probability has underflowed to 0. Without it, a
        // positive remainder in u would exceed p forever and the loop would not end.
        a0 = _mm256_and_pd(a0, _mm256_and_pd(_mm256_cmp_pd(u0, p0, _CMP_GT_OQ),
                                             _mm256_cmp_pd(p0, zero, _CMP_GT_OQ)));
        a1 = _mm256_and_pd(a1, _mm256_and_pd(_mm256_cmp_pd(u1, p1, _CMP_GT_OQ),
                                             _mm256_cmp_pd(p1, zero, _CMP_GT_OQ)));
    }
    _mm256_storeu_pd(count, k0);
    _mm256_storeu_pd(count + 4, k1);
    _mm256_zeroupper();
}

// The same inversion as poisson_inversion_avx2 on sixteen lanes, with mask registers in place of
// blends: a masked operation leaves the inactive lanes of its first operand as they were.
__attribute__((target("avx512f"))) void poisson_inversion_avx512(const double* u,
                                                                 const double* first,
                                                                 const double* mean,
                                                                 double* count) {
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    __m512d u0 = _mm512_loadu_pd(u), u1 = _mm512_loadu_pd(u + 8);
    __m512d p0 = _mm512_loadu_pd(first), p1 = _mm512_loadu_pd(first + 8);
    const __m512d m0 = _mm512_loadu_pd(mean), m1 = _mm512_loadu_pd(mean + 8);
    __m512d k0 = zero, k1 = zero;
    __mmask8 a0 = _mm512_cmp_pd_mask(u0, p0, _CMP_GT_OQ) & _mm512_cmp_pd_mask(p0, zero, _CMP_GT_OQ);
    __mmask8 a1 = _mm512_cmp_pd_mask(u1, p1, _CMP_GT_OQ) & _mm512_cmp_pd_mask(p1, zero, _CMP_GT_OQ);
    while ((a0 | a1) != 0) {
        u0 = _mm512_mask_sub_pd(u0, a0, u0, p0);
        u1 = _mm512_mask_sub_pd(u1, a1, u1, p1);
        k0 = _mm512_mask_add_pd(k0, a0, k0, one);
        k1 = _mm512_mask_add_pd(k1, a1, k1, one);
        // The zero-masked division puts 0 in inactive lanes, where k may be 0, and the masked
        // product then keeps their old p.
        p0 = _mm512_mask_mul_pd(p0, a0, p0, _mm512_maskz_div_pd(a0, m0, k0));
        p1 = _mm512_mask_mul_pd(p1, a1, p1, _mm512_maskz_div_pd(a1, m1, k1));
        a0 = _mm512_mask_cmp_pd_mask(a0, u0, p0, _CMP_GT_OQ) &
             _mm512_mask_cmp_pd_mask(a0, p0, zero, _CMP_GT_OQ);
        a1 = _mm512_mask_cmp_pd_mask(a1, u1, p1, _CMP_GT_OQ) &
             _mm512_mask_cmp_pd_mask(a1, p1, zero, _CMP_GT_OQ);
    }
    _mm512_storeu_pd(count, k0);
    _mm512_storeu_pd(count + 8, k1);
    _mm256_zeroupper();
}

#else

namespace {

// Inverts one lane at a time. With u = 0.9, mean = 1 and first = 0.3679, the remainder goes 0.9,
// 0.5321, 0.1642 while p goes 0.3679, 0.3679, 0.1839; 0.1642 is not above 0.1839, so the count is
// 2.
void poisson_inversion_lanes(const double* u, const double* first, const double* mean,
                             double* count, int lanes) {
    for (int j = 0; j < lanes; ++j) {
        double left = u[j], p = first[j], k = 0.0;
        while (left > p && p > 0.0) {
            left = left - p;
            k = k + 1.0;
            p = p * (mean[j] / k);
        }
        count[j] = k;
    }
}

// The lane-by-lane forms: every lane left to qe_step().
std::uint32_t qe_quadratic_lanes(double* x, const double* e, const QeConstants& c, int lanes) {
    (void)x;
    (void)e;
    (void)c;
    // Sets one bit per lane, 0xFF for 8 and 0xFFFF for 16, and leaves x untouched, so a caller
    // that steps the flagged lanes itself handles all of them. lanes must stay below 32 for the
    // shift to be defined.
    return (std::uint32_t(1) << lanes) - 1;
}

void noncentrality_lanes(const double* x, double k, double c, double* lambda, int lanes) {
    for (int j = 0; j < lanes; ++j) lambda[j] = (x[j] * k) / c;
}

void root_noncentrality_lanes(const double* x, double k, double c, double* root, int lanes) {
    for (int j = 0; j < lanes; ++j) root[j] = std::sqrt((x[j] * k) / c);
}

}  // namespace

std::uint32_t qe_quadratic_avx2(double* x, const double* e, const QeConstants& c) {
    return qe_quadratic_lanes(x, e, c, avx2_lanes);
}
std::uint32_t qe_quadratic_avx512(double* x, const double* e, const QeConstants& c) {
    return qe_quadratic_lanes(x, e, c, avx512_lanes);
}
void noncentrality_avx2(const double* x, double k, double c, double* lambda) {
    noncentrality_lanes(x, k, c, lambda, avx2_lanes);
}
void noncentrality_avx512(const double* x, double k, double c, double* lambda) {
    noncentrality_lanes(x, k, c, lambda, avx512_lanes);
}
void root_noncentrality_avx2(const double* x, double k, double c, double* root) {
    root_noncentrality_lanes(x, k, c, root, avx2_lanes);
}
void root_noncentrality_avx512(const double* x, double k, double c, double* root) {
    root_noncentrality_lanes(x, k, c, root, avx512_lanes);
}
void poisson_inversion_avx2(const double* u, const double* first, const double* mean,
                            double* count) {
    poisson_inversion_lanes(u, first, mean, count, avx2_lanes);
}
void poisson_inversion_avx512(const double* u, const double* first, const double* mean,
                              double* count) {
    poisson_inversion_lanes(u, first, mean, count, avx512_lanes);
}

#endif

}  // namespace models
}  // namespace quorrin
