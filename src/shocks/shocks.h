// Standard normal shocks and the interval conditional mean.
#ifndef QUORRIN_SHOCKS_SHOCKS_H
#define QUORRIN_SHOCKS_SHOCKS_H

#include <Rcpp.h>

namespace quorrin {

// steps x n matrix of standard normal draws from R's generator, filled
// column by column and, within a column, from row 0 down.
Rcpp::NumericMatrix rnormQVRcpp(int n, int steps);

}  // namespace quorrin

#endif
