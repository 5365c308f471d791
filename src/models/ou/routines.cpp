// The .Call entry points of Ornstein-Uhlenbeck. Each converts its arguments as
// separate statements, in the order the registration fixes: the int and
// double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "host/short_rate_call.h"
#include "models/ou/routines.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;
using quorrin::bridge::call_mean_reverting;

extern "C" {

// The routine is a template argument, so this entry only hands on the six raw SEXPs; their
// conversion happens under call_mean_reverting.
SEXP _Quorrin_rOUQVRcpp(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta, SEXP eps) {
    return call_mean_reverting<quorrin::rOUQVRcpp>(n, horizon, delta, x0, theta, eps);
}

SEXP _Quorrin_rOUQVRcppexact(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta, SEXP eps) {
    return call_mean_reverting<quorrin::rOUQVRcppexact>(n, horizon, delta, x0, theta, eps);
}

SEXP _Quorrin_streamOU(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP method_arg,
                       SEXP threads_arg, SEXP x0_arg, SEXP theta_arg, SEXP scenarios_arg) {
    // The conversions sit inside the lambda, so whatever they throw arises under run and not
    // before it.
    return run<Draws::own_streams>([&]() -> SEXP {
        // The seed travels as a double because an R integer has only 32 bits; ou_paths turns it
        // into the 64-bit stream seed.
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int method = as_int(method_arg);
        const int threads = as_int(threads_arg);
        // Separate statements fix the order, which C++ leaves open for the arguments of one call.
        // With both scenarios and theta unusable, the conversion of scenarios is the one that
        // fails.
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        const Rcpp::NumericVector x0 = as_vector(x0_arg);
        // The call follows the parameter order, not the conversion order. x0, theta and scenarios
        // share one type, so a swap would still compile.
        return quorrin::engine::stream_ou(seed, steps, delta, method, threads, x0, theta,
                                          scenarios);
    });
}

SEXP _Quorrin_streamOUShifted(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP method_arg,
                              SEXP threads_arg, SEXP x0_arg, SEXP theta_arg, SEXP shift_arg,
                              SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int method = as_int(method_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        // shift stands between theta and scenarios in the signature, so converting from last to
        // first puts it second here.
        const Rcpp::NumericVector shift = as_vector(shift_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        const Rcpp::NumericVector x0 = as_vector(x0_arg);
        return quorrin::engine::stream_ou_shifted(seed, steps, delta, method, threads, x0, theta,
                                                  shift, scenarios);
    });
}

}  // extern "C"

// Each routine defined as declared.
#include "models/ou/declare.h"
