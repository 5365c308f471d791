// The .Call wrapper of a routine of the short rates' parameter list
// (n, horizon, delta, x0, theta, eps), shared by their entry points.
#ifndef QUORRIN_HOST_SHORT_RATE_CALL_H
#define QUORRIN_HOST_SHORT_RATE_CALL_H

#include <Rcpp.h>

#include "host/bridge.h"
#include "host/convert.h"

namespace quorrin {
namespace bridge {

using ShortRateRoutine = Rcpp::NumericMatrix (*)(int, int, double, double, Rcpp::NumericVector,
                                                 Rcpp::NumericMatrix);

template <ShortRateRoutine routine>
SEXP call_mean_reverting(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP x0_arg,
                         SEXP theta_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double x0 = as_double(x0_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        return routine(n, horizon, delta, x0, theta, eps);
    });
}

}  // namespace bridge
}  // namespace quorrin

#endif
