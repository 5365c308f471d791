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
// The result is unprotected; callers protect it before allocating again.
//
// Every step that asks R for an argument's values runs under unwind
// protection, since R can raise an error there while C++ objects of the
// call are alive: its coercion can warn (an error under options(warn = 2)),
// and an ALTREP vector (a compact sequence such as 1:2^31, a memory-mapped
// vector) produces its values on demand, which can fail, for instance when
// R cannot allocate them. The error then unwinds as an exception instead of
// jumping over the call's destructors.
SEXP coerce(SEXP x, SEXPTYPE target) {
    if (!is_coercible_type(x)) {
        throw Rcpp::not_compatible("Not compatible with requested type: [type=%s; target=%s].",
                                   Rf_type2char(TYPEOF(x)), Rf_type2char(target));
    }
    if (TYPEOF(x) == static_cast<int>(target)) return x;
    return Rcpp::unwindProtect([&]() -> SEXP { return Rf_coerceVector(x, target); });
}

// The length as a full R_xlen_t: Rf_length raises an R error for a long
// vector, and a long vector is as much "not a single value" as any other.
void check_single_value(SEXP x) {
    const R_xlen_t length = Rf_xlength(x);
    if (length != 1) {
        throw Rcpp::not_compatible("Expecting a single value: [extent=%i].",
                                   static_cast<long long>(length));
    }
}

// Element 0 of a single value, coerced to `target` unless it has that type.
template <typename T>
T single_value(SEXP x, SEXPTYPE target, T (*element)(SEXP, R_xlen_t)) {
    check_single_value(x);
    SEXP values = coerce(x, target);
    Rcpp::Shield<SEXP> guard(values);
    T value{};
    Rcpp::unwindProtect([&]() -> SEXP {
        value = element(values, 0);
        return R_NilValue;
    });
    return value;
}

}  // namespace

int as_int(SEXP x) { return single_value<int>(x, INTSXP, &INTEGER_ELT); }

double as_double(SEXP x) { return single_value<double>(x, REALSXP, &REAL_ELT); }

Rcpp::NumericVector as_vector(SEXP x) {
    SEXP values = coerce(x, REALSXP);
    Rcpp::Shield<SEXP> guard(values);
    // The routines read the values through a plain pointer; asking for it
    // now makes an ALTREP vector produce them here, under protection.
    Rcpp::unwindProtect([&]() -> SEXP {
        REAL(values);
        return R_NilValue;
    });
    return Rcpp::NumericVector(values);
}

Rcpp::NumericMatrix as_matrix(SEXP x) {
    Rcpp::NumericVector values = as_vector(x);
    if (!Rf_isMatrix(values)) throw Rcpp::not_a_matrix();
    return Rcpp::NumericMatrix(values);
}

}  // namespace quorrin
