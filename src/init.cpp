// Registration of the .Call routines and their entry points. Each entry
// point converts its arguments as separate statements, so their order is
// fixed: first the int and double arguments from the first to the last,
// then the vectors and matrices from the last to the first. That order
// decides which error a caller sees when several arguments are wrong.
#include <R_ext/Rdynload.h>
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/convert.h"
#include "shocks/shocks.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_matrix;
using quorrin::as_vector;
using quorrin::bridge::run;

extern "C" {

SEXP _Quorrin_rnormQVRcpp(SEXP n_arg, SEXP steps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int steps = as_int(steps_arg);
        return quorrin::rnormQVRcpp(n, steps);
    });
}

static const R_CallMethodDef call_routines[] = {
    {"_Quorrin_rnormQVRcpp", (DL_FUNC)&_Quorrin_rnormQVRcpp, 2},
    {NULL, NULL, 0}};

void R_init_Quorrin(DllInfo* dll) {
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
