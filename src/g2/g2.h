// The G2++ kernel under per-scenario streams (see g2.cpp).
#ifndef QUORRIN_G2_G2_H
#define QUORRIN_G2_G2_H

#include <Rcpp.h>

namespace quorrin {
namespace g2 {

// params (a, sigma, b, eta, rho), start (x0, y0), phi the shift at the
// steps + 1 time points; output 0: r alone (steps + 1 rows), 1: r, x and y
// stacked in each column (3 (steps + 1) rows).
Rcpp::NumericMatrix stream_g2(double seed, int steps, double delta, int output, int threads,
                              Rcpp::NumericVector params, Rcpp::NumericVector start,
                              Rcpp::NumericVector phi, Rcpp::NumericVector scenarios);

}  // namespace g2
}  // namespace quorrin

#endif
