// Internal routines that expose the portable exp, log, erfc, log1p and
// expm1 and the streams' normal to the tests and the benchmarks.
#ifndef QUORRIN_DIAGNOSTICS_CHECKS_H
#define QUORRIN_DIAGNOSTICS_CHECKS_H

#include <Rcpp.h>

namespace quorrin {
namespace vecmath {

// The portable exp (fn 0), log (fn 1), erfc (fn 3), log1p (fn 4) or expm1
// (fn 5) of every element of x at a width (0 automatic, 1 scalar, 2 SSE2,
// 4 AVX2, 8 AVX-512), or the C library's exp (fn 2, for comparison; width 0
// or 1).
Rcpp::NumericVector vector_math(int width, int fn, Rcpp::NumericVector x);

// `count` standard normals of each scenario's stream (a column per
// scenario) by Boost's ziggurat (algorithm 0, the normal of stream
// algorithm 1, kept for comparison) or the 256-layer one (algorithm 1,
// streams::normal).
Rcpp::NumericMatrix stream_normals(double seed, int count, int algorithm,
                                   Rcpp::NumericVector scenarios);

// The same draws, summarised without being kept: per scenario (a column),
// the number of draws z with |z| > t for each threshold t (increasing), then
// the sums of z, z^2, z^3 and z^4. At most 2^30 draws per call.
Rcpp::NumericMatrix stream_normal_summary(double seed, int count, int algorithm,
                                          Rcpp::NumericVector thresholds,
                                          Rcpp::NumericVector scenarios);

// `count` variates of scenario 1's stream of one law: 0 exponential,
// 1 gamma of shape a and scale b, 2 Poisson of mean a, 3 binomial of size a
// and probability b (through BinomialLaws of sizes to 16, as the jump
// kernels draw them).
Rcpp::NumericVector stream_variates(double seed, int count, int law, double a, double b);

}  // namespace vecmath
}  // namespace quorrin

#endif
