// The .Call entry points of Cox-Ingersoll-Ross. Each converts its arguments as
// separate statements, in the order the registration fixes: the int and
// double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "host/short_rate_call.h"
#include "models/cir/routines.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;
using quorrin::bridge::call_mean_reverting;

extern "C" {

SEXP _Quorrin_rCIRQVRcpp(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta, SEXP eps) {
    return call_mean_reverting<quorrin::rCIRQVRcpp>(n, horizon, delta, x0, theta, eps);
}

SEXP _Quorrin_rCIRQVRcppexact(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta,
                              SEXP eps) {
    return call_mean_reverting<quorrin::rCIRQVRcppexact>(n, horizon, delta, x0, theta, eps);
}

SEXP _Quorrin_rCIRtruncatedeuler(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta,
                                 SEXP eps) {
    return call_mean_reverting<quorrin::rCIRtruncatedeuler>(n, horizon, delta, x0, theta, eps);
}

SEXP _Quorrin_rCIRqe(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta, SEXP eps) {
    return call_mean_reverting<quorrin::rCIRqe>(n, horizon, delta, x0, theta, eps);
}

SEXP _Quorrin_streamCIR(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP method_arg,
                        SEXP threads_arg, SEXP x0_arg, SEXP params_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int method = as_int(method_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector params = as_vector(params_arg);
        const Rcpp::NumericVector x0 = as_vector(x0_arg);
        return quorrin::engine::stream_cir(seed, steps, delta, method, threads, x0, params,
                                           scenarios);
    });
}

}  // extern "C"

// Each routine defined as declared.
#include "models/cir/declare.h"
