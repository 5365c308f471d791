// Cox-Ingersoll-Ross paths: the Euler scheme of sqrt(X) and the exact law
// (two of the nine original routines), the sound schemes registered after
// them, and the kernel under per-scenario streams. Row t of a result is
// time t * delta, column j scenario j; eps(t, j) is the standard normal
// shock of scenario j's step from t to t + 1. theta holds (constant drift, speed of mean reversion, volatility).
#ifndef QUORRIN_MODELS_CIR_ROUTINES_H
#define QUORRIN_MODELS_CIR_ROUTINES_H

#include <Rcpp.h>

namespace quorrin {

// dX = (theta[0] - theta[1] X) dt + theta[2] sqrt(X) dW by an Euler scheme
// on Y = sqrt(X), reporting Y^2.
Rcpp::NumericMatrix rCIRQVRcpp(int n, int horizon, double delta, double x0,
                               Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// The same process drawn from its exact noncentral chi-square transition
// law with R's generators; eps is read only when the degrees of freedom
// exceed 1.
Rcpp::NumericMatrix rCIRQVRcppexact(int n, int horizon, double delta, double x0,
                                    Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// The sound schemes draw no random numbers: the same eps gives the same
// paths.

// Full-truncation Euler scheme on X (see models/cir/step.h).
Rcpp::NumericMatrix rCIRtruncatedeuler(int n, int horizon, double delta, double x0,
                                       Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// Andersen's quadratic-exponential scheme (see models/cir/step.h).
Rcpp::NumericMatrix rCIRqe(int n, int horizon, double delta, double x0,
                           Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

namespace engine {

// Under streams, the draws of a scenario step by step: QE and Euler, Z;
// exact, for d > 1, Z then a chi-square with d - 1 degrees of freedom (as a
// gamma of shape (d - 1) / 2, scale 2), for d <= 1, a Poisson N of mean
// lambda / 2, then a chi-square with d + 2 N degrees of freedom.
// method 0: exact, 1: QE and 2: full-truncation Euler (the one-step
// updates of models/cir/step.h), params theta.
Rcpp::NumericMatrix stream_cir(double seed, int steps, double delta, int method, int threads,
                               Rcpp::NumericVector x0, Rcpp::NumericVector params,
                               Rcpp::NumericVector scenarios);

}  // namespace engine
}  // namespace quorrin

#endif
