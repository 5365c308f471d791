// The G2++ kernel under per-scenario streams (see g2.cpp).
#ifndef QUORRIN_G2_G2_H
#define QUORRIN_G2_G2_H

#include <Rcpp.h>

namespace quorrin {
namespace g2 {

// params (a, sigma, b, eta, rho), start (x0, y0), phi the shift at the
// steps + 1 time points. output: 0 for r alone (steps + 1 rows), plus 1
// for x and y, plus 2 for the exact deflator, stacked in each column in
// the order r, x, y, deflator. deflator: with output bit 2, the constants
// (ba, bb, c31, c32, c33) of models/g2.h then the integral of phi over each
// step (5 + steps values); otherwise not read.
Rcpp::NumericMatrix stream_g2(double seed, int steps, double delta, int output, int threads,
                              Rcpp::NumericVector params, Rcpp::NumericVector start,
                              Rcpp::NumericVector phi, Rcpp::NumericVector deflator,
                              Rcpp::NumericVector scenarios);

}  // namespace g2
}  // namespace quorrin

#endif
