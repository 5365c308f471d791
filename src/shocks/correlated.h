// Correlated standard normal shocks for several risk factors.
#ifndef QUORRIN_SHOCKS_CORRELATED_H
#define QUORRIN_SHOCKS_CORRELATED_H

#include <Rcpp.h>

namespace quorrin {

// A list of k steps x n matrices, k the order of the lower triangular
// factor L: first k independent shock matrices are drawn one after the
// other, each as rnormQVRcpp(n, steps) draws it, then factor f becomes
// L(f, 0) Z_0 + L(f, 1) Z_1 + ... + L(f, f) Z_f, added from left to right,
// each product and sum rounded on its own (the values of the same sum in
// R). Working from the last factor to the first lets each factor replace
// its own draws, so the call holds its result and nothing else. Entries of
// L above the diagonal are not read.
Rcpp::List rnormcorrelated(int n, int steps, Rcpp::NumericMatrix L);

}  // namespace quorrin

#endif
