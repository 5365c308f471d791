// Black-Karasinski paths, r = exp(x) with x = log r the Ornstein-Uhlenbeck
// process dx = (theta[0] - theta[1] x) dt + theta[2] dW, by the exact law
// of x (method 0) or its Euler scheme (method 1). Row t of a result is time
// t * delta, column j scenario j; row 0 holds r0.
#ifndef QUORRIN_MODELS_BK_BK_H
#define QUORRIN_MODELS_BK_BK_H

#include <Rcpp.h>

namespace quorrin {
namespace bk {

// On R's generators: eps(t, j) is the standard normal shock of scenario j's
// step from t to t + 1 (nothing else is drawn).
Rcpp::NumericMatrix r_paths(int n, int horizon, double delta, double r0, int method,
                            Rcpp::NumericVector theta, Rcpp::NumericMatrix eps);

// Under per-scenario streams: each step draws its shock from the
// scenario's stream, as streamOU does; r0 one value, or one per scenario
// of the full set.
Rcpp::NumericMatrix stream_paths(double seed, int steps, double delta, int method, int threads,
                                 Rcpp::NumericVector r0, Rcpp::NumericVector theta,
                                 Rcpp::NumericVector scenarios);

// The refusals both share: a method code other than 0 or 1, a start rate
// that is not a positive finite number.
void check_method(int method);
void check_start(double r0);

}  // namespace bk
}  // namespace quorrin

#endif
