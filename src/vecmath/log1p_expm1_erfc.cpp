// The methods and coefficients of log1p, expm1 and erfc are those of
// fdlibm's s_log1p.c, s_expm1.c and s_erf.c, under this notice:
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this
//   software is freely granted, provided that this notice
//   is preserved.
//
// The C library's calls (exp, fabs) are replaced by exp_scalar's reduction
// and bit moves; erfc's two exps are one.
#include "vecmath/log1p_expm1_erfc.h"

#include <cstdint>
#include <cstring>

#include "vecmath/coefficients.h"
#include "vecmath/exp.h"

namespace quorrin {
namespace vecmath {

namespace {

std::uint64_t bits_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double from_bits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The high 32 bits (sign, exponent and 20 bits of mantissa) as fdlibm's
// signed high word.
std::int32_t high_word(double x) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits_of(x) >> 32));
}

double with_high_word(double x, std::uint32_t high) {
    return from_bits((bits_of(x) & 0xffffffffULL) | (static_cast<std::uint64_t>(high) << 32));
}

// x 2^k for a finite result, by adding k to the exponent bits.
double add_to_exponent(double x, int k) {
    return from_bits(bits_of(x) + (static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) << 52));
}

using constants::Lg1;
using constants::Lg2;
using constants::Lg3;
using constants::Lg4;
using constants::Lg5;
using constants::Lg6;
using constants::Lg7;
using constants::ln2_hi;
using constants::ln2_lo;

}  // namespace

double log1p_scalar(double x) {
    const std::int32_t hx = high_word(x);
    const std::int32_t ax = hx & 0x7fffffff;
    int k = 1;
    double f = 0.0, c = 0.0;
    std::int32_t hu = 0;
    if (hx < 0x3fda827a) {  // x < 0.41422
        if (ax >= 0x3ff00000) {  // x <= -1 (or a NaN with its sign bit set)
            if (x == -1.0) return -1.0 / 0.0;
            return (x - x) / (x - x);
        }
        if (ax < 0x3e200000) {  // |x| < 2^-29
            if (ax < 0x3c900000) return x;
            return x - x * x * 0.5;
        }
        if (hx > 0 || hx <= static_cast<std::int32_t>(0xbfd2bec3u)) {  // -0.2929 < x < 0.41422
            k = 0;
            f = x;
            hu = 1;
        }
    }
    if (hx >= 0x7ff00000) return x + x;
    if (k != 0) {
        double u;
        if (hx < 0x43400000) {  // x < 2^53
            u = 1.0 + x;
            hu = high_word(u);
            k = (hu >> 20) - 1023;
            c = k > 0 ? 1.0 - (u - x) : x - (u - 1.0);
            c /= u;
        } else {
            u = x;
            hu = high_word(u);
            k = (hu >> 20) - 1023;
            c = 0.0;
        }
        hu &= 0x000fffff;
        if (hu < 0x6a09e) {
            u = with_high_word(u, static_cast<std::uint32_t>(hu) | 0x3ff00000u);
        } else {
            k += 1;
            u = with_high_word(u, static_cast<std::uint32_t>(hu) | 0x3fe00000u);
            hu = (0x00100000 - hu) >> 2;
        }
        f = u - 1.0;
    }
    const double hfsq = 0.5 * f * f;
    const double dk = static_cast<double>(k);
    if (hu == 0) {  // |f| < 2^-20
        if (f == 0.0) {
            if (k == 0) return 0.0;
            c += dk * ln2_lo;
            return dk * ln2_hi + c;
        }
        const double R = hfsq * (1.0 - 0x1.5555555555555p-1 * f);
        if (k == 0) return f - R;
        return dk * ln2_hi - ((R - (dk * ln2_lo + c)) - f);
    }
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double R =
        z * (Lg1 + z * (Lg2 + z * (Lg3 + z * (Lg4 + z * (Lg5 + z * (Lg6 + z * Lg7))))));
    if (k == 0) return f - (hfsq - s * (hfsq + R));
    return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + (dk * ln2_lo + c))) - f);
}

double expm1_scalar(double x) {
    using namespace expm1_coefficients;
    const std::uint64_t bits = bits_of(x);
    const bool negative = (bits >> 63) != 0;
    const std::uint32_t hx = static_cast<std::uint32_t>(bits >> 32) & 0x7fffffffu;
    if (hx >= 0x4043687au) {  // |x| >= 56 ln2
        if (hx >= 0x40862e42u) {  // |x| >= 709.78
            if (hx >= 0x7ff00000u) {
                if ((bits & 0x000fffffffffffffULL) != 0) return x + x;
                return negative ? -1.0 : x;
            }
            if (x > o_threshold) return 0x1p1023 * 0x1p1023;
        }
        if (negative) return -1.0;
    }
    int k;
    double c = 0.0;
    if (hx > 0x3fd62e42u) {  // |x| > ln2 / 2
        double hi, lo;
        if (hx < 0x3ff0a2b2u) {  // and |x| < 1.5 ln2
            if (!negative) {
                hi = x - ln2_hi;
                lo = ln2_lo;
                k = 1;
            } else {
                hi = x + ln2_hi;
                lo = -ln2_lo;
                k = -1;
            }
        } else {
            k = static_cast<int>(inv_ln2 * x + (negative ? -0.5 : 0.5));
            const double t = static_cast<double>(k);
            hi = x - t * ln2_hi;
            lo = t * ln2_lo;
        }
        x = hi - lo;
        c = (hi - x) - lo;
    } else if (hx < 0x3c900000u) {  // |x| < 2^-54
        return x;
    } else {
        k = 0;
    }
    const double hfx = 0.5 * x;
    const double hxs = x * hfx;
    const double r1 = 1.0 + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
    const double t = 3.0 - r1 * hfx;
    double e = hxs * ((r1 - t) / (6.0 - x * t));
    if (k == 0) return x - (x * e - hxs);
    e = x * (e - c) - c;
    e -= hxs;
    if (k == -1) return 0.5 * (x - e) - 0.5;
    if (k == 1) {
        if (x < -0.25) return -2.0 * (e - (x + 0.5));
        return 1.0 + 2.0 * (x - e);
    }
    if (k <= -2 || k > 56) {
        const double y = 1.0 - (e - x);
        return add_to_exponent(y, k) - 1.0;
    }
    if (k < 20) {
        const double one_less = from_bits(static_cast<std::uint64_t>(0x3ff00000u - (0x200000u >> k))
                                          << 32);  // 1 - 2^-k
        return add_to_exponent(one_less - (e - x), k);
    }
    const double power = from_bits(static_cast<std::uint64_t>(0x3ff - k) << 52);  // 2^-k
    return add_to_exponent((x - (e + power)) + 1.0, k);
}

double erfc_scalar(double x) {
    using namespace erfc_coefficients;
    const std::int32_t hx = high_word(x);
    const std::int32_t ix = hx & 0x7fffffff;
    if (ix >= 0x7ff00000) {  // NaN gives NaN, erfc(-Inf) = 2, erfc(+Inf) = 0
        return static_cast<double>((static_cast<std::uint32_t>(hx) >> 31) << 1) + 1.0 / x;
    }
    if (ix < 0x3feb0000) {  // |x| < 0.84375
        if (ix < 0x3c700000) return 1.0 - x;  // |x| < 2^-56
        const double z = x * x;
        const double r = pp0 + z * (pp1 + z * (pp2 + z * (pp3 + z * pp4)));
        const double s = 1.0 + z * (qq1 + z * (qq2 + z * (qq3 + z * (qq4 + z * qq5))));
        const double y = r / s;
        if (hx < 0x3fd00000) return 1.0 - (x + x * y);  // x < 1/4
        return 0.5 - (x * y + (x - 0.5));
    }
    const double ax = from_bits(bits_of(x) & 0x7fffffffffffffffULL);
    if (ix < 0x3ff40000) {  // |x| < 1.25
        const double s = ax - 1.0;
        const double P = pa0 + s * (pa1 + s * (pa2 + s * (pa3 + s * (pa4 + s * (pa5 + s * pa6)))));
        const double Q =
            1.0 + s * (qa1 + s * (qa2 + s * (qa3 + s * (qa4 + s * (qa5 + s * qa6)))));
        if (hx >= 0) return (1.0 - erx) - P / Q;
        return 1.0 + (erx + P / Q);
    }
    if (ix >= 0x403c0000) return hx > 0 ? 0.0 : 2.0;  // |x| >= 28
    if (hx < 0 && ix >= 0x40180000) return 2.0;  // x <= -6
    const double s = 1.0 / (ax * ax);
    double R, S;
    if (ix < 0x4006db6d) {  // |x| < 1/0.35
        R = ra0 + s * (ra1 + s * (ra2 + s * (ra3 + s * (ra4 + s * (ra5 + s * (ra6 + s * ra7))))));
        S = 1.0 +
            s * (sa1 + s * (sa2 + s * (sa3 + s * (sa4 + s * (sa5 + s * (sa6 + s * (sa7 + s * sa8)))))));
    } else {
        R = rb0 + s * (rb1 + s * (rb2 + s * (rb3 + s * (rb4 + s * (rb5 + s * rb6)))));
        S = 1.0 + s * (sb1 + s * (sb2 + s * (sb3 + s * (sb4 + s * (sb5 + s * (sb6 + s * sb7))))));
    }
    const double z = from_bits(bits_of(ax) & 0xffffffff00000000ULL);
    // exp(a + b) / x with a = -z^2 - 0.5625 (exact) and b small, in one
    // reduction of exp_scalar's: k from a + b, a - k ln2_hi exact, b joins
    // the low part; y / x is scaled last, so that a subnormal result is
    // rounded once.
    using namespace constants;
    const double a = -z * z - 0.5625;
    const double b = (z - ax) * (z + ax) + R / S;
    const double k = ((a + b) * inv_ln2 + shift) - shift;
    const double hi = a - k * constants::ln2_hi;
    const double lo = k * constants::ln2_lo - b;
    const double t = hi - lo;
    const double tt = t * t;
    const double p = t - tt * (P1 + tt * (P2 + tt * (P3 + tt * (P4 + tt * P5))));
    const double y = 1.0 - ((lo - (t * p) / (2.0 - p)) - hi);
    const double k1 = ((k * 0.5 - 0.25) + shift) - shift;
    const double r = ((y / ax) * power_of_two(k1)) * power_of_two(k - k1);
    return hx > 0 ? r : 2.0 - r;
}

}  // namespace vecmath
}  // namespace quorrin
