// Checked access to the routines' vectors and matrices, with the messages
// of Rcpp's own checked forms. Unchecked reads are plain indexing; a routine
// that reads a matrix unchecked first proves the range with these checks.
#ifndef QUORRIN_HOST_ACCESS_H
#define QUORRIN_HOST_ACCESS_H

#include <Rcpp.h>

#include "host/errors.h"

namespace quorrin {

// Element k of a vector: "Index out of bounds: [index=k; extent=length]."
inline double checked_element(const Rcpp::NumericVector& v, R_xlen_t k) {
    const R_xlen_t extent = Rf_xlength(v);
    if (k < 0 || k >= extent) throw_index_error(k, extent);
    return v[k];
}

// A matrix read at columns 0 to n - 1 must have n columns. Too few are
// refused as a column view of the first missing column would be, except
// that index and extent are both the column count: the refusal names what
// the matrix has, since the first missing column is always that index.
inline void require_columns(const Rcpp::NumericMatrix& m, int n) {
    const int columns = m.ncol();
    if (columns < n) throw_column_error(columns, columns);
}

// A step loop over steps 0 .. steps - 1 that takes a row view of `m` at
// each step first fails at step nrow(m) when the matrix is short. This is
// that step, or `steps` when every step's row exists.
inline int first_missing_row(const Rcpp::NumericMatrix& m, int steps) {
    return m.nrow() < steps ? m.nrow() : steps;
}

// The refusal of the first step whose row of a shock or parameter matrix is
// missing: that step equals the short matrix's row count, so index and
// extent are both `step`: "Row index is out of bounds: [index=step; row
// extent=step]."
[[noreturn]] inline void refuse_missing_row(int step) { throw_row_error(step, step); }

}  // namespace quorrin

#endif
