// The .Call entry points of the Black-Karasinski routines. Each converts
// its arguments as separate statements in the documented order: the int
// and double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "models/bk/bk.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_matrix;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;

extern "C" {

SEXP _Quorrin_rBK(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP r0_arg, SEXP method_arg,
                  SEXP theta_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double r0 = as_double(r0_arg);
        const int method = as_int(method_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        return quorrin::bk::r_paths(n, horizon, delta, r0, method, theta, eps);
    });
}

SEXP _Quorrin_streamBK(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP method_arg,
                       SEXP threads_arg, SEXP r0_arg, SEXP theta_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int method = as_int(method_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        const Rcpp::NumericVector r0 = as_vector(r0_arg);
        return quorrin::bk::stream_paths(seed, steps, delta, method, threads, r0, theta,
                                         scenarios);
    });
}

}  // extern "C"

// Each routine defined as declared.
#include "models/bk/declare.h"
