// Portable scalar log1p, expm1 and erfc for the per-scenario stream kernels:
// fixed sequences of IEEE double operations (+, -, *, /, comparisons and bit
// moves, no fused multiply-add, no table) plus exp_scalar, so that they give
// the same bits on every machine whatever its C library. The methods and
// coefficients are fdlibm's (see log1p_expm1_erfc.cpp for its notice).
#ifndef QUORRIN_VECMATH_LOG1P_EXPM1_ERFC_H
#define QUORRIN_VECMATH_LOG1P_EXPM1_ERFC_H

namespace quorrin {
namespace vecmath {

// log(1 + x). 1 + x = 2^k (1 + f) with 1 + f in [sqrt(2)/2, sqrt(2)) and a
// correction for the rounding of 1 + x; log(1 + f) = 2 atanh(f / (2 + f))
// from a Remez fit in s^2. At most 1 ulp from the correctly rounded value
// (measured over the whole range, see tests/testthat/test-log1p-expm1-erfc.R).
// log1p(-1) = -Inf, x < -1 gives NaN, |x| < 2^-54 gives x (also -0), +Inf
// gives +Inf, NaN gives NaN.
double log1p_scalar(double x);

// exp(x) - 1. x = k ln2 + r with |r| <= ln2 / 2 (r as a sum hi - lo and a
// correction term); e^r - 1 from a Remez fit of a rational function of r^2,
// then 2^k (e^r - 1) + 2^k - 1 in an order that keeps the cancellation
// exact. At most 1 ulp from the correctly rounded value. |x| < 2^-54 gives x
// (also -0), x < -56 ln2 gives -1, above 709.78... +Inf, -Inf gives -1,
// NaN gives NaN.
double expm1_scalar(double x);

// erfc(x) = 1 - erf(x). Below |x| = 0.84375 a rational fit of erf(x) / x - 1
// in x^2; to 1.25 a rational fit of erf around 1 (in |x| - 1); above,
// erfc(x) = exp(-z^2 - 0.5625 + (z - x)(z + x) + R/S) / x, z the high 21
// bits of x, R/S a rational fit in 1 / x^2 on [1.25, 1/0.35) and
// [1/0.35, 28), the exp by exp_scalar's reduction with -z^2 - 0.5625 exact
// and the rest joining the low part; 2 - erfc(-x) for x < 0 (2 below
// x = -6). Measured against a double-double oracle: at most 3 ulp on
// [-1.25, 1.25], 2 ulp on [1.25, 26.55), 1 ulp below -1.25 and on the
// subnormal results of [26.55, 27.26] (0 above). erfc(-Inf) = 2,
// erfc(+Inf) = 0, NaN gives NaN.
double erfc_scalar(double x);

}  // namespace vecmath
}  // namespace quorrin

#endif
