#include "models/gbm/jump_rows.h"

#include <algorithm>
#include <climits>

#include "host/alloc.h"

namespace quorrin {

namespace {

// Sixteen rows of a column are two cache lines, enough to write whole lines.
constexpr int most_rows_per_tile = 16;
// The buffer stays within about 3% of the result: a tile of 4 rows for
// 121 time points, 16 for 481 or more, and 1 (one step at a time) for fewer
// than 60.
constexpr int steps_per_tile_row = 30;

int tile_of(int n, int steps) {
    if (n <= 0 || steps <= 0) return 1;
    // The buffer's length must fit an int.
    return std::max(1, std::min({most_rows_per_tile, (steps + 1) / steps_per_tile_row,
                                 INT_MAX / n}));
}

}  // namespace

JumpRows::JumpRows(Rcpp::NumericMatrix& S, int n, int steps)
    : prices_(S.begin()), rows_(S.nrow()), n_(n), tile_(tile_of(n, steps)),
      storage_(new_vector(n > 0 && steps > 0 ? tile_ * n : 0, Fill::none)),
      buffer_(storage_.begin()) {}

void JumpRows::flush(int end) {
    const int filled = end - first_;
    if (filled <= 0) return;
    for (R_xlen_t j = 0; j < n_; ++j) {
        double* slots = prices_ + rows_ * j + first_ + 1;
        const double* totals = buffer_ + j;
        for (int k = 0; k < filled; ++k) slots[k] = totals[n_ * k];
    }
    first_ = end;
}

}  // namespace quorrin
