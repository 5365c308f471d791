// The lane operations of the vector forms on SSE2 (2 doubles), which every
// x86-64 processor has. Included by forms.cpp inside a namespace of its own,
// before forms_body.h; see lanes_avx2.h for what each operation means.
#define QUORRIN_LANES inline __attribute__((always_inline, target("sse2")))

constexpr std::size_t width = 2;

// Both constructors are implicit, so an intrinsic's result can be returned as V and the forms can
// write 1.0 + x.
struct V {
    __m128d v;
    QUORRIN_LANES V(__m128d a) : v(a) {}
    QUORRIN_LANES V(double d) : v(_mm_set1_pd(d)) {}
};
// Each lane is all ones or all zeros, as the comparisons leave it; select() works bit by bit and
// would mix a and b on anything else.
struct M {
    __m128d m;
};
struct I {
    __m128i i;
    QUORRIN_LANES explicit I(__m128i a) : i(a) {}
    QUORRIN_LANES explicit I(std::uint64_t b) : i(_mm_set1_epi64x(static_cast<long long>(b))) {}
};

QUORRIN_LANES V load(const double* p) { return _mm_loadu_pd(p); }
QUORRIN_LANES void store(double* p, V a) { _mm_storeu_pd(p, a.v); }
// Nothing to clear with 128-bit registers; defined because apply() calls it at every width.
QUORRIN_LANES void leave() {}

QUORRIN_LANES V operator+(V a, V b) { return _mm_add_pd(a.v, b.v); }
QUORRIN_LANES V operator-(V a, V b) { return _mm_sub_pd(a.v, b.v); }
QUORRIN_LANES V operator*(V a, V b) { return _mm_mul_pd(a.v, b.v); }
QUORRIN_LANES V operator/(V a, V b) { return _mm_div_pd(a.v, b.v); }

QUORRIN_LANES M operator<(V a, V b) { return {_mm_cmplt_pd(a.v, b.v)}; }
QUORRIN_LANES M operator<=(V a, V b) { return {_mm_cmple_pd(a.v, b.v)}; }
QUORRIN_LANES M operator>(V a, V b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
QUORRIN_LANES M operator>=(V a, V b) { return {_mm_cmpge_pd(a.v, b.v)}; }
QUORRIN_LANES M operator==(V a, V b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
QUORRIN_LANES M unordered(V a) { return {_mm_cmpunord_pd(a.v, a.v)}; }
QUORRIN_LANES M operator&(M a, M b) { return {_mm_and_pd(a.m, b.m)}; }
QUORRIN_LANES M operator|(M a, M b) { return {_mm_or_pd(a.m, b.m)}; }
QUORRIN_LANES M operator~(M a) {
    return {_mm_xor_pd(a.m, _mm_castsi128_pd(_mm_set1_epi64x(-1)))};
}
// SSE2 has no blend instruction. andnot complements its first operand, so b survives where the
// mask is zero: a mask set in lane 0 only gives a's lane 0 and b's lane 1.
QUORRIN_LANES V select(M m, V a, V b) {
    return _mm_or_pd(_mm_and_pd(m.m, a.v), _mm_andnot_pd(m.m, b.v));
}
QUORRIN_LANES bool any(M m) { return _mm_movemask_pd(m.m) != 0; }

QUORRIN_LANES I bits(V a) { return I(_mm_castpd_si128(a.v)); }
QUORRIN_LANES V from_bits(I a) { return _mm_castsi128_pd(a.i); }
QUORRIN_LANES I operator&(I a, I b) { return I(_mm_and_si128(a.i, b.i)); }
QUORRIN_LANES I operator|(I a, I b) { return I(_mm_or_si128(a.i, b.i)); }
QUORRIN_LANES I operator^(I a, I b) { return I(_mm_xor_si128(a.i, b.i)); }
QUORRIN_LANES I operator+(I a, I b) { return I(_mm_add_epi64(a.i, b.i)); }
QUORRIN_LANES I operator-(I a, I b) { return I(_mm_sub_epi64(a.i, b.i)); }
template <int n> QUORRIN_LANES I shift_left(I a) { return I(_mm_slli_epi64(a.i, n)); }
// Zeros come in from the top: erfc_lanes shifts by 63 and needs 0 or 1 for the sign, where an
// arithmetic shift would give -1.
template <int n> QUORRIN_LANES I shift_right(I a) { return I(_mm_srli_epi64(a.i, n)); }

// The two integers sit in the low half of the register, the half that the conversion back reads.
QUORRIN_LANES V truncate(V a) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(a.v)); }
