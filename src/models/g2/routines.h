// The G2++ kernels under per-scenario streams (see stream.cpp).
#ifndef QUORRIN_MODELS_G2_ROUTINES_H
#define QUORRIN_MODELS_G2_ROUTINES_H

#include <Rcpp.h>

namespace quorrin {
namespace g2 {

// params (a, sigma, b, eta, rho), start (x0, y0), phi the shift at the
// steps + 1 time points; the steps + 1 rows of one output per scenario:
// 0 r, 1 x, 2 y, 3 the exact deflator. deflator: for output 3, the
// constants (ba, bb, c31, c32, c33) of models/g2/step.h then the integral of
// phi over each step (5 + steps values); otherwise not read.
Rcpp::NumericMatrix stream_g2(double seed, int steps, double delta, int output, int threads,
                              Rcpp::NumericVector params, Rcpp::NumericVector start,
                              Rcpp::NumericVector phi, Rcpp::NumericVector deflator,
                              Rcpp::NumericVector scenarios);

// The same walk writing r, with `factors` (0 or 1) also x and y, with
// `deflated` (0 or 1) also the exact deflator, in one pass per scenario:
// the list of those matrices in that order, each the one stream_g2() gives
// for its output. `deflator` as for stream_g2()'s output 3, read only when
// `deflated`.
Rcpp::List stream_g2_outputs(double seed, int steps, double delta, int factors, int deflated,
                             int threads, Rcpp::NumericVector params, Rcpp::NumericVector start,
                             Rcpp::NumericVector phi, Rcpp::NumericVector deflator,
                             Rcpp::NumericVector scenarios);

}  // namespace g2
}  // namespace quorrin

#endif
