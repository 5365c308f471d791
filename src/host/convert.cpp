#include "host/convert.h"

namespace quorrin {

namespace {

bool is_coercible_type(SEXP x) {
    switch (TYPEOF(x)) {
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case RAWSXP:
        return true;
    default:
        return false;
    }
}

// Coerces x to `target`, or returns x itself when it already has that type.
// R's coercion can warn, and a warning turned into an error (options(warn = 2))
// must not jump over C++ frames, so it runs under unwind protection. The result
// is unprotected; callers protect it before allocating again.
SEXP coerce(SEXP x, SEXPTYPE target) {
    if (!is_coercible_type(x)) {
        throw Rcpp::not_compatible("Not compatible with requested type: [type=%s; target=%s].",
                                   Rf_type2char(TYPEOF(x)), Rf_type2char(target));
    }
    if (TYPEOF(x) == static_cast<int>(target)) return x;
    return Rcpp::unwindProtect([&]() -> SEXP { return Rf_coerceVector(x, target); });
}

void check_single_value(SEXP x) {
    const int length = Rf_length(x);
    if (length != 1) {
        throw Rcpp::not_compatible("Expecting a single value: [extent=%i].", length);
    }
}

}  // namespace

int as_int(SEXP x) {
    check_single_value(x);
    return INTEGER(coerce(x, INTSXP))[0];
}

double as_double(SEXP x) {
    check_single_value(x);
    return REAL(coerce(x, REALSXP))[0];
}

Rcpp::NumericVector as_vector(SEXP x) {
    SEXP values = coerce(x, REALSXP);
    Rcpp::Shield<SEXP> guard(values);
    return Rcpp::NumericVector(values);
}

Rcpp::NumericMatrix as_matrix(SEXP x) {
    Rcpp::NumericVector values = as_vector(x);
    if (!Rf_isMatrix(values)) throw Rcpp::not_a_matrix();
    return Rcpp::NumericMatrix(values);
}

}  // namespace quorrin
