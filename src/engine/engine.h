// The fused kernels under per-scenario streams. Each draws and walks one
// scenario's column in one pass, from the stream of that scenario alone,
// with the scenarios spread over `threads` threads; the result is the only
// large object made. `scenarios` holds the scenario numbers to simulate
// (from 1, in any order, one result column each).
//
// The draws of a scenario, in order (one stream per scenario, substream 0
// unless stated):
//   shocks        step 1 .. steps: one normal Z;
//   correlated    factor f draws its independent normals, one per step,
//                 from substream f - 1, and factor f is
//                 L[f, 1] Z_1 + ... + L[f, f] Z_f;
//   OU            step by step: Z (exact or Euler update);
//   CIR QE, Euler step by step: Z;
//   CIR exact     step by step: for d > 1, Z then a chi-square with d - 1
//                 degrees of freedom (as a gamma of shape (d - 1) / 2,
//                 scale 2); for d <= 1, a Poisson N of mean lambda / 2,
//                 then a chi-square with d + 2 N degrees of freedom;
//   GBM           step by step: Z; with jumps then the count N (Poisson of
//                 mean lambda delta) and, only when N > 0: log-normal, one
//                 normal for the total log size; double-exponential, the
//                 up count (binomial of N, p_up), then the gamma of the up
//                 sizes (if any), then that of the down sizes (if any).
// So OU and GBM without jumps under a stream equal the same routine of R's
// path fed the stream's shocks, and factor 1 of correlated shocks (with
// cor[1, 1] = 1) equals the shocks.
#ifndef QUORRIN_ENGINE_ENGINE_H
#define QUORRIN_ENGINE_ENGINE_H

#include <Rcpp.h>

namespace quorrin {
namespace engine {

Rcpp::NumericMatrix stream_shocks(double seed, int steps, int threads,
                                  Rcpp::NumericVector scenarios);

Rcpp::List stream_correlated(double seed, int steps, int threads, Rcpp::NumericMatrix factor,
                             Rcpp::NumericVector scenarios);

// method 0: exact, 1: Euler.
Rcpp::NumericMatrix stream_ou(double seed, int steps, double delta, int method, int threads,
                              Rcpp::NumericVector x0, Rcpp::NumericVector theta,
                              Rcpp::NumericVector scenarios);

// method 0: exact, 1: QE and 2: full-truncation Euler (the one-step
// updates of models/cir.h), params theta.
Rcpp::NumericMatrix stream_cir(double seed, int steps, double delta, int method, int threads,
                               Rcpp::NumericVector x0, Rcpp::NumericVector params,
                               Rcpp::NumericVector scenarios);

// jumps: empty for none, (1, lambda, mu_jump, sigma_jump) for log-normal,
// (2, lambda, eta_up, eta_down, p_up) for double-exponential jumps.
Rcpp::NumericMatrix stream_gbm(double seed, int steps, double delta, int threads,
                               Rcpp::NumericVector S0, Rcpp::NumericVector mu,
                               Rcpp::NumericVector sigma, Rcpp::NumericVector jumps,
                               Rcpp::NumericVector scenarios);

}  // namespace engine
}  // namespace quorrin

#endif
