// The scenario loop of the fused kernels: scenarios spread over threads in
// slices, with the main thread alone asking R for interrupts between slices.
#ifndef QUORRIN_ENGINE_PARALLEL_H
#define QUORRIN_ENGINE_PARALLEL_H

#include <Rcpp.h>

#include <algorithm>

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

// The index of the calling thread among those of for_each_scenario(), from
// 0 to usable_threads() - 1.
inline int thread_index() {
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}

// Calls column(k) for k = 0 .. count - 1, each writing only its own column
// of the result and touching no R object. `work` is the cost of one
// scenario in element updates. The calls run in slices of scenarios of
// about 2^22 updates (and at least one per thread), spread over `threads`
// threads; between slices the main thread polls for an interrupt, which
// unwinds from there once every thread of the slice has finished. Which
// thread runs a scenario decides nothing: every scenario draws from its own
// stream.
template <class Column>
void for_each_scenario(R_xlen_t count, R_xlen_t work, int threads, const Column& column) {
    const int used = usable_threads(threads);
    const R_xlen_t per_slice =
        std::max<R_xlen_t>(R_xlen_t(used), (R_xlen_t(1) << 22) / std::max<R_xlen_t>(work, 1));
    InterruptPoll poll(1);
    for (R_xlen_t first = 0; first < count; first += per_slice) {
        const R_xlen_t last = std::min(count, first + per_slice);
#ifdef _OPENMP
#pragma omp parallel for num_threads(used) schedule(dynamic, 4) if (used > 1)
#endif
        for (R_xlen_t k = first; k < last; ++k) column(k);
        poll.count(1);
    }
}

}  // namespace engine
}  // namespace quorrin

#endif
