// Creation of the matrices and vectors that routines return or work in.
#ifndef QUORRIN_HOST_ALLOC_H
#define QUORRIN_HOST_ALLOC_H

#include <Rcpp.h>

namespace quorrin {

enum class Fill { zeros, none };

// Where a large result's memory lives: huge_if_large advises huge pages for
// a result of huge_page_threshold bytes or more (host/huge_pages.h), which
// speeds up its first write from one thread; small leaves the kernel's
// ordinary pages, which serve a result written by many threads at once
// better (each thread clears only the pages it writes, while they are in
// its cache, instead of 2 MiB at a time).
enum class Pages { huge_if_large, small };

// A rows x cols double matrix carrying only its dim attribute. Sizes R
// cannot hold (a negative dimension, more elements than R can index) throw
// size_error before any memory is requested; when R itself runs out of
// memory its error unwinds the C++ frames first and then resumes in R.
// Fill::none leaves the elements unset for callers that write every one.
Rcpp::NumericMatrix new_matrix(int rows, int cols, Fill fill = Fill::zeros,
                               Pages pages = Pages::huge_if_large);

// A double vector of `length` elements without attributes, checked and
// allocated in the same way.
Rcpp::NumericVector new_vector(int length, Fill fill = Fill::zeros);

}  // namespace quorrin

#endif
