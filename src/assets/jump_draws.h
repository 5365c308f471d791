// The jump draws of the two jump routines: every step's totals for all
// scenarios, drawn from R's generators in step order.
#ifndef QUORRIN_ASSETS_JUMP_DRAWS_H
#define QUORRIN_ASSETS_JUMP_DRAWS_H

#include "assets/jump_rows.h"

namespace quorrin {

// Compound Poisson jumps of log-normal size.
struct LognormalJumps {
    double lam_dt;
    double sigma_jump;
    double m_jump;
};

LognormalJumps lognormal_jumps(double lambda, double delta, double mu_jump, double sigma_jump);

// Steps 0 .. steps - 1: per step n Poisson counts, then n normal draws.
// Must run inside an RNG scope.
void draw_lognormal_jumps(const LognormalJumps& law, JumpRows& store, int n, int steps);

// Compound Poisson jumps of double-exponential size.
struct DoubleExpJumps {
    double lam_dt;
    double up_scale;
    double down_scale;
    double p_up;
};

DoubleExpJumps double_exp_jumps(double lambda, double delta, double eta_up, double eta_down,
                                double p_up);

// Steps 0 .. steps - 1: per step n Poisson counts, then for each scenario
// with a non-zero count a binomial split and the gamma sums of the two
// directions. Must run inside an RNG scope.
void draw_double_exp_jumps(const DoubleExpJumps& law, JumpRows& store, int n, int steps);

}  // namespace quorrin

#endif
