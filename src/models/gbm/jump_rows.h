// Where the jump routines keep each step's jump totals until the walk adds
// them to the diffusion: in S(i + 1, j), the slot that the price of step i
// of scenario j takes later.
#ifndef QUORRIN_MODELS_GBM_JUMP_ROWS_H
#define QUORRIN_MODELS_GBM_JUMP_ROWS_H

#include <Rcpp.h>

namespace quorrin {

// The draws are bound to step order (all scenarios of a step, then the next
// step), so writing each total straight into its slot strides across the
// columns of S, one cache line and often one page per value. The totals of
// up to `tile` consecutive steps are therefore collected in a step-major
// buffer of tile x n values and then written column by column, `tile`
// adjacent rows at a time. The values stored, and so the paths, are the
// same; only the order of the writes changes.
class JumpRows {
public:
    JumpRows(Rcpp::NumericMatrix& S, int n, int steps);

    // The n slots of step i's totals, in scenario order; steps are filled
    // one after the other from step 0. A step may keep its jump counts
    // there until it replaces them by its totals.
    double* step(int i) { return buffer_ + static_cast<R_xlen_t>(i - first_) * n_; }

    // Step i's totals are complete; writes the collected steps to S when
    // the buffer is full.
    void done(int i) {
        if (i + 1 - first_ == tile_) flush(i + 1);
    }

    // Writes the steps collected so far, up to and excluding `end`.
    void flush(int end);

private:
    double* prices_;
    R_xlen_t rows_;
    R_xlen_t n_;
    int tile_;
    int first_ = 0;
    Rcpp::NumericVector storage_;
    double* buffer_;
};

}  // namespace quorrin

#endif
