/*
 * Reads theta, writes the start row and checks the shock matrix before a deterministic walk, which
 * then reads eps unchecked.
 */
#include "walk/common.h"

#include "host/access.h"

namespace quorrin {
namespace meanrev {

Theta read_theta(const Rcpp::NumericVector& theta) {
    Theta t;
    t.t0 = checked_element(theta, 0);
    t.t1 = checked_element(theta, 1);
    t.t2 = checked_element(theta, 2);
    return t;
}

void fill_start_row(Rcpp::NumericMatrix& paths, double x0) {
    const R_xlen_t rows = paths.nrow();
    const int n = paths.ncol();
    double* out = paths.begin();
    // R stores matrices by column, so row 0 of column j sits at rows * j; the R_xlen_t operand
    // keeps that product from overflowing int.
    for (int j = 0; j < n; ++j) out[rows * j] = x0;
}

void require_shock_columns(const Rcpp::NumericMatrix& eps, int n, int steps) {
    if (steps > 0) require_columns(eps, n);
}

void check_shocks(const Rcpp::NumericMatrix& eps, int n, int steps) {
    if (steps <= 0) return;
    require_shock_columns(eps, n, steps);
    const int ready = first_missing_row(eps, steps);
    if (ready < steps) refuse_missing_row(ready);
}

}  // namespace meanrev
}  // namespace quorrin
