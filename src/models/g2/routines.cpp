// The .Call entry points of G2++. Each converts its arguments as
// separate statements, in the order the registration fixes: the int and
// double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "models/g2/routines.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;

extern "C" {

SEXP _Quorrin_streamG2(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP output_arg,
                       SEXP threads_arg, SEXP params_arg, SEXP start_arg, SEXP phi_arg,
                       SEXP deflator_arg, SEXP scenarios_arg) {
    // The conversions sit inside the lambda, so they too run under run() and not before it. The
    // explicit SEXP return type has the kernel's matrix converted there as well.
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int output = as_int(output_arg);
        const int threads = as_int(threads_arg);
        // Separate statements fix the order, which C++ leaves unspecified among the arguments of
        // one call. The vectors go backwards, scenarios first and params last, and the named
        // locals put them back in the kernel's order.
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector deflator = as_vector(deflator_arg);
        const Rcpp::NumericVector phi = as_vector(phi_arg);
        const Rcpp::NumericVector start = as_vector(start_arg);
        const Rcpp::NumericVector params = as_vector(params_arg);
        return quorrin::g2::stream_g2(seed, steps, delta, output, threads, params, start, phi,
                                      deflator, scenarios);
    });
}

// Works as _Quorrin_streamG2 does, but takes two flags in place of the output number and returns a
// list of matrices.
SEXP _Quorrin_streamG2Outputs(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP factors_arg,
                              SEXP deflated_arg, SEXP threads_arg, SEXP params_arg,
                              SEXP start_arg, SEXP phi_arg, SEXP deflator_arg,
                              SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        // Both flags travel as int and reach the kernel unchecked by this function.
        const int factors = as_int(factors_arg);
        const int deflated = as_int(deflated_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector deflator = as_vector(deflator_arg);
        const Rcpp::NumericVector phi = as_vector(phi_arg);
        const Rcpp::NumericVector start = as_vector(start_arg);
        const Rcpp::NumericVector params = as_vector(params_arg);
        return quorrin::g2::stream_g2_outputs(seed, steps, delta, factors, deflated, threads,
                                              params, start, phi, deflator, scenarios);
    });
}

}  // extern "C"

// Each routine defined as declared.
#include "models/g2/declare.h"
