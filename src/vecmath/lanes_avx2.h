// The lane operations of the vector forms on AVX2 (4 doubles). Included by
// forms.cpp inside a namespace of its own, before forms_body.h:
//   V, lanes of doubles: + - * / (one IEEE operation each, as the scalar's),
//     built from a double (every lane) or loaded and stored unaligned;
//   M, a mask: the ordered comparisons < <= > >= == of V (false on NaN),
//     unordered(a) (a is NaN), & | ~ and any(); select(m, a, b) is a where
//     m holds, else b;
//   I, the lanes' 64 bits as integers: & | ^, + - modulo 2^64 and logical
//     shifts by a constant; bits() and from_bits() move between V and I;
//   truncate(a): a rounded toward 0, for |a| < 2^31 (a C cast to int);
//   leave(): called before returning to code of other widths.
// The target attribute compiles them for AVX2 without FMA.
#define QUORRIN_LANES inline __attribute__((always_inline, target("avx2")))

constexpr std::size_t width = 4;

struct V {
    __m256d v;
    QUORRIN_LANES V(__m256d a) : v(a) {}
    QUORRIN_LANES V(double d) : v(_mm256_set1_pd(d)) {}
};
struct M {
    __m256d m;
};
struct I {
    __m256i i;
    QUORRIN_LANES explicit I(__m256i a) : i(a) {}
    QUORRIN_LANES explicit I(std::uint64_t b)
        : i(_mm256_set1_epi64x(static_cast<long long>(b))) {}
};

QUORRIN_LANES V load(const double* p) { return _mm256_loadu_pd(p); }
QUORRIN_LANES void store(double* p, V a) { _mm256_storeu_pd(p, a.v); }
// The upper halves of the vector registers cleared before SSE code runs
// again (see exp.cpp).
QUORRIN_LANES void leave() { _mm256_zeroupper(); }

QUORRIN_LANES V operator+(V a, V b) { return _mm256_add_pd(a.v, b.v); }
QUORRIN_LANES V operator-(V a, V b) { return _mm256_sub_pd(a.v, b.v); }
QUORRIN_LANES V operator*(V a, V b) { return _mm256_mul_pd(a.v, b.v); }
QUORRIN_LANES V operator/(V a, V b) { return _mm256_div_pd(a.v, b.v); }

QUORRIN_LANES M operator<(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
QUORRIN_LANES M operator<=(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
QUORRIN_LANES M operator>(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
QUORRIN_LANES M operator>=(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
QUORRIN_LANES M operator==(V a, V b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
QUORRIN_LANES M unordered(V a) { return {_mm256_cmp_pd(a.v, a.v, _CMP_UNORD_Q)}; }
QUORRIN_LANES M operator&(M a, M b) { return {_mm256_and_pd(a.m, b.m)}; }
QUORRIN_LANES M operator|(M a, M b) { return {_mm256_or_pd(a.m, b.m)}; }
QUORRIN_LANES M operator~(M a) {
    return {_mm256_xor_pd(a.m, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)))};
}
QUORRIN_LANES V select(M m, V a, V b) { return _mm256_blendv_pd(b.v, a.v, m.m); }
QUORRIN_LANES bool any(M m) { return _mm256_movemask_pd(m.m) != 0; }

QUORRIN_LANES I bits(V a) { return I(_mm256_castpd_si256(a.v)); }
QUORRIN_LANES V from_bits(I a) { return _mm256_castsi256_pd(a.i); }
QUORRIN_LANES I operator&(I a, I b) { return I(_mm256_and_si256(a.i, b.i)); }
QUORRIN_LANES I operator|(I a, I b) { return I(_mm256_or_si256(a.i, b.i)); }
QUORRIN_LANES I operator^(I a, I b) { return I(_mm256_xor_si256(a.i, b.i)); }
QUORRIN_LANES I operator+(I a, I b) { return I(_mm256_add_epi64(a.i, b.i)); }
QUORRIN_LANES I operator-(I a, I b) { return I(_mm256_sub_epi64(a.i, b.i)); }
template <int n> QUORRIN_LANES I shift_left(I a) { return I(_mm256_slli_epi64(a.i, n)); }
template <int n> QUORRIN_LANES I shift_right(I a) { return I(_mm256_srli_epi64(a.i, n)); }

QUORRIN_LANES V truncate(V a) { return _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(a.v)); }
