// Conversion of .Call arguments into the routines' parameter types.
#ifndef QUORRIN_HOST_CONVERT_H
#define QUORRIN_HOST_CONVERT_H

#include <Rcpp.h>

namespace quorrin {

// A single value: the argument must have length 1 ("Expecting a single
// value"); integer (for an int) or double (for a double) is used as it is,
// logical, integer, double, complex and raw are coerced by R's rules
// (truncation toward zero, NA for what does not fit), anything else is
// "Not compatible with requested type".
int as_int(SEXP x);
double as_double(SEXP x);

// A double vector is the caller's own object, read in place; logical,
// integer, complex and raw vectors are coerced to a new double vector.
Rcpp::NumericVector as_vector(SEXP x);

// As as_vector, then the object must carry a two-element integer dim
// ("Not a matrix."); its row count is read now and kept with the matrix.
Rcpp::NumericMatrix as_matrix(SEXP x);

}  // namespace quorrin

#endif
