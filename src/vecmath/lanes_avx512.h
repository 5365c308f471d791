// The lane operations of the vector forms on AVX-512F (8 doubles), masks in
// mask registers. Included by forms.cpp inside a namespace of its own, before
// forms_body.h; see lanes_avx2.h for what each operation means. The masked
// forms with every lane set are the plain instructions; they spare GCC 12's
// headers an undefined operand it warns about.
#define QUORRIN_LANES inline __attribute__((always_inline, target("avx512f")))

// apply() advances by this count and hands the rest to the scalar function: n = 19 gives two
// vectors (16 values) and three scalar calls.
constexpr std::size_t width = 8;
// One bit per lane. A lane whose bit were clear would keep the source operand instead of the
// result, so this must cover all eight.
constexpr __mmask8 all_lanes = 0xFF;

struct V {
    __m512d v;
    QUORRIN_LANES V(__m512d a) : v(a) {}
    QUORRIN_LANES V(double d) : v(_mm512_set1_pd(d)) {}
};
// One bit per lane, not a lane-wide pattern as on AVX2 and SSE2, so forms_body.h can combine masks
// only through these operators and select().
struct M {
    __mmask8 m;
};
struct I {
    __m512i i;
    QUORRIN_LANES explicit I(__m512i a) : i(a) {}
    QUORRIN_LANES explicit I(std::uint64_t b)
        : i(_mm512_set1_epi64(static_cast<long long>(b))) {}
};

QUORRIN_LANES V load(const double* p) { return _mm512_loadu_pd(p); }
QUORRIN_LANES void store(double* p, V a) { _mm512_storeu_pd(p, a.v); }
QUORRIN_LANES void leave() { _mm256_zeroupper(); }

QUORRIN_LANES V operator+(V a, V b) { return _mm512_add_pd(a.v, b.v); }
QUORRIN_LANES V operator-(V a, V b) { return _mm512_sub_pd(a.v, b.v); }
QUORRIN_LANES V operator*(V a, V b) { return _mm512_mul_pd(a.v, b.v); }
QUORRIN_LANES V operator/(V a, V b) { return _mm512_div_pd(a.v, b.v); }

QUORRIN_LANES M operator<(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)}; }
QUORRIN_LANES M operator<=(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ)}; }
QUORRIN_LANES M operator>(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ)}; }
QUORRIN_LANES M operator>=(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ)}; }
QUORRIN_LANES M operator==(V a, V b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)}; }
QUORRIN_LANES M unordered(V a) { return {_mm512_cmp_pd_mask(a.v, a.v, _CMP_UNORD_Q)}; }
QUORRIN_LANES M operator&(M a, M b) { return {static_cast<__mmask8>(a.m & b.m)}; }
QUORRIN_LANES M operator|(M a, M b) { return {static_cast<__mmask8>(a.m | b.m)}; }
// ~ works on a promoted int, so the cast drops the upper bits: 0x0F becomes 0xF0, and any() sees
// only the eight real lanes.
QUORRIN_LANES M operator~(M a) { return {static_cast<__mmask8>(~a.m)}; }
// The blend takes its second vector where the bit is set, hence b before a.
QUORRIN_LANES V select(M m, V a, V b) { return _mm512_mask_blend_pd(m.m, b.v, a.v); }
QUORRIN_LANES bool any(M m) { return m.m != 0; }

QUORRIN_LANES I bits(V a) { return I(_mm512_castpd_si512(a.v)); }
QUORRIN_LANES V from_bits(I a) { return _mm512_castsi512_pd(a.i); }
QUORRIN_LANES I operator&(I a, I b) { return I(_mm512_and_si512(a.i, b.i)); }
QUORRIN_LANES I operator|(I a, I b) { return I(_mm512_or_si512(a.i, b.i)); }
QUORRIN_LANES I operator^(I a, I b) { return I(_mm512_xor_si512(a.i, b.i)); }
QUORRIN_LANES I operator+(I a, I b) { return I(_mm512_add_epi64(a.i, b.i)); }
QUORRIN_LANES I operator-(I a, I b) { return I(_mm512_sub_epi64(a.i, b.i)); }
template <int n> QUORRIN_LANES I shift_left(I a) {
    return I(_mm512_mask_slli_epi64(a.i, all_lanes, a.i, n));
}
template <int n> QUORRIN_LANES I shift_right(I a) {
    return I(_mm512_mask_srli_epi64(a.i, all_lanes, a.i, n));
}

// Goes through eight 32-bit integers: -2.7 gives -2.0. A NaN or a value out of range gives
// -2147483648.0; expm1_lanes computes this step in every lane, and its later selects replace such
// lanes.
QUORRIN_LANES V truncate(V a) {
    const __m256i whole = _mm512_mask_cvttpd_epi32(_mm256_setzero_si256(), all_lanes, a.v);
    return _mm512_mask_cvtepi32_pd(a.v, all_lanes, whole);
}
