// What the four mean-reverting routines share: their parameters, the start
// row, the checks on the shock matrix and the walk of the deterministic
// schemes through their scenarios.
#ifndef QUORRIN_MEANREV_COMMON_H
#define QUORRIN_MEANREV_COMMON_H

#include <Rcpp.h>

#include <cstddef>
#include <utility>

#include "host/interrupt.h"

namespace quorrin {
namespace meanrev {

// theta[0] (constant part of the drift), theta[1] (speed of mean reversion)
// and theta[2] (volatility); further elements are ignored.
struct Theta {
    double t0;
    double t1;
    double t2;
};

// Reads theta[0], theta[1], theta[2] in this order with checked access, so a
// short theta names its first missing index. Every routine reads theta
// before it creates anything.
Theta read_theta(const Rcpp::NumericVector& theta);

// The Ornstein-Uhlenbeck update forms, chosen once per call by plain
// equality with zero (-0 is zero, NaN is not); theta[1] decides only when
// theta[0] is zero. The forms are the same step written three ways and
// round differently, so each call must keep the one chosen here.
enum class Form { general, no_drift, pure_diffusion };
Form choose_form(const Theta& theta);

// Row 0 of a path matrix: x0 in every column. time_points() refuses a grid
// without time points, so row 0 always exists.
void fill_start_row(Rcpp::NumericMatrix& paths, double x0);

// eps must have a column for every scenario once some step reads it. A
// short eps is refused before the first step, with index and extent both
// its column count; a call without steps (a single time point) or without
// scenarios reads no column and is not refused.
void require_shock_columns(const Rcpp::NumericMatrix& eps, int n, int steps);

// The checks a step loop over steps 0 .. steps - 1 makes on eps when it
// takes row i of eps at each step, made at once: the column check above,
// then the row check of the first step whose row is missing (index and
// extent both nrow(eps)). The row check applies with n = 0 as well. Only
// for schemes that draw nothing, where failing before the first step or at
// step nrow(eps) leaves the same trace. Callers read theta and create the
// result first, so a short theta is reported before a bad grid, and both
// before a bad eps.
void check_shocks(const Rcpp::NumericMatrix& eps, int n, int steps);

// Calls lane(0), lane(1), ..., lane(B - 1) in this order, written out so
// that the compiler keeps each lane's state in a register of its own.
template <class Lane, std::size_t... b>
inline void each_lane(Lane&& lane, std::index_sequence<b...>) {
    const int in_order[] = {(lane(b), 0)...};
    (void)in_order;
}

// The step of both Ornstein-Uhlenbeck schemes when theta[0] and theta[1]
// are zero: Brownian motion scaled by s = theta[2] sqrt(delta).
struct PureDiffusion {
    double s;
    double start(double x0) const { return x0; }
    double step(double x, double e) const { return x + e * s; }
    double value(double x) const { return x; }
};

// Walk of a deterministic scheme, one block of B scenarios at a time
// through all steps. The B dependency chains are independent and
// interleaved, so the CPU overlaps their latencies; each scenario's column
// of the result and of eps is read and written in order. Every element of
// the block's columns is written. A Scheme provides
//   double start(double x0)          the state at time 0,
//   double step(double state, double e)  the state one step later,
//   double value(double state)       the path value of a state,
// and the start row itself always holds x0.
template <int B, class Scheme>
inline void walk_block(const Scheme& scheme, double x0, int steps, const double* eps,
                       R_xlen_t eps_rows, double* paths, R_xlen_t rows, InterruptPoll& poll) {
    static_assert(B > 0, "a block holds at least one scenario");
    const double* shock[B];
    double* column[B];
    double state[B];
    const double start = scheme.start(x0);
    for (int b = 0; b < B; ++b) {
        shock[b] = eps + eps_rows * b;
        column[b] = paths + rows * b;
        column[b][0] = x0;
        state[b] = start;
    }
    for (int i = 0; i < steps; ++i) {
        each_lane(
            [&](std::size_t b) {
                state[b] = scheme.step(state[b], shock[b][i]);
                column[b][i + 1] = scheme.value(state[b]);
            },
            std::make_index_sequence<B>());
        poll.count(B);
    }
}

// Fills `paths` (time points x n) with the scheme's paths. The caller has
// made the checks of check_shocks, so the first `steps` rows and the first n
// columns of eps exist and are read unchecked.
template <class Scheme>
void walk_paths(const Scheme& scheme, double x0, const Rcpp::NumericMatrix& eps,
                Rcpp::NumericMatrix& paths) {
    const R_xlen_t rows = paths.nrow();
    const int n = paths.ncol();
    const int steps = static_cast<int>(rows) - 1;
    const R_xlen_t eps_rows = eps.nrow();
    const double* e = eps.begin();
    double* out = paths.begin();
    InterruptPoll poll;
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        walk_block<8>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
    }
    if (j + 4 <= n) {
        walk_block<4>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
        j += 4;
    }
    if (j + 2 <= n) {
        walk_block<2>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
        j += 2;
    }
    if (j < n) {
        walk_block<1>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
    }
}

}  // namespace meanrev
}  // namespace quorrin

#endif
