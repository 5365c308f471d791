// The scenario loop of the fused kernels: scenarios spread over a team of
// threads in slices, with the main thread alone asking R for interrupts
// between slices.
#ifndef QUORRIN_WALK_PARALLEL_H
#define QUORRIN_WALK_PARALLEL_H

#include <Rcpp.h>

#include <algorithm>
#include <atomic>

#include "host/alloc.h"
#include "host/interrupt.h"
#include "walk/team.h"

namespace quorrin {
namespace engine {

// The most threads a call starts, whatever `threads` asks for.
constexpr int max_threads = 1024;

// The element updates a thread is given at least: starting and joining one
// took about 75 us on the benchmark machine, the time of some 13,000 updates
// of a one-factor rate, so a smaller call runs on fewer threads.
constexpr R_xlen_t updates_per_thread = R_xlen_t(1) << 16;

// The threads a call of `count` scenarios of `work` element updates each
// starts when `threads` are asked for: at most max_threads, one per
// scenario and one per updates_per_thread updates, and at least 1.
inline int planned_threads(int threads, R_xlen_t count, R_xlen_t work) {
    R_xlen_t most = std::min<R_xlen_t>(std::max(threads, 1), max_threads);
    most = std::min(most, count);
    const R_xlen_t cost = std::max<R_xlen_t>(work, 1);
    if (cost < updates_per_thread) {
        most = std::min(most, count / ((updates_per_thread + cost - 1) / cost));
    }
    return static_cast<int>(std::max<R_xlen_t>(most, 1));
}

// A result of rows x cols, one column per scenario, for the threads of a
// call to write once, its elements left unset, on huge pages when large
// (host/huge_pages.h) however many threads write it. A measured choice, and
// one that depends on the machine: on an earlier benchmark machine several
// writers at once were bound by memory traffic, which 2 MiB pages cleared
// ahead of the writes raised (1,000,000 x 121 on 15 threads, 1.1 s against
// 0.71 s on ordinary pages); on the present one (Zen 5, 15 threads) huge
// pages are the faster or equal for every kernel (121 x 100,000: an asset
// 0.83x, an exact Gaussian rate 0.90x, double-exponential jumps 0.91x; 1,000,000 x 121
// of those 0.86x; bench/RESULTS.md).
inline Rcpp::NumericMatrix new_result(int rows, int cols) {
    return new_matrix(rows, cols, Fill::none, Pages::huge_if_large);
}

// Calls run(first, end, member) for consecutive runs of scenarios
// [first, end) covering 0 .. count - 1, each call writing only the columns
// of its own scenarios and touching no R object; `member` numbers the
// calling thread among those of the call, from 0 to planned_threads() - 1.
// `work` is the cost of one scenario in element updates (its column's
// length for the simulators). The runs are processed in slices of about
// 2^21 updates per thread, spread over the threads that could start of
// planned_threads() (R is warned when fewer could); between slices the
// main thread polls for an interrupt, which unwinds from there once every
// thread of the slice has finished. A run holds neighbouring scenarios
// whose columns span at most about 2 MiB, so the threads first touch
// different pages of a fresh result instead of waiting on the same one,
// and every thread gets several runs. Which thread runs a scenario decides
// nothing: every scenario draws from its own stream. A kernel whose
// scenario writes columns of `column_rows` rows in several results, fewer
// than its `work`, gives them so that its runs span 2 MiB of each.
template <class Run>
void for_each_run(R_xlen_t count, R_xlen_t work, int threads, const Run& run,
                  R_xlen_t column_rows = 0) {
    if (count <= 0) return;
    Team team(planned_threads(threads, count, work));
    warn_threads_reduced(team);
    const R_xlen_t used = team.size();
    const R_xlen_t cost = std::max<R_xlen_t>(work, 1);
    const R_xlen_t span = column_rows > 0 ? column_rows : cost;
    const R_xlen_t shared = (count + 4 * used - 1) / (4 * used);
    const R_xlen_t length =
        std::max<R_xlen_t>(1, std::min<R_xlen_t>((R_xlen_t(1) << 18) / span, shared));
    const R_xlen_t per_slice = std::max<R_xlen_t>(used * length, (used << 21) / cost);
    InterruptPoll poll(1);
    for (R_xlen_t first = 0; first < count; first += per_slice) {
        const R_xlen_t last = std::min(count, first + per_slice);
        std::atomic<R_xlen_t> next(first);
        team.run([&](int member) {
            for (;;) {
                const R_xlen_t r = next.fetch_add(length, std::memory_order_relaxed);
                if (r >= last) break;
                run(r, std::min(last, r + length), member);
            }
        });
        poll.count(1);
    }
}

// for_each_run() calling column(k) for every scenario k of each run.
template <class Column>
void for_each_scenario(R_xlen_t count, R_xlen_t work, int threads, const Column& column) {
    for_each_run(count, work, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        for (R_xlen_t k = first; k < end; ++k) column(k);
    });
}

}  // namespace engine
}  // namespace quorrin

#endif
