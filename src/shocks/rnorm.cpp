#include "host/alloc.h"
#include "host/rng.h"
#include "shocks/normal_fill.h"
#include "shocks/shocks.h"

namespace quorrin {

Rcpp::NumericMatrix rnormQVRcpp(int n, int steps) {
    // Every element is drawn below, so the matrix need not be zeroed first.
    Rcpp::NumericMatrix shocks = new_matrix(steps, n, Fill::none);
    RngScope scope;
    // Drawing straight into the result gives the draws of a per-column
    // temporary vector, in the same order, without the copy. Element (r, c)
    // is draw number c * steps + r, its own column-major position.
    fill_standard_normals(shocks.begin(), static_cast<R_xlen_t>(steps) * n);
    return shocks;
}

}  // namespace quorrin
