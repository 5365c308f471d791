// The sound Cox-Ingersoll-Ross schemes, registered after the nine original
// routines. Row t of a result is time t * delta, column j scenario j;
// eps(t, j) is the standard normal shock of scenario j's step from t to
// t + 1. theta holds (constant drift, speed of mean reversion, volatility).
// Neither draws random numbers: the same eps gives the same paths.
#ifndef QUORRIN_MEANREV_CIR_SOUND_H
#define QUORRIN_MEANREV_CIR_SOUND_H

#include <Rcpp.h>

namespace quorrin {

// Full-truncation Euler scheme on X (see models/cir.h).
Rcpp::NumericMatrix rCIRtruncatedeuler(int n, int horizon, double delta, double x0,
                                       Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// Andersen's quadratic-exponential scheme (see models/cir.h).
Rcpp::NumericMatrix rCIRqe(int n, int horizon, double delta, double x0,
                           Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

}  // namespace quorrin

#endif
