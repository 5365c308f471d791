// The vector forms of log_scalar, log1p_scalar, expm1_scalar and erfc_scalar,
// written once over the lane operations of lanes_<width>.h, which forms.cpp
// includes before this file, once per width, each in a namespace of its own
// (hence no include guard). Each form repeats its scalar version operation
// for operation: a branch is computed in every lane (erfc's three pieces
// only when a lane takes them) and each lane keeps the branch its scalar
// version takes (select()), so that every lane's bits are the scalar
// result's. The scalar versions' tests of the high word are
// comparisons of |x| (or x) with the double whose high word is the
// threshold and whose low word is 0, the same test for every number but NaN,
// which each form handles first.

namespace body {

constexpr double infinity = std::numeric_limits<double>::infinity();

QUORRIN_LANES V operator-(V a) { return from_bits(bits(a) ^ I(0x8000000000000000ULL)); }
QUORRIN_LANES V abs(V a) { return from_bits(bits(a) & I(0x7fffffffffffffffULL)); }
// A whole number 0 <= i < 2^52 as a double.
QUORRIN_LANES V small_to_double(I i) {
    return from_bits(i | I(0x4330000000000000ULL)) - V(0x1p52);
}
// A whole number |a| < 2^51 as a 64-bit integer (two's complement).
QUORRIN_LANES I to_integer(V a) {
    return bits(a + V(constants::shift)) - I(0x4338000000000000ULL);
}
// power_of_two() of exp.h.
QUORRIN_LANES V power_of_two(V e) {
    return from_bits(shift_left<52>(bits((e + 1023.0) + constants::shift)));
}
// add_to_exponent() of log1p_expm1_erfc.cpp: a 2^k, k a whole number.
QUORRIN_LANES V add_to_exponent(V a, I k) { return from_bits(bits(a) + shift_left<52>(k)); }
QUORRIN_LANES M either(M m, M a, M b) { return (m & a) | (~m & b); }

QUORRIN_LANES V log_lanes(V x) {
    using namespace constants;
    const M subnormal = x < V(0x1p-1022);
    const V scaled = select(subnormal, x * V(0x1p54), x);
    const I b = bits(scaled);
    const I high = shift_right<32>(b);
    const I mantissa = high & I(0x000fffffULL);
    const I half = (mantissa + I(0x95f64ULL)) & I(0x100000ULL);
    const V m = from_bits((b & I(0x000fffffffffffffULL)) | shift_left<32>(half ^ I(0x3ff00000ULL)));
    // k: whole numbers, so any order of their sums is exact.
    const V dk = (select(subnormal, V(-54.0), V(0.0)) +
                  (small_to_double(shift_right<20>(high)) - 1023.0)) +
                 small_to_double(shift_right<20>(half));
    const V f = m - 1.0;
    const V s = f / (2.0 + f);
    const V z = s * s;
    const V w = z * z;
    const V t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const V t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const V R = t2 + t1;
    const V hfsq = 0.5 * f * f;
    const V mantissa_value = small_to_double(mantissa);
    const M near_sqrt2 =
        (mantissa_value > V(double(0x6147a))) & (mantissa_value < V(double(0x6b851)));
    V r = select(near_sqrt2, dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f),
                 dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f));
    r = select(x > V(0x1.fffffffffffffp1023), x, r);
    r = select(x == V(0.0), V(-infinity), r);
    r = select(x < V(0.0), (x - x) / V(0.0), r);
    return select(unordered(x), x + x, r);
}

QUORRIN_LANES V log1p_lanes(V x) {
    using namespace constants;
    const V ax = abs(x);
    // -0.2929 < x < 0.41422: k = 0, f = x, c = 0 (and hu = 1).
    const M k_zero = (x < V(0x1.a827ap-2)) & (x > V(-0x1.2bec4p-2));
    const M huge = x >= V(0x1p53);
    const V u = select(huge, x, 1.0 + x);
    const I ub = bits(u);
    const I hu_high = shift_right<32>(ub);
    const V k_u = small_to_double(shift_right<20>(hu_high)) - 1023.0;
    const V c_u = select(huge, V(0.0),
                         select(k_u > V(0.0), 1.0 - (u - x), x - (u - 1.0)) / u);
    const V hu = small_to_double(hu_high & I(0x000fffffULL));
    const M low = hu < V(double(0x6a09e));
    const V u_scaled =
        from_bits((ub & I(0x000fffffffffffffULL)) | bits(select(low, V(1.0), V(0.5))));
    // hu == 0 after its reduction ((0x100000 - hu) >> 2 at or above sqrt(2)).
    const M hu_zero = ~k_zero & either(low, hu == V(0.0), hu > V(double(0xffffc)));
    const V f = select(k_zero, x, u_scaled - 1.0);
    const V dk = select(k_zero, V(0.0), select(low, k_u, k_u + 1.0));
    const V c = select(k_zero, V(0.0), c_u);
    const M k_is_zero = dk == V(0.0);
    const V hfsq = 0.5 * f * f;

    const V r_exact = select(k_is_zero, V(0.0), dk * ln2_hi + (c + dk * ln2_lo));
    const V R_near = hfsq * (1.0 - 0x1.5555555555555p-1 * f);
    const V r_near = select(k_is_zero, f - R_near,
                            dk * ln2_hi - ((R_near - (dk * ln2_lo + c)) - f));
    const V s = f / (2.0 + f);
    const V z = s * s;
    const V R =
        z * (Lg1 + z * (Lg2 + z * (Lg3 + z * (Lg4 + z * (Lg5 + z * (Lg6 + z * Lg7))))));
    V r = select(k_is_zero, f - (hfsq - s * (hfsq + R)),
                 dk * ln2_hi - ((hfsq - (s * (hfsq + R) + (dk * ln2_lo + c))) - f));
    r = select(hu_zero, select(f == V(0.0), r_exact, r_near), r);

    r = select(x == V(infinity), x + x, r);
    r = select(ax < V(0x1p-29), x - x * x * 0.5, r);
    r = select(ax < V(0x1p-54), x, r);
    r = select(x <= V(-1.0), select(x == V(-1.0), V(-infinity), (x - x) / (x - x)), r);
    // A NaN: the scalar's x + x or, with the sign bit set, (x - x) / (x - x),
    // both the NaN quieted.
    return select(unordered(x), x + x, r);
}

QUORRIN_LANES V expm1_lanes(V x0) {
    using constants::ln2_hi;
    using constants::ln2_lo;
    using namespace expm1_coefficients;
    const V ax = abs(x0);
    const M negative = x0 < V(0.0);
    // |x| > ln2 / 2: x = k ln2 + (hi - lo), with k = +-1 below 1.5 ln2.
    const M reduced = ax >= V(0x1.62e43p-2);
    const M one_step = ax < V(0x1.0a2b2p+0);
    const V t = truncate(inv_ln2 * x0 + select(negative, V(-0.5), V(0.5)));
    const V hi = select(one_step, select(negative, x0 + ln2_hi, x0 - ln2_hi), x0 - t * ln2_hi);
    const V lo = select(one_step, select(negative, V(-ln2_lo), V(ln2_lo)), t * ln2_lo);
    const V k = select(reduced, select(one_step, select(negative, V(-1.0), V(1.0)), t), V(0.0));
    const V x = select(reduced, hi - lo, x0);
    const V c = select(reduced, (hi - x) - lo, V(0.0));

    const V hfx = 0.5 * x;
    const V hxs = x * hfx;
    const V r1 = 1.0 + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
    const V tt = 3.0 - r1 * hfx;
    const V e0 = hxs * ((r1 - tt) / (6.0 - x * tt));
    const V e = (x * (e0 - c) - c) - hxs;
    const I ki = to_integer(k);
    // 2^-k, for 2 <= k <= 56; 1 - 2^-k is exact.
    const V power = from_bits(shift_left<52>(I(0x3ffULL) - ki));
    V r = select(k < V(20.0), add_to_exponent((1.0 - power) - (e - x), ki),
                 add_to_exponent((x - (e + power)) + 1.0, ki));
    r = select((k <= V(-2.0)) | (k > V(56.0)), add_to_exponent(1.0 - (e - x), ki) - 1.0, r);
    r = select(k == V(1.0),
               select(x < V(-0.25), -2.0 * (e - (x + 0.5)), 1.0 + 2.0 * (x - e)), r);
    r = select(k == V(-1.0), 0.5 * (x - e) - 0.5, r);
    r = select(k == V(0.0), x - (x * e0 - hxs), r);

    r = select(ax < V(0x1p-54), x0, r);
    r = select((ax >= V(0x1.3687ap+5)) & negative, V(-1.0), r);
    r = select(x0 > V(o_threshold), V(infinity), r);
    return select(unordered(x0), x0 + x0, r);
}

// The pieces of erfc_lanes, each computed only when a lane takes it.
// |x| < 0.84375:
QUORRIN_LANES V erfc_small(V x) {
    using namespace erfc_coefficients;
    const V z = x * x;
    const V r = pp0 + z * (pp1 + z * (pp2 + z * (pp3 + z * pp4)));
    const V s = 1.0 + z * (qq1 + z * (qq2 + z * (qq3 + z * (qq4 + z * qq5))));
    const V y = r / s;
    const V small = select(x < V(0.25), 1.0 - (x + x * y), 0.5 - (x * y + (x - 0.5)));
    return select(abs(x) < V(0x1p-56), 1.0 - x, small);
}

// 0.84375 <= |x| < 1.25:
QUORRIN_LANES V erfc_middle(V x, V ax) {
    using namespace erfc_coefficients;
    const V s = ax - 1.0;
    const V P = pa0 + s * (pa1 + s * (pa2 + s * (pa3 + s * (pa4 + s * (pa5 + s * pa6)))));
    const V Q = 1.0 + s * (qa1 + s * (qa2 + s * (qa3 + s * (qa4 + s * (qa5 + s * qa6)))));
    return select(x > V(0.0), (1.0 - erx) - P / Q, 1.0 + (erx + P / Q));
}

// 1.25 <= |x| < 28. Below 1/0.35 the fit (ra, sa), above it (rb, sb), one
// more term than rb and sb have taken as 0: rb6 + s 0 = rb6 and
// sb7 + s 0 = sb7 exactly, s being finite.
QUORRIN_LANES V erfc_tail(V x, V ax) {
    using namespace erfc_coefficients;
    const V s = 1.0 / (ax * ax);
    const M near = ax < V(0x1.6db6dp+1);
    const V R = select(near, ra0, rb0) +
                s * (select(near, ra1, rb1) +
                     s * (select(near, ra2, rb2) +
                          s * (select(near, ra3, rb3) +
                               s * (select(near, ra4, rb4) +
                                    s * (select(near, ra5, rb5) +
                                         s * (select(near, ra6, rb6) +
                                              s * select(near, ra7, 0.0)))))));
    const V S = 1.0 +
                s * (select(near, sa1, sb1) +
                     s * (select(near, sa2, sb2) +
                          s * (select(near, sa3, sb3) +
                               s * (select(near, sa4, sb4) +
                                    s * (select(near, sa5, sb5) +
                                         s * (select(near, sa6, sb6) +
                                              s * (select(near, sa7, sb7) +
                                                   s * select(near, sa8, 0.0))))))));
    const V z = from_bits(bits(ax) & I(0xffffffff00000000ULL));
    using namespace constants;
    const V a = -z * z - 0.5625;
    const V b = (z - ax) * (z + ax) + R / S;
    const V k = ((a + b) * inv_ln2 + shift) - shift;
    const V hi = a - k * ln2_hi;
    const V lo = k * ln2_lo - b;
    const V t = hi - lo;
    const V tt = t * t;
    const V p = t - tt * (P1 + tt * (P2 + tt * (P3 + tt * (P4 + tt * P5))));
    const V y = 1.0 - ((lo - (t * p) / (2.0 - p)) - hi);
    const V k1 = ((k * 0.5 - 0.25) + shift) - shift;
    const V r = ((y / ax) * power_of_two(k1)) * power_of_two(k - k1);
    return select(x > V(0.0), r, 2.0 - r);
}

QUORRIN_LANES V erfc_lanes(V x) {
    const V ax = abs(x);
    const M small = ax < V(0x1.bp-1);
    const M middle = ~small & (ax < V(0x1.4p+0));
    // 2 at or below -6, and 0 or 2 from |x| = 28.
    const M tail = (ax >= V(0x1.4p+0)) & (ax < V(0x1.cp+4)) & ((x > V(0.0)) | (ax < V(0x1.8p+2)));
    V r = select(x > V(0.0), V(0.0), V(2.0));
    if (any(tail)) r = select(tail, erfc_tail(x, ax), r);
    if (any(middle)) r = select(middle, erfc_middle(x, ax), r);
    if (any(small)) r = select(small, erfc_small(x), r);
    // NaN and the infinities: 2 (sign bit set) or 0, plus 1 / x.
    const V sign = small_to_double(shift_right<63>(bits(x)));
    return select(~(ax < V(infinity)), (sign + sign) + 1.0 / x, r);
}

// out[i] = scalar(x[i]), the lanes a vector at a time, the rest one by one.
template <V (*lanes)(V), double (*scalar)(double)>
QUORRIN_LANES void apply(const double* x, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + width <= n; i += width) store(out + i, lanes(load(x + i)));
    for (; i < n; ++i) out[i] = scalar(x[i]);
    leave();
}

}  // namespace body

#undef QUORRIN_LANES
