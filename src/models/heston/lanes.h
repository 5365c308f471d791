// A block of Heston scenarios (lanes) stepped together under streams: the
// kernel (models/heston/stream.cpp) draws each lane's normals and jumps
// from its own stream, then step_block() takes the step of every lane at
// once, its arithmetic packed `width` lanes to an instruction and its log,
// log1p and erfc by the vector forms of vecmath/forms.h over the block's
// arrays. Every lane gets the bits of heston_qe_step() (models/heston/step.h)
// with the portable math, at every width.
#ifndef QUORRIN_MODELS_HESTON_LANES_H
#define QUORRIN_MODELS_HESTON_LANES_H

#include "models/heston/step.h"
#include "vecmath/exp.h"

namespace quorrin {
namespace heston {

// Enough lanes that the vector forms' fixed cost (some 20 ns a call, three
// calls a step) spreads thin; a multiple of every width.
constexpr int block_lanes = 64;
// The steps whose draws a lane makes in one go, its stream in registers.
constexpr int chunk_steps = 8;

// The block's state and draws, lane by lane (lanes n .. block_lanes - 1 of
// a block of n are padding, which the step computes and drops), and its
// working arrays.
struct Block {
    // The log price and variance, which each step moves on.
    double x[block_lanes], v[block_lanes];
    // Set by the kernel for the next chunk_steps steps: their normals of the
    // variance and the price, mu less the compensator and (with jumps) the
    // jump totals.
    double zv[chunk_steps][block_lanes], z[chunk_steps][block_lanes];
    double mu_c[chunk_steps][block_lanes], jump[chunk_steps][block_lanes];
    // The step's own: its branch and moments, and the inputs and results of
    // the vector forms, lane by lane and packed (the exponential lanes).
    double kind[block_lanes], m[block_lanes], one_minus_p[block_lanes];
    double v_quadratic[block_lanes], quadratic_log_m[block_lanes];
    double log_in[block_lanes], log_out[block_lanes], log1p_in[block_lanes];
    double log1p_out[block_lanes], erfc_in[block_lanes], erfc_out[block_lanes];
    double packed_in[block_lanes], packed_out[block_lanes];
    int exponential[block_lanes + 1], odd[block_lanes + 1];
    double odd_x[block_lanes], odd_v[block_lanes];
};

// A block with every lane set to a harmless state.
void clear_block(Block& block);

// Step r of the chunk (r < chunk_steps) of lanes 0 .. n - 1 (n <=
// block_lanes) at `width`, the jump totals added when with_jumps.
void step_block(Block& block, int n, int r,
                const models::HestonQe<models::PortableMath>& scheme, double delta,
                bool with_jumps, vecmath::Width width);

}  // namespace heston
}  // namespace quorrin

#endif
