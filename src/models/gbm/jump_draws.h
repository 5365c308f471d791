// The jump draws of the two jump routines: every step's totals for all
// scenarios, drawn from R's generators in step order.
#ifndef QUORRIN_MODELS_GBM_JUMP_DRAWS_H
#define QUORRIN_MODELS_GBM_JUMP_DRAWS_H

#include "models/gbm/jump_rows.h"
#include "models/gbm/step.h"

namespace quorrin {

// The jump laws and their constants are those of models/gbm/step.h.
using models::DoubleExpJumps;
using models::LognormalJumps;
using models::double_exp_jumps;
using models::lognormal_jumps;

// Steps 0 .. steps - 1: per step n Poisson counts, then n normal draws.
// Must run inside an RNG scope.
void draw_lognormal_jumps(const LognormalJumps& law, JumpRows& store, int n, int steps);

// Steps 0 .. steps - 1: per step n Poisson counts, then for each scenario
// with a non-zero count a binomial split and the gamma sums of the two
// directions. Must run inside an RNG scope.
void draw_double_exp_jumps(const DoubleExpJumps& law, JumpRows& store, int n, int steps);

}  // namespace quorrin

#endif
