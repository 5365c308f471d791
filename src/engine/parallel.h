// The scenario loop of the fused kernels: scenarios spread over threads in
// slices, with the main thread alone asking R for interrupts between slices.
#ifndef QUORRIN_ENGINE_PARALLEL_H
#define QUORRIN_ENGINE_PARALLEL_H

#include <Rcpp.h>

#include <algorithm>

#include "host/alloc.h"
#include "host/interrupt.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace quorrin {
namespace engine {

// The number of threads a call may use: `requested`, at most 1024, or 1
// when the build has no OpenMP.
inline int usable_threads(int requested) {
#ifdef _OPENMP
    return requested < 1 ? 1 : (requested > 1024 ? 1024 : requested);
#else
    (void)requested;
    return 1;
#endif
}

// A result of rows x cols for `threads` threads to write once, its elements
// left unset. Huge pages help a single writer, but several writers at once
// are bound by memory traffic, which 2 MiB pages cleared ahead of the
// writes raise (measured on the benchmark machine: 1,000,000 x 121 on 15
// threads, 1.1 s against 0.71 s), so those get ordinary pages.
inline Rcpp::NumericMatrix new_result(int rows, int cols, int threads) {
    return new_matrix(rows, cols, Fill::none,
                      usable_threads(threads) > 1 ? Pages::small : Pages::huge_if_large);
}

// The index of the calling thread among those of for_each_scenario(), from
// 0 to usable_threads() - 1.
inline int thread_index() {
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}

// Calls run(first, end) for consecutive runs of scenarios [first, end)
// covering 0 .. count - 1, each call writing only the columns of its own
// scenarios and touching no R object. `work` is the cost of one scenario in
// element updates (its column's length for the simulators). The runs are
// processed in slices of about 2^21 updates per thread, spread over
// `threads` threads; between slices the main thread polls for an
// interrupt, which unwinds from there once every thread of the slice has
// finished. A run holds neighbouring scenarios whose columns span at most
// about 2 MiB, so the threads first touch different pages of a fresh result
// instead of waiting on the same one, and every thread gets several runs.
// Which thread runs a scenario decides nothing: every scenario draws from
// its own stream.
template <class Run>
void for_each_run(R_xlen_t count, R_xlen_t work, int threads, const Run& run) {
    const int used = usable_threads(threads);
    const R_xlen_t cost = std::max<R_xlen_t>(work, 1);
    const R_xlen_t shared = (count + 4 * R_xlen_t(used) - 1) / (4 * R_xlen_t(used));
    const R_xlen_t length =
        std::max<R_xlen_t>(1, std::min<R_xlen_t>((R_xlen_t(1) << 18) / cost, shared));
    const R_xlen_t per_slice =
        std::max<R_xlen_t>(R_xlen_t(used) * length, (R_xlen_t(used) << 21) / cost);
    InterruptPoll poll(1);
    for (R_xlen_t first = 0; first < count; first += per_slice) {
        const R_xlen_t last = std::min(count, first + per_slice);
#ifdef _OPENMP
#pragma omp parallel for num_threads(used) schedule(dynamic, 1) if (used > 1)
#endif
        for (R_xlen_t r = first; r < last; r += length) run(r, std::min(last, r + length));
        poll.count(1);
    }
}

// for_each_run() calling column(k) for every scenario k of each run.
template <class Column>
void for_each_scenario(R_xlen_t count, R_xlen_t work, int threads, const Column& column) {
    for_each_run(count, work, threads, [&](R_xlen_t first, R_xlen_t end) {
        for (R_xlen_t k = first; k < end; ++k) column(k);
    });
}

}  // namespace engine
}  // namespace quorrin

#endif
