// The vector versions of exp_scalar and the run-time choice among them.
// The methods and coefficients of exp and log are those of fdlibm's
// e_exp.c and e_log.c, under this notice:
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this
//   software is freely granted, provided that this notice
//   is preserved.
//
// Each vector function is compiled for its instruction set by a target
// attribute (no -march flag); none enables FMA, and -ffp-contract=off keeps
// the compiler from fusing the multiplies and adds it is given.
#include "vecmath/exp.h"

#include <atomic>
#include <stdexcept>
#include <string>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORRIN_VECMATH_X86 1
#include <immintrin.h>
#endif

namespace quorrin {
namespace vecmath {

namespace {

void exp_loop_scalar(const double* x, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = exp_scalar(x[i]);
}

#ifdef QUORRIN_VECMATH_X86

void exp_loop_sse2(const double* x, double* out, std::size_t n) {
    using namespace constants;
    const __m128d v_shift = _mm_set1_pd(shift);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d v = _mm_loadu_pd(x + i);
        __m128d c = _mm_min_pd(v, _mm_set1_pd(upper));
        c = _mm_max_pd(c, _mm_set1_pd(lower));
        const __m128d k =
            _mm_sub_pd(_mm_add_pd(_mm_mul_pd(c, _mm_set1_pd(inv_ln2)), v_shift), v_shift);
        const __m128d hi = _mm_sub_pd(c, _mm_mul_pd(k, _mm_set1_pd(ln2_hi)));
        const __m128d lo = _mm_mul_pd(k, _mm_set1_pd(ln2_lo));
        const __m128d r = _mm_sub_pd(hi, lo);
        const __m128d rr = _mm_mul_pd(r, r);
        __m128d q = _mm_add_pd(_mm_set1_pd(P4), _mm_mul_pd(rr, _mm_set1_pd(P5)));
        q = _mm_add_pd(_mm_set1_pd(P3), _mm_mul_pd(rr, q));
        q = _mm_add_pd(_mm_set1_pd(P2), _mm_mul_pd(rr, q));
        q = _mm_add_pd(_mm_set1_pd(P1), _mm_mul_pd(rr, q));
        const __m128d p = _mm_sub_pd(r, _mm_mul_pd(rr, q));
        const __m128d ratio = _mm_div_pd(_mm_mul_pd(r, p), _mm_sub_pd(_mm_set1_pd(2.0), p));
        const __m128d y =
            _mm_sub_pd(_mm_set1_pd(1.0), _mm_sub_pd(_mm_sub_pd(lo, ratio), hi));
        const __m128d k1 = _mm_sub_pd(
            _mm_add_pd(_mm_sub_pd(_mm_mul_pd(k, _mm_set1_pd(0.5)), _mm_set1_pd(0.25)), v_shift),
            v_shift);
        const __m128d k2 = _mm_sub_pd(k, k1);
        const __m128d s1 = _mm_castsi128_pd(_mm_slli_epi64(
            _mm_castpd_si128(_mm_add_pd(_mm_add_pd(k1, _mm_set1_pd(1023.0)), v_shift)), 52));
        const __m128d s2 = _mm_castsi128_pd(_mm_slli_epi64(
            _mm_castpd_si128(_mm_add_pd(_mm_add_pd(k2, _mm_set1_pd(1023.0)), v_shift)), 52));
        const __m128d result = _mm_mul_pd(_mm_mul_pd(y, s1), s2);
        const __m128d nan = _mm_cmpunord_pd(v, v);
        _mm_storeu_pd(out + i, _mm_or_pd(_mm_and_pd(nan, _mm_add_pd(v, v)),
                                         _mm_andnot_pd(nan, result)));
    }
    exp_loop_scalar(x + i, out + i, n - i);
}

__attribute__((target("avx2"))) void exp_loop_avx2(const double* x, double* out,
                                                    std::size_t n) {
    using namespace constants;
    const __m256d v_shift = _mm256_set1_pd(shift);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_loadu_pd(x + i);
        __m256d c = _mm256_min_pd(v, _mm256_set1_pd(upper));
        c = _mm256_max_pd(c, _mm256_set1_pd(lower));
        const __m256d k = _mm256_sub_pd(
            _mm256_add_pd(_mm256_mul_pd(c, _mm256_set1_pd(inv_ln2)), v_shift), v_shift);
        const __m256d hi = _mm256_sub_pd(c, _mm256_mul_pd(k, _mm256_set1_pd(ln2_hi)));
        const __m256d lo = _mm256_mul_pd(k, _mm256_set1_pd(ln2_lo));
        const __m256d r = _mm256_sub_pd(hi, lo);
        const __m256d rr = _mm256_mul_pd(r, r);
        __m256d q = _mm256_add_pd(_mm256_set1_pd(P4), _mm256_mul_pd(rr, _mm256_set1_pd(P5)));
        q = _mm256_add_pd(_mm256_set1_pd(P3), _mm256_mul_pd(rr, q));
        q = _mm256_add_pd(_mm256_set1_pd(P2), _mm256_mul_pd(rr, q));
        q = _mm256_add_pd(_mm256_set1_pd(P1), _mm256_mul_pd(rr, q));
        const __m256d p = _mm256_sub_pd(r, _mm256_mul_pd(rr, q));
        const __m256d ratio =
            _mm256_div_pd(_mm256_mul_pd(r, p), _mm256_sub_pd(_mm256_set1_pd(2.0), p));
        const __m256d y = _mm256_sub_pd(_mm256_set1_pd(1.0),
                                        _mm256_sub_pd(_mm256_sub_pd(lo, ratio), hi));
        const __m256d k1 = _mm256_sub_pd(
            _mm256_add_pd(
                _mm256_sub_pd(_mm256_mul_pd(k, _mm256_set1_pd(0.5)), _mm256_set1_pd(0.25)),
                v_shift),
            v_shift);
        const __m256d k2 = _mm256_sub_pd(k, k1);
        const __m256d s1 = _mm256_castsi256_pd(_mm256_slli_epi64(
            _mm256_castpd_si256(_mm256_add_pd(_mm256_add_pd(k1, _mm256_set1_pd(1023.0)), v_shift)),
            52));
        const __m256d s2 = _mm256_castsi256_pd(_mm256_slli_epi64(
            _mm256_castpd_si256(_mm256_add_pd(_mm256_add_pd(k2, _mm256_set1_pd(1023.0)), v_shift)),
            52));
        const __m256d result = _mm256_mul_pd(_mm256_mul_pd(y, s1), s2);
        const __m256d nan = _mm256_cmp_pd(v, v, _CMP_UNORD_Q);
        _mm256_storeu_pd(out + i, _mm256_blendv_pd(result, _mm256_add_pd(v, v), nan));
    }
    exp_loop_scalar(x + i, out + i, n - i);
    // The upper halves of the vector registers cleared before SSE code runs
    // again: left dirty, they slowed every later SSE instruction of the
    // thread (R's own included) about fourfold on Zen 5.
    _mm256_zeroupper();
}

__attribute__((target("avx512f"))) void exp_loop_avx512(const double* x, double* out,
                                                         std::size_t n) {
    using namespace constants;
    const __m512d v_shift = _mm512_set1_pd(shift);
    const __mmask8 all = 0xFF;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d v = _mm512_loadu_pd(x + i);
        // The masked forms with every lane set are the plain instructions; they
        // spare GCC 12's headers an undefined operand it warns about.
        __m512d c = _mm512_mask_min_pd(v, all, v, _mm512_set1_pd(upper));
        c = _mm512_mask_max_pd(c, all, c, _mm512_set1_pd(lower));
        const __m512d k = _mm512_sub_pd(
            _mm512_add_pd(_mm512_mul_pd(c, _mm512_set1_pd(inv_ln2)), v_shift), v_shift);
        const __m512d hi = _mm512_sub_pd(c, _mm512_mul_pd(k, _mm512_set1_pd(ln2_hi)));
        const __m512d lo = _mm512_mul_pd(k, _mm512_set1_pd(ln2_lo));
        const __m512d r = _mm512_sub_pd(hi, lo);
        const __m512d rr = _mm512_mul_pd(r, r);
        __m512d q = _mm512_add_pd(_mm512_set1_pd(P4), _mm512_mul_pd(rr, _mm512_set1_pd(P5)));
        q = _mm512_add_pd(_mm512_set1_pd(P3), _mm512_mul_pd(rr, q));
        q = _mm512_add_pd(_mm512_set1_pd(P2), _mm512_mul_pd(rr, q));
        q = _mm512_add_pd(_mm512_set1_pd(P1), _mm512_mul_pd(rr, q));
        const __m512d p = _mm512_sub_pd(r, _mm512_mul_pd(rr, q));
        const __m512d ratio =
            _mm512_div_pd(_mm512_mul_pd(r, p), _mm512_sub_pd(_mm512_set1_pd(2.0), p));
        const __m512d y = _mm512_sub_pd(_mm512_set1_pd(1.0),
                                        _mm512_sub_pd(_mm512_sub_pd(lo, ratio), hi));
        const __m512d k1 = _mm512_sub_pd(
            _mm512_add_pd(
                _mm512_sub_pd(_mm512_mul_pd(k, _mm512_set1_pd(0.5)), _mm512_set1_pd(0.25)),
                v_shift),
            v_shift);
        const __m512d k2 = _mm512_sub_pd(k, k1);
        const __m512i e1 = _mm512_castpd_si512(
            _mm512_add_pd(_mm512_add_pd(k1, _mm512_set1_pd(1023.0)), v_shift));
        const __m512i e2 = _mm512_castpd_si512(
            _mm512_add_pd(_mm512_add_pd(k2, _mm512_set1_pd(1023.0)), v_shift));
        const __m512d s1 = _mm512_castsi512_pd(_mm512_mask_slli_epi64(e1, all, e1, 52));
        const __m512d s2 = _mm512_castsi512_pd(_mm512_mask_slli_epi64(e2, all, e2, 52));
        const __m512d result = _mm512_mul_pd(_mm512_mul_pd(y, s1), s2);
        const __mmask8 nan = _mm512_cmp_pd_mask(v, v, _CMP_UNORD_Q);
        _mm512_storeu_pd(out + i, _mm512_mask_blend_pd(nan, result, _mm512_add_pd(v, v)));
    }
    exp_loop_scalar(x + i, out + i, n - i);
    _mm256_zeroupper();
}

#endif

}  // namespace

#ifdef QUORRIN_VECMATH_X86
namespace {

// The processor's features, read once (a static local is initialised once
// even when threads race to it).
struct Features {
    bool avx2;
    bool avx512;
};

const Features& features() {
    static const Features found = [] {
#if defined(_WIN32) && defined(__GNUC__) && !defined(__clang__)
        // GCC on 64-bit Windows keeps the stack 16-byte aligned but spills
        // 32- and 64-byte vectors with aligned moves (its bug 54412), which
        // can fault: there the widths stop at SSE2. Every width gives the
        // same bits, so results do not change.
        return Features{false, false};
#else
        __builtin_cpu_init();
        return Features{__builtin_cpu_supports("avx2") != 0,
                        __builtin_cpu_supports("avx512f") != 0};
#endif
    }();
    return found;
}

}  // namespace
#endif

bool supported(Width width) {
    switch (width) {
    case Width::automatic:
    case Width::scalar:
        return true;
#ifdef QUORRIN_VECMATH_X86
    case Width::sse2:
        return true;
    case Width::avx2:
        return features().avx2;
    case Width::avx512:
        return features().avx512;
#endif
    default:
        return false;
    }
}

Width widest() {
    for (Width w : {Width::avx512, Width::avx2, Width::sse2}) {
        if (supported(w)) return w;
    }
    return Width::scalar;
}

namespace {
std::atomic<int> width_limit{static_cast<int>(Width::automatic)};
}

Width automatic_width() {
    const Width limit = static_cast<Width>(width_limit.load(std::memory_order_relaxed));
    return limit == Width::automatic ? widest() : limit;
}

void limit_width(Width width) {
    if (!supported(width)) {
        throw std::invalid_argument(std::string("The ") + width_name(width) +
                                    " version of exp is not available on this machine.");
    }
    width_limit.store(static_cast<int>(width), std::memory_order_relaxed);
}

const char* width_name(Width width) {
    switch (width) {
    case Width::automatic: return "automatic";
    case Width::scalar: return "scalar";
    case Width::sse2: return "SSE2";
    case Width::avx2: return "AVX2";
    case Width::avx512: return "AVX-512";
    }
    return "unknown";
}

void exp(const double* x, double* out, std::size_t n, Width width) {
    if (width == Width::automatic) width = automatic_width();
    switch (width) {
#ifdef QUORRIN_VECMATH_X86
    case Width::sse2: exp_loop_sse2(x, out, n); return;
    case Width::avx2:
        if (supported(width)) {
            exp_loop_avx2(x, out, n);
            return;
        }
        break;
    case Width::avx512:
        if (supported(width)) {
            exp_loop_avx512(x, out, n);
            return;
        }
        break;
#endif
    case Width::scalar: exp_loop_scalar(x, out, n); return;
    default: break;
    }
    throw std::invalid_argument(std::string("The ") + width_name(width) +
                                " version of exp is not available on this machine.");
}

}  // namespace vecmath
}  // namespace quorrin
