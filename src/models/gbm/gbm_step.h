// The walk that applies the log-price step of geometric Brownian motion
// (models/gbm/step.h) to every scenario, shared by all the asset routines.
#ifndef QUORRIN_MODELS_GBM_GBM_STEP_H
#define QUORRIN_MODELS_GBM_GBM_STEP_H

#include <Rcpp.h>

#include "models/gbm/step.h"

namespace quorrin {

// How the walk below treats rows 1 and following of S when it starts.
enum class StoredJumps {
    none,    // their contents are ignored: the step is the plain diffusion
    in_rows  // S(i + 1, j) holds the total log jump of scenario j in step i
};

// A drift or volatility as the walk reads it: the value of step i in
// scenario j is values[i + column_stride * j]. A matrix has its row count as
// the stride; one column of per-step values shared by every scenario has a
// stride of 0, so it is read where it is instead of widened to a matrix.
struct StepValues {
    const double* values;
    R_xlen_t column_stride;
};

inline StepValues step_values(const Rcpp::NumericMatrix& m) { return {m.begin(), m.nrow()}; }

// The start prices: one for every scenario (stride 0) or one each (stride 1).
struct StartPrices {
    const double* values;
    R_xlen_t stride;
};

// Writes every element of S (steps + 1 rows, n columns): row 0 is S0 itself
// and S(i + 1, j) = exp(logS(i + 1, j)), where logS(0, j) = log(S0) and
// logS(i + 1, j) = models::diffusion_step(logS(i, j), mu(i, j), sigma(i, j),
// eps(i, j), delta, sqrt(delta)), plus S(i + 1, j) as it stood on entry
// when the jumps are stored there. The log price is carried per scenario
// instead of in a matrix of its own.
//
// The caller has proven the ranges read: with steps >= 1 and n > 0, mu,
// sigma and eps have at least `steps` rows and `n` columns. Reads and
// writes are unchecked. The walk draws nothing and polls for interrupts.
void walk_price_paths(Rcpp::NumericMatrix& S, StepValues mu, StepValues sigma,
                      const Rcpp::NumericMatrix& eps, int n, int steps, double delta,
                      StartPrices S0, StoredJumps jumps);

inline void walk_price_paths(Rcpp::NumericMatrix& S, const Rcpp::NumericMatrix& mu,
                             const Rcpp::NumericMatrix& sigma, const Rcpp::NumericMatrix& eps,
                             int n, int steps, double delta, double S0, StoredJumps jumps) {
    walk_price_paths(S, step_values(mu), step_values(sigma), eps, n, steps, delta, {&S0, 0},
                     jumps);
}

}  // namespace quorrin

#endif
