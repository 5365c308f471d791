// The .Call entry points of the shocks. Each converts its arguments as
// separate statements, in the order the registration fixes: the int and
// double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "shocks/correlated.h"
#include "shocks/shocks.h"
#include "shocks/stream.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_matrix;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;

extern "C" {

// Both arguments become plain ints, so swapping them in the call below would still compile. With n
// = 3 and steps = 2 the result has 2 rows and 3 columns, and draws 0 and 1 fill column 0.
SEXP _Quorrin_rnormQVRcpp(SEXP n_arg, SEXP steps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int steps = as_int(steps_arg);
        return quorrin::rnormQVRcpp(n, steps);
    });
}

SEXP _Quorrin_TAGcorecpp(SEXP x_arg, SEXP lower_arg, SEXP upper_arg, SEXP nx_arg,
                         SEXP nout_arg) {
    return run([&]() -> SEXP {
        const int nx = as_int(nx_arg);
        const int nout = as_int(nout_arg);
        // C++ leaves the evaluation order of call arguments unspecified, so converting inside the
        // call would lose the fixed order.
        const Rcpp::NumericVector upper = as_vector(upper_arg);
        const Rcpp::NumericVector lower = as_vector(lower_arg);
        const Rcpp::NumericVector x = as_vector(x_arg);
        return quorrin::TAGcorecpp(x, lower, upper, nx, nout);
    });
}

SEXP _Quorrin_rnormcorrelated(SEXP n_arg, SEXP steps_arg, SEXP factor_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int steps = as_int(steps_arg);
        // The only matrix, so it simply follows the ints.
        const Rcpp::NumericMatrix factor = as_matrix(factor_arg);
        return quorrin::rnormcorrelated(n, steps, factor);
    });
}

SEXP _Quorrin_streamShocks(SEXP seed_arg, SEXP steps_arg, SEXP threads_arg,
                           SEXP scenarios_arg) {
    // The kernel builds its engines from the seed and the scenario number instead of R's
    // generator, hence own_streams here.
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const int threads = as_int(threads_arg);
        // Column order follows this vector: scenarios 5, 2 put scenario 5 in column 0 and scenario
        // 2 in column 1, each with the draws it would have alone.
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        return quorrin::engine::stream_shocks(seed, steps, threads, scenarios);
    });
}

SEXP _Quorrin_streamCorrelated(SEXP seed_arg, SEXP steps_arg, SEXP threads_arg,
                               SEXP factor_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        // Converted after scenarios although it precedes it in the signature. The kernel requires
        // a square matrix and reads only its lower triangle, stored by column: for 2 x 2, elements
        // 0, 1 and 3. The result is a list with one matrix per row of it.
        const Rcpp::NumericMatrix factor = as_matrix(factor_arg);
        return quorrin::engine::stream_correlated(seed, steps, threads, factor, scenarios);
    });
}

}  // extern "C"

// Each routine defined as declared.
#include "shocks/declare.h"
