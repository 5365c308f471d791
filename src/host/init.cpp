// Registration of the .Call routines and their entry points. Each entry
// point converts its arguments as separate statements, so their order is
// fixed: first the int and double arguments from the first to the last,
// then the vectors and matrices from the last to the first. That order
// decides which error a caller sees when several arguments are wrong.
#include <R_ext/Rdynload.h>
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/convert.h"
#include "meanrev/meanrev.h"
#include "shocks/shocks.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_matrix;
using quorrin::as_vector;
using quorrin::bridge::run;

extern "C" {

// Without a Draws argument, run opens R's RNG scope before the conversions start. as_int truncates
// doubles toward zero, so a steps of 2.9 reaches the routine as 2, while a character argument
// throws before the routine is called.
SEXP _Quorrin_rnormQVRcpp(SEXP n_arg, SEXP steps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int steps = as_int(steps_arg);
        return quorrin::rnormQVRcpp(n, steps);
    });
}

// eps is converted before theta although theta comes first in the signature. With a character
// theta and a numeric eps that has no dim attribute, the caller therefore sees "Not a matrix." for
// eps; swapping the two statements would change that error.
SEXP _Quorrin_rOUQVRcpp(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP x0_arg,
                        SEXP theta_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double x0 = as_double(x0_arg);
        // An eps that is already double is the caller's own object; an integer one becomes a new
        // double copy, which this object keeps protected until the lambda ends.
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        return quorrin::rOUQVRcpp(n, horizon, delta, x0, theta, eps);
    });
}

SEXP _Quorrin_rOUQVRcppexact(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP x0_arg,
                             SEXP theta_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double x0 = as_double(x0_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        return quorrin::rOUQVRcppexact(n, horizon, delta, x0, theta, eps);
    });
}

SEXP _Quorrin_rCIRQVRcpp(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP x0_arg,
                         SEXP theta_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double x0 = as_double(x0_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        return quorrin::rCIRQVRcpp(n, horizon, delta, x0, theta, eps);
    });
}

SEXP _Quorrin_rCIRQVRcppexact(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP x0_arg,
                              SEXP theta_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double x0 = as_double(x0_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        return quorrin::rCIRQVRcppexact(n, horizon, delta, x0, theta, eps);
    });
}

// The cast to DL_FUNC hides the real signatures from the compiler, and R checks a .Call against
// the count given here, so each count must equal its function's number of parameters. The NULL row
// ends the table.
static const R_CallMethodDef call_routines[] = {
    {"_Quorrin_rnormQVRcpp", (DL_FUNC)&_Quorrin_rnormQVRcpp, 2},
    {"_Quorrin_rOUQVRcpp", (DL_FUNC)&_Quorrin_rOUQVRcpp, 6},
    {"_Quorrin_rOUQVRcppexact", (DL_FUNC)&_Quorrin_rOUQVRcppexact, 6},
    {"_Quorrin_rCIRQVRcpp", (DL_FUNC)&_Quorrin_rCIRQVRcpp, 6},
    {"_Quorrin_rCIRQVRcppexact", (DL_FUNC)&_Quorrin_rCIRQVRcppexact, 6},
    {NULL, NULL, 0}};

// R finds this function by name when it loads the library, so the name must match the library's.
// FALSE limits lookups by name to the routines in the table.
void R_init_Quorrin(DllInfo* dll) {
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
