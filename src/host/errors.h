// Exceptions of the library and the standard out-of-bounds messages.
#ifndef QUORRIN_HOST_ERRORS_H
#define QUORRIN_HOST_ERRORS_H

#include <Rcpp.h>
#include <stdexcept>
#include <string>

namespace quorrin {

// A matrix or vector size that R cannot allocate, refused before R is asked
// for memory (R's own refusal would jump over the C++ frames of the call).
class size_error : public std::length_error {
public:
    explicit size_error(const std::string& what) : std::length_error(what) {}
};

// A horizon/delta pair that gives no usable number of time points.
class grid_error : public std::domain_error {
public:
    explicit grid_error(const std::string& what) : std::domain_error(what) {}
};

// A double as R prints it in messages: NaN, Inf and -Inf by name, otherwise
// with up to 15 significant digits.
std::string format_double(double x);

[[noreturn]] inline void throw_index_error(R_xlen_t index, R_xlen_t extent) {
    throw Rcpp::index_out_of_bounds("Index out of bounds: [index=%i; extent=%i].",
                                    static_cast<long long>(index),
                                    static_cast<long long>(extent));
}

[[noreturn]] inline void throw_row_error(int index, int extent) {
    throw Rcpp::index_out_of_bounds("Row index is out of bounds: [index=%i; row extent=%i].",
                                    index, extent);
}

[[noreturn]] inline void throw_column_error(int index, int extent) {
    throw Rcpp::index_out_of_bounds(
        "Column index is out of bounds: [index=%i; column extent=%i].", index, extent);
}

}  // namespace quorrin

#endif
