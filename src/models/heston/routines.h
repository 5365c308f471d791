// The Heston and Bates paths (models/heston/step.h): the routine of R's
// generators, which walks given draws, and the fused kernel under
// per-scenario streams. Both return list(price, variance), each a matrix of
// steps + 1 rows and a column per scenario.
//
// params = (kappa, theta, xi, rho, compensator); mu a single value, one
// value per step or a step-by-scenario matrix; jumps (streams) empty,
// c(1, lambda, mu_jump, sigma_jump) or c(2, lambda, eta_up, eta_down, p_up).
//
// The draws of a scenario's stream, step by step: the variance's normal
// Z_V, the price's independent normal Z, then with jumps the count N
// (Poisson of mean lambda delta) and, only when N > 0: log-normal, one
// normal for the total log size; double-exponential, the up count
// (binomial of N, p_up), then the gamma of the up sizes (if any), then that
// of the down sizes (if any).
#ifndef QUORRIN_MODELS_HESTON_ROUTINES_H
#define QUORRIN_MODELS_HESTON_ROUTINES_H

#include <Rcpp.h>

namespace quorrin {
namespace heston {

// R's generators: eps_v and eps_z the steps x n normals Z_V and Z, jumps
// the steps x n jump totals (or an empty matrix for none).
Rcpp::List r_paths(int steps, double delta, Rcpp::NumericVector S0, Rcpp::NumericVector v0,
                   Rcpp::NumericVector params, Rcpp::NumericVector mu,
                   Rcpp::NumericMatrix eps_v, Rcpp::NumericMatrix eps_z,
                   Rcpp::NumericMatrix jumps);

Rcpp::List stream_paths(double seed, int steps, double delta, int threads,
                        Rcpp::NumericVector S0, Rcpp::NumericVector v0,
                        Rcpp::NumericVector params, Rcpp::NumericVector mu,
                        Rcpp::NumericVector jumps, Rcpp::NumericVector scenarios);

}  // namespace heston
}  // namespace quorrin

#endif
