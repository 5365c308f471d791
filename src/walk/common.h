// What the four mean-reverting routines share: their parameters, the start
// row, the checks on the shock matrix and the walk of the deterministic
// schemes through their scenarios.
#ifndef QUORRIN_WALK_COMMON_H
#define QUORRIN_WALK_COMMON_H

#include <Rcpp.h>

#include <cstddef>
#include <type_traits>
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

// Walk of a deterministic scheme, one block of B scenarios at a time
// through all steps. The B dependency chains are independent and
// interleaved, so the CPU overlaps their latencies; each scenario's column
// of the result and of eps is read and written in order. Every element of
// the block's columns is written. The Scheme keeps the contract of
// walk/scheme.h.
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

#if defined(__GNUC__)
// Two scenarios in one register: every operation on a pair is two IEEE
// double operations, each rounded on its own exactly as the scalar one
// (the build fuses nothing), so a pair gives the bits of two scalar lanes.
typedef double pair_t __attribute__((vector_size(16)));

// walk_block<8> with the eight lanes held as four pairs in named locals,
// lane k in the column `spread` * k after lane 0's.
// The named locals matter: with the lanes in an array, the compiler cannot
// prove that the stores into the result leave the lane states alone, and
// it keeps the states and column pointers in memory, reloading them at
// every step; that reload chain, not the arithmetic, set the pace. All
// shocks of a step are read before any value of the step is stored.
template <class Scheme>
inline void walk_block8_pairs(const Scheme& scheme, double x0, int steps, const double* eps,
                              R_xlen_t eps_rows, double* paths, R_xlen_t rows,
                              InterruptPoll& poll, int spread) {
    const R_xlen_t de = eps_rows * spread;
    const R_xlen_t dc = rows * spread;
    const double* const e0 = eps;
    const double* const e1 = e0 + de;
    const double* const e2 = e1 + de;
    const double* const e3 = e2 + de;
    const double* const e4 = e3 + de;
    const double* const e5 = e4 + de;
    const double* const e6 = e5 + de;
    const double* const e7 = e6 + de;
    double* const c0 = paths;
    double* const c1 = c0 + dc;
    double* const c2 = c1 + dc;
    double* const c3 = c2 + dc;
    double* const c4 = c3 + dc;
    double* const c5 = c4 + dc;
    double* const c6 = c5 + dc;
    double* const c7 = c6 + dc;
    c0[0] = x0; c1[0] = x0; c2[0] = x0; c3[0] = x0;
    c4[0] = x0; c5[0] = x0; c6[0] = x0; c7[0] = x0;
    const double start = scheme.start(x0);
    pair_t s01 = {start, start};
    pair_t s23 = s01;
    pair_t s45 = s01;
    pair_t s67 = s01;
    for (int i = 0; i < steps; ++i) {
        const pair_t a01 = {e0[i], e1[i]};
        const pair_t a23 = {e2[i], e3[i]};
        const pair_t a45 = {e4[i], e5[i]};
        const pair_t a67 = {e6[i], e7[i]};
        s01 = scheme.step(s01, a01);
        s23 = scheme.step(s23, a23);
        s45 = scheme.step(s45, a45);
        s67 = scheme.step(s67, a67);
        const pair_t y01 = scheme.value(s01);
        const pair_t y23 = scheme.value(s23);
        const pair_t y45 = scheme.value(s45);
        const pair_t y67 = scheme.value(s67);
        c0[i + 1] = y01[0]; c1[i + 1] = y01[1];
        c2[i + 1] = y23[0]; c3[i + 1] = y23[1];
        c4[i + 1] = y45[0]; c5[i + 1] = y45[1];
        c6[i + 1] = y67[0]; c7[i + 1] = y67[1];
        poll.count(8);
    }
}
#endif

// The first scenarios of a walk in blocks of eight, as pairs of lanes where
// the compiler offers vector types (for schemes whose step also takes a
// pair_t); returns the first scenario left, with fewer than eight after it.
template <class Scheme>
inline int walk_eights(std::true_type, const Scheme& scheme, double x0, int steps,
                       const double* e, R_xlen_t eps_rows, double* out, R_xlen_t rows, int n,
                       InterruptPoll& poll) {
    int j = 0;
#if defined(__GNUC__)
    // The hardware fetches ahead along one stream per 4 KiB page. Lanes in
    // adjacent short columns (121 time points are 968 bytes) share pages, the
    // streams mix and most lines arrive on demand: per element, 121 time
    // points cost twice what 1,201 do. Spreading a block's lanes `spread`
    // columns apart puts each lane in a page of its own; `spread` blocks
    // with staggered starts cover a group of 8 * spread adjacent columns.
    const R_xlen_t shortest = (eps_rows < rows ? eps_rows : rows) * R_xlen_t(sizeof(double));
    // Without steps eps may have no rows at all; only row 0 is written then.
    int spread = (shortest >= 4096 || steps == 0)
                     ? 1
                     : static_cast<int>((4096 + shortest - 1) / shortest);
    if (spread > 64) spread = 64;
    for (; n - j >= 8 * spread; j += 8 * spread) {
        for (int r = 0; r < spread; ++r) {
            walk_block8_pairs(scheme, x0, steps, e + eps_rows * (j + r), eps_rows,
                              out + rows * (j + r), rows, poll, spread);
        }
    }
#endif
    for (; n - j >= 8; j += 8) {
#if defined(__GNUC__)
        walk_block8_pairs(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows,
                          poll, 1);
#else
        walk_block<8>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
#endif
    }
    return j;
}

// Schemes whose step is written for doubles only start with blocks of four.
template <class Scheme>
inline int walk_eights(std::false_type, const Scheme&, double, int, const double*, R_xlen_t,
                       double*, R_xlen_t, int, InterruptPoll&) {
    return 0;
}

// Fills `paths` (time points x n) with the scheme's paths: blocks of eight
// (see walk_eights(); not for a scheme that is not `Wide`, whose step takes
// doubles only), then of four, two and one. The caller has made the checks
// of check_shocks, so the first `steps` rows and the first n columns of eps
// exist and are read unchecked.
template <class Scheme, bool Wide = true>
void walk_paths(const Scheme& scheme, double x0, const Rcpp::NumericMatrix& eps,
                Rcpp::NumericMatrix& paths) {
    const R_xlen_t rows = paths.nrow();
    const int n = paths.ncol();
    const int steps = static_cast<int>(rows) - 1;
    const R_xlen_t eps_rows = eps.nrow();
    const double* e = eps.begin();
    double* out = paths.begin();
    InterruptPoll poll;
    int j = walk_eights(std::integral_constant<bool, Wide>(), scheme, x0, steps, e, eps_rows,
                        out, rows, n, poll);
    for (; n - j >= 4; j += 4) {
        walk_block<4>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
    }
    if (n - j >= 2) {
        walk_block<2>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
        j += 2;
    }
    if (j < n) {
        walk_block<1>(scheme, x0, steps, e + eps_rows * j, eps_rows, out + rows * j, rows, poll);
    }
}

// walk_paths() for a scheme whose step is written for doubles only.
template <class Scheme>
void walk_paths_scalar(const Scheme& scheme, double x0, const Rcpp::NumericMatrix& eps,
                       Rcpp::NumericMatrix& paths) {
    walk_paths<Scheme, false>(scheme, x0, eps, paths);
}

}  // namespace meanrev
}  // namespace quorrin

#endif
