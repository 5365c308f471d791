// Standard normal shocks and the interval conditional mean.
#ifndef QUORRIN_SHOCKS_SHOCKS_H
#define QUORRIN_SHOCKS_SHOCKS_H

#include <Rcpp.h>

namespace quorrin {

// steps x n matrix of standard normal draws from R's generator, filled
// column by column and, within a column, from row 0 down.
Rcpp::NumericMatrix rnormQVRcpp(int n, int steps);

// For each interval i < nout, [lower[i], upper[i]), the mean of those of the
// values x[0] .. x[nx - 1] that fall into it, added in increasing order;
// NaN for an interval without values. Draws nothing.
Rcpp::NumericVector TAGcorecpp(Rcpp::NumericVector x, Rcpp::NumericVector lower,
                               Rcpp::NumericVector upper, int nx, int nout);

}  // namespace quorrin

#endif
