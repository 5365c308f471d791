/*
 * Writes normal draws in blocks, so the interrupt poll is called once per block, not per draw.
 */
#include "shocks/normal_fill.h"

#include "host/interrupt.h"
#include "host/rng.h"

namespace quorrin {

void fill_standard_normals(double* out, R_xlen_t count) {
    const R_xlen_t block = 65536;
    InterruptPoll poll;
    for (R_xlen_t start = 0; start < count; start += block) {
        // The last block may be shorter: count 70000 gives 65536, then 4464.
        const R_xlen_t end = count - start < block ? count : start + block;
        for (R_xlen_t k = start; k < end; ++k) out[k] = 0.0 + draw_normal();
        poll.count(end - start);
    }
}

}  // namespace quorrin
