/*
 * Enters the scope through a plain callback, the form Rcpp's unwind protection takes.
 */
#include "host/rng.h"

namespace quorrin {

namespace {
SEXP enter_scope(void*) {
    Rcpp::internal::enterRNGScope();
    return R_NilValue;
}
}  // namespace

RngScope::RngScope() { Rcpp::unwindProtect(&enter_scope, nullptr); }

}  // namespace quorrin
