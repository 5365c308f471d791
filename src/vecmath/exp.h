// A portable exp (and a scalar log): the same fixed sequence of IEEE double
// operations (+, -, *, /, comparisons and bit moves; no fused multiply-add,
// no table) in a scalar version and in SSE2, AVX2 and AVX-512 versions, so
// that every version, on every x86-64 or arm64 machine and whatever its C
// library, gives the same bits. The sequence is fdlibm's (Sun, 1993):
//   k = nearest integer to x / ln2 (ties to even, by adding and removing
//       1.5 * 2^52), r = (x - k ln2_hi) - k ln2_lo with a two-part ln2 whose
//       high part has 33 bits, so that k ln2_hi is exact;
//   c = r - r^2 (P1 + r^2 (P2 + r^2 (P3 + r^2 (P4 + r^2 P5)))), a Remez fit
//       of r (e^r + 1) / (e^r - 1) on [-ln2/2, ln2/2];
//   e^r = 1 - ((k ln2_lo - r c / (2 - c)) - (x - k ln2_hi));
//   e^x = (e^r 2^k1) 2^k2 with k1 = floor(k / 2), k2 = k - k1, each power of
//       two built from its exponent bits: the first product is exact, the
//       second rounds once, also into the subnormals.
// fdlibm bounds the error below 1 ulp; the tests check at most 1 ulp from
// the correctly rounded value (nine results in ten are correctly rounded).
// Outside x86-64 only the scalar version exists (arm64 has no other), with
// the same operations and so the same bits. x is clamped to [-746, 710] first, so
// overflow gives +Inf (above 709.78...), underflow 0 (below -745.13...) and
// the infinities +Inf and 0; NaN gives x + x (the same NaN, quieted); -0
// gives 1.
#ifndef QUORRIN_VECMATH_EXP_H
#define QUORRIN_VECMATH_EXP_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorrin {
namespace vecmath {

namespace constants {
constexpr double shift = 0x1.8p52;
constexpr double inv_ln2 = 0x1.71547652b82fep0;
constexpr double ln2_hi = 0x1.62e42feep-1;
constexpr double ln2_lo = 0x1.a39ef35793c76p-33;
constexpr double P1 = 0x1.555555555553ep-3;
constexpr double P2 = -0x1.6c16c16bebd93p-9;
constexpr double P3 = 0x1.1566aaf25de2cp-14;
constexpr double P4 = -0x1.bbd41c5d26bf1p-20;
constexpr double P5 = 0x1.6376972bea4d0p-25;
// log(1 + f) = 2 atanh(s), s = f / (2 + f): the Remez fit in s^2 of log's
// and log1p's series.
constexpr double Lg1 = 0x1.5555555555593p-1;
constexpr double Lg2 = 0x1.999999997fa04p-2;
constexpr double Lg3 = 0x1.2492494229359p-2;
constexpr double Lg4 = 0x1.c71c51d8e78afp-3;
constexpr double Lg5 = 0x1.7466496cb03dep-3;
constexpr double Lg6 = 0x1.39a09d078c69fp-3;
constexpr double Lg7 = 0x1.2f112df3e5244p-3;
constexpr double upper = 710.0;
constexpr double lower = -746.0;
}  // namespace constants

// 2^e for a whole number e from -1022 to 1023 given as a double.
inline double power_of_two(double e) {
    const double biased = (e + 1023.0) + constants::shift;
    std::uint64_t bits;
    std::memcpy(&bits, &biased, sizeof bits);
    bits <<= 52;
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// The scalar version; the vector versions repeat it operation for operation.
inline double exp_scalar(double x) {
    using namespace constants;
    if (x != x) return x + x;
    double c = x < upper ? x : upper;
    c = c > lower ? c : lower;
    const double k = (c * inv_ln2 + shift) - shift;
    const double hi = c - k * ln2_hi;
    const double lo = k * ln2_lo;
    const double r = hi - lo;
    const double rr = r * r;
    const double p = r - rr * (P1 + rr * (P2 + rr * (P3 + rr * (P4 + rr * P5))));
    const double y = 1.0 - ((lo - (r * p) / (2.0 - p)) - hi);
    const double k1 = ((k * 0.5 - 0.25) + shift) - shift;
    const double k2 = k - k1;
    return (y * power_of_two(k1)) * power_of_two(k2);
}

// A scalar log in fixed operations, fdlibm's: x = 2^k m with m in
// [sqrt(2)/2, sqrt(2)), f = m - 1, s = f / (2 + f) and
// log(1 + f) = 2 atanh(s) from a Remez fit in s^2. Subnormals are scaled by
// 2^54 first; log(0) = -Inf, log(x < 0) = NaN, log(+Inf) = +Inf, NaN gives
// x + x. Inline, as the draws of the streams call it.
inline double log_scalar(double x) {
    using namespace constants;
    if (x != x) return x + x;
    if (x < 0.0) return (x - x) / 0.0;
    if (x == 0.0) return -1.0 / 0.0;
    if (x > 0x1.fffffffffffffp1023) return x;
    std::int64_t k = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        k = -54;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
    k += static_cast<std::int64_t>(high >> 20) - 1023;
    const std::uint32_t mantissa = high & 0x000fffffu;
    // m takes the exponent of 1 or, at or above sqrt(2) (high word
    // 0x6a09e), of 1/2.
    const std::uint32_t half = (mantissa + 0x95f64u) & 0x100000u;
    bits = (bits & 0x000fffffffffffffULL) |
           (static_cast<std::uint64_t>(half ^ 0x3ff00000u) << 32);
    k += static_cast<std::int64_t>(half >> 20);
    double m;
    std::memcpy(&m, &bits, sizeof m);
    const double f = m - 1.0;
    const double dk = static_cast<double>(k);
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const double R = t2 + t1;
    // Near sqrt(2) (|f| about 0.3 to 0.4) the form with f^2 / 2 is the more
    // accurate one, as in fdlibm.
    if (mantissa > 0x6147au && mantissa < 0x6b851u) {
        const double hfsq = 0.5 * f * f;
        return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
    }
    return dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f);
}

// The vector widths, in doubles per instruction; automatic picks the widest
// the processor (and its operating system) supports.
enum class Width { automatic = 0, scalar = 1, sse2 = 2, avx2 = 4, avx512 = 8 };

bool supported(Width width);
Width widest();

// The width that Width::automatic takes: the widest, or the one last set by
// limit_width() (which the tests use to run the kernels at every width;
// width automatic restores the widest). Set it only from R's thread while
// no kernel runs.
Width automatic_width();
void limit_width(Width width);
const char* width_name(Width width);

// out[i] = exp_scalar(x[i]) for i < n, computed `width` doubles at a time
// (the last n mod width one at a time); out may be x. The width must be
// supported.
void exp(const double* x, double* out, std::size_t n, Width width = Width::automatic);

}  // namespace vecmath
}  // namespace quorrin

#endif
