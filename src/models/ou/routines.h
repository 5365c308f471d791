// Ornstein-Uhlenbeck paths by an Euler and an exact scheme, on R's
// generators and under per-scenario streams. Row t of a result is time
// t * delta, column j scenario j; eps(t, j) is the standard normal shock of
// scenario j's step from t to t + 1. theta holds (constant drift, speed of mean reversion, volatility).
#ifndef QUORRIN_MODELS_OU_ROUTINES_H
#define QUORRIN_MODELS_OU_ROUTINES_H

#include <Rcpp.h>

namespace quorrin {

// Euler scheme of dX = (theta[0] - theta[1] X) dt + theta[2] dW.
Rcpp::NumericMatrix rOUQVRcpp(int n, int horizon, double delta, double x0,
                              Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// The same process stepped with its exact Gaussian transition law.
Rcpp::NumericMatrix rOUQVRcppexact(int n, int horizon, double delta, double x0,
                                   Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

namespace engine {

// Under streams (the draws of a scenario, step by step: Z, for the exact
// or the Euler update), the paths of the routines above fed the stream's
// shocks. method 0: exact, 1: Euler.
Rcpp::NumericMatrix stream_ou(double seed, int steps, double delta, int method, int threads,
                              Rcpp::NumericVector x0, Rcpp::NumericVector theta,
                              Rcpp::NumericVector scenarios);

// The same paths with the shift phi of each time point added to row i as R
// adds it (paths + phi): phi of length steps + 1.
Rcpp::NumericMatrix stream_ou_shifted(double seed, int steps, double delta, int method,
                                      int threads, Rcpp::NumericVector x0,
                                      Rcpp::NumericVector theta, Rcpp::NumericVector shift,
                                      Rcpp::NumericVector scenarios);

}  // namespace engine
}  // namespace quorrin

#endif
