// Ornstein-Uhlenbeck and Cox-Ingersoll-Ross paths, each by an Euler and an
// exact scheme. Row t of a result is time t * delta, column j scenario j;
// eps(t, j) is the standard normal shock of scenario j's step from t to
// t + 1. theta holds (constant drift, speed of mean reversion, volatility).
#ifndef QUORRIN_MEANREV_MEANREV_H
#define QUORRIN_MEANREV_MEANREV_H

#include <Rcpp.h>

namespace quorrin {

// Euler scheme of dX = (theta[0] - theta[1] X) dt + theta[2] dW.
Rcpp::NumericMatrix rOUQVRcpp(int n, int horizon, double delta, double x0,
                              Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// The same process stepped with its exact Gaussian transition law.
Rcpp::NumericMatrix rOUQVRcppexact(int n, int horizon, double delta, double x0,
                                   Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// dX = (theta[0] - theta[1] X) dt + theta[2] sqrt(X) dW by an Euler scheme
// on Y = sqrt(X), reporting Y^2.
Rcpp::NumericMatrix rCIRQVRcpp(int n, int horizon, double delta, double x0,
                               Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// The same process drawn from its exact noncentral chi-square transition
// law with R's generators; eps is read only when the degrees of freedom
// exceed 1.
Rcpp::NumericMatrix rCIRQVRcppexact(int n, int horizon, double delta, double x0,
                                    Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

}  // namespace quorrin

#endif
