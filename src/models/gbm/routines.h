// Asset-price paths: geometric Brownian motion without jumps, with
// log-normal jumps and with double-exponential jumps.
#ifndef QUORRIN_MODELS_GBM_ROUTINES_H
#define QUORRIN_MODELS_GBM_ROUTINES_H

#include <Rcpp.h>

namespace quorrin {

// time_points x n prices of geometric Brownian motion. Row 0 holds S0; the
// step from time point i to i + 1 of scenario j uses mu(i, j), sigma(i, j)
// and the shock eps(i, j). Draws nothing.
Rcpp::NumericMatrix rGBMQVRcpp(int n, int horizon, double delta, double S0,
                               Rcpp::NumericMatrix mu, Rcpp::NumericMatrix sigma,
                               Rcpp::NumericMatrix eps);

// The same prices with compound Poisson jumps of log-normal size, the jump
// counts and sizes drawn from R's generators (per step n Poisson, then n
// normal draws).
Rcpp::NumericMatrix rGBMjumpsnormQVRcpp(int n, int horizon, double delta, double S0,
                                        Rcpp::NumericMatrix mu, Rcpp::NumericMatrix sigma,
                                        double lambda, double mu_jump, double sigma_jump,
                                        Rcpp::NumericMatrix eps);

// The same prices with double-exponential jumps: Poisson counts, a binomial
// split into upward and downward jumps, gamma sums of their sizes.
Rcpp::NumericMatrix rGBMjumpskouQVRcpp(int n, int horizon, double delta, double S0,
                                       Rcpp::NumericMatrix mu, Rcpp::NumericMatrix sigma,
                                       double lambda, double eta_up, double eta_down,
                                       double p_up, Rcpp::NumericMatrix eps);

namespace engine {

// Under streams, the draws of a scenario step by step: Z; with jumps then
// the count N (Poisson of mean lambda delta) and, only when N > 0:
// log-normal, one normal for the total log size; double-exponential, the
// up count (binomial of N, p_up), then the gamma of the up sizes (if any),
// then that of the down sizes (if any). Without jumps the paths are those
// of rGBMQVRcpp fed the stream's shocks.
// jumps: empty for none, (1, lambda, mu_jump, sigma_jump) for log-normal,
// (2, lambda, eta_up, eta_down, p_up) for double-exponential jumps.
Rcpp::NumericMatrix stream_gbm(double seed, int steps, double delta, int threads,
                               Rcpp::NumericVector S0, Rcpp::NumericVector mu,
                               Rcpp::NumericVector sigma, Rcpp::NumericVector jumps,
                               Rcpp::NumericVector scenarios);

}  // namespace engine
}  // namespace quorrin

#endif
