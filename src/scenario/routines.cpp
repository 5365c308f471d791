// The .Call entry points of the fused kernel of a scenario model. Each converts its arguments as
// separate statements, in the order the registration fixes: the int and
// double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "scenario/scenario.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_matrix;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;

extern "C" {

SEXP _Quorrin_streamScenario(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP threads_arg,
                             SEXP domestic_arg, SEXP antithetic_arg, SEXP factor_arg,
                             SEXP factors_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int threads = as_int(threads_arg);
        const int domestic = as_int(domestic_arg);
        const int antithetic = as_int(antithetic_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector factors = as_vector(factors_arg);
        const Rcpp::NumericMatrix factor = as_matrix(factor_arg);
        return quorrin::scenario::stream_scenario(seed, steps, delta, threads, domestic,
                                                  antithetic, factor, factors, scenarios);
    });
}

SEXP _Quorrin_allFinite(SEXP x_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        // The values read only: a writable pointer (REAL(), as as_vector()
        // asks) into R's wrapper of values shared elsewhere copies them.
        if (TYPEOF(x_arg) == REALSXP) {
            const double* values = nullptr;
            Rcpp::unwindProtect([&]() -> SEXP {
                values = REAL_RO(x_arg);
                return R_NilValue;
            });
            return Rcpp::wrap(quorrin::scenario::all_finite(values, Rf_xlength(x_arg)));
        }
        const Rcpp::NumericVector x = as_vector(x_arg);
        return Rcpp::wrap(quorrin::scenario::all_finite(x.begin(), Rf_xlength(x)));
    });
}

}  // extern "C"

// Each routine defined as declared.
#include "scenario/declare.h"
