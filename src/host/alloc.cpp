#include "host/alloc.h"

#include <cstring>

#include "host/errors.h"
#include "host/huge_pages.h"

namespace quorrin {

namespace {

// Runs an R allocation under R's unwind protection: an R error raised while
// it runs becomes an Rcpp::LongjumpException, so the C++ frames of the call
// are destroyed before the bridge lets R carry on with that error.
SEXP allocate_protected(R_xlen_t length, int rows, int cols, bool with_dim, Pages pages) {
    return Rcpp::unwindProtect([&]() -> SEXP {
        SEXP values = PROTECT(Rf_allocVector(REALSXP, length));
        if (pages == Pages::huge_if_large) {
            advise_huge_pages(REAL(values), static_cast<size_t>(length) * sizeof(double));
        }
        if (with_dim) {
            SEXP dim = PROTECT(Rf_allocVector(INTSXP, 2));
            INTEGER(dim)[0] = rows;
            INTEGER(dim)[1] = cols;
            Rf_setAttrib(values, R_DimSymbol, dim);
            UNPROTECT(1);
        }
        UNPROTECT(1);
        return values;
    });
}

void fill_zeros(SEXP values, R_xlen_t length, Fill fill) {
    if (fill == Fill::zeros && length > 0) {
        std::memset(REAL(values), 0, static_cast<size_t>(length) * sizeof(double));
    }
}

}  // namespace

Rcpp::NumericMatrix new_matrix(int rows, int cols, Fill fill, Pages pages) {
    if (rows < 0 || cols < 0) {
        throw size_error(tfm::format(
            "Cannot create a matrix of %i rows and %i columns: the number of %s must not be negative.",
            rows, cols, rows < 0 ? "rows" : "columns"));
    }
    const long long elements = static_cast<long long>(rows) * cols;
    if (elements > static_cast<long long>(R_XLEN_T_MAX)) {
        throw size_error(tfm::format(
            "Cannot create a matrix of %i rows and %i columns: its %lld elements are more than "
            "R can index (%lld).",
            rows, cols, elements, static_cast<long long>(R_XLEN_T_MAX)));
    }
    SEXP values = allocate_protected(static_cast<R_xlen_t>(elements), rows, cols, true, pages);
    // Nothing allocates between the return above and this protection.
    Rcpp::Shield<SEXP> guard(values);
    fill_zeros(values, static_cast<R_xlen_t>(elements), fill);
    return Rcpp::NumericMatrix(values);
}

Rcpp::NumericVector new_vector(int length, Fill fill) {
    if (length < 0) {
        throw size_error(tfm::format(
            "Cannot create a vector of %i elements: the length must not be negative.", length));
    }
    SEXP values = allocate_protected(length, 0, 0, false, Pages::huge_if_large);
    Rcpp::Shield<SEXP> guard(values);
    fill_zeros(values, length, fill);
    return Rcpp::NumericVector(values);
}

}  // namespace quorrin
