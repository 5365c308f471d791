// The sound Cox-Ingersoll-Ross schemes, registered after the nine original
// routines. Row t of a result is time t * delta, column j scenario j;
// eps(t, j) is the standard normal shock of scenario j's step from t to
// t + 1. theta holds (constant drift, speed of mean reversion, volatility).
// Neither draws random numbers: the same eps gives the same paths.
#ifndef QUORRIN_MEANREV_CIR_SOUND_H
#define QUORRIN_MEANREV_CIR_SOUND_H

#include <Rcpp.h>

namespace quorrin {

// Full-truncation Euler scheme on X (see cir_sound_step.h).
Rcpp::NumericMatrix rCIRtruncatedeuler(int n, int horizon, double delta, double x0,
                                       Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// Andersen's quadratic-exponential scheme (see cir_sound_step.h).
Rcpp::NumericMatrix rCIRqe(int n, int horizon, double delta, double x0,
                           Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

namespace meanrev {

// Fills `paths` (time points x n) with a scheme's paths, scenario blocks of
// four and then single ones through walk_block (common.h), for schemes
// whose step is written for doubles only. The caller has made the checks
// of check_shocks.
template <class Scheme>
void walk_paths_scalar(const Scheme& scheme, double x0, const Rcpp::NumericMatrix& eps,
                       Rcpp::NumericMatrix& paths);

}  // namespace meanrev
}  // namespace quorrin

#include "meanrev/common.h"

namespace quorrin {
namespace meanrev {

template <class Scheme>
void walk_paths_scalar(const Scheme& scheme, double x0, const Rcpp::NumericMatrix& eps,
                       Rcpp::NumericMatrix& paths) {
    const R_xlen_t rows = paths.nrow();
    const int n = paths.ncol();
    const int steps = static_cast<int>(rows) - 1;
    const R_xlen_t eps_rows = eps.nrow();
    const double* e = eps.begin();
    double* out = paths.begin();
    InterruptPoll poll;
    int j = 0;
    for (; n - j >= 4; j += 4) {
        walk_block<4>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
    }
    for (; j < n; ++j) {
        walk_block<1>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
    }
}

}  // namespace meanrev
}  // namespace quorrin

#endif
