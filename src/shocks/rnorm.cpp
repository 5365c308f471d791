#include "host/alloc.h"
#include "host/interrupt.h"
#include "host/rng.h"
#include "shocks/shocks.h"

namespace quorrin {

Rcpp::NumericMatrix rnormQVRcpp(int n, int steps) {
    // Every element is drawn below, so the matrix need not be zeroed first.
    Rcpp::NumericMatrix shocks = new_matrix(steps, n, Fill::none);
    RngScope scope;
    // Drawing straight into the result gives the draws of a per-column
    // temporary vector, in the same order, without the copy. Element (r, c)
    // is draw number c * steps + r, its own column-major position.
    double* out = shocks.begin();
    const R_xlen_t count = static_cast<R_xlen_t>(steps) * n;
    const R_xlen_t block = 65536;
    InterruptPoll poll;
    for (R_xlen_t start = 0; start < count; start += block) {
        const R_xlen_t end = count - start < block ? count : start + block;
        for (R_xlen_t k = start; k < end; ++k) {
            // Adding 0.0 turns a drawn -0 into +0 and changes nothing else.
            out[k] = 0.0 + draw_normal();
        }
        poll.count(end - start);
    }
    return shocks;
}

}  // namespace quorrin
