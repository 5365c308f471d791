// The checks of the input matrices that the asset routines share.
#ifndef QUORRIN_MODELS_GBM_INPUTS_H
#define QUORRIN_MODELS_GBM_INPUTS_H

#include <Rcpp.h>

namespace quorrin {

// mu, sigma and eps are read at columns 0 to n - 1 without a column check
// in the step itself, so a matrix with fewer than n columns is refused
// before any computation and before any draw, whenever at least one step
// runs and n > 0 (otherwise no column is read and none is needed). The
// matrices are tried in the order eps, sigma, mu, the order in which each
// step views them, and the first short one is reported with index and
// extent both its column count: "Column index is out of bounds: [index=c;
// column extent=c]."
void require_scenario_columns(const Rcpp::NumericMatrix& eps, const Rcpp::NumericMatrix& sigma,
                              const Rcpp::NumericMatrix& mu, int n, int steps);

// Step i views row i of eps, sigma and mu, so the first step that finds a
// row missing is the smallest of the three row counts. Returns that step
// when it is below `steps`, otherwise `steps` (every step has its rows).
int first_short_step(const Rcpp::NumericMatrix& eps, const Rcpp::NumericMatrix& sigma,
                     const Rcpp::NumericMatrix& mu, int steps);

}  // namespace quorrin

#endif
