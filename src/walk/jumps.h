// The compound Poisson jumps of a log price, shared by the assets with
// jumps: the constants of the jump laws and a step's total log jump.
// The totals draw from a source given as a template parameter (R's
// generators, or a scenario's stream); the count of a step's jumps is
// drawn by the driver. No R API, no global state: any thread may call them.
#ifndef QUORRIN_WALK_JUMPS_H
#define QUORRIN_WALK_JUMPS_H

#include <cmath>

#include "vecmath/math.h"

namespace quorrin {
namespace models {

// Compound Poisson jumps of log-normal size: lam_dt = lambda delta jumps
// per step on average, each log jump normal with mean
// m_jump = log(1 + mu_jump) - sigma_jump^2 / 2 and sd sigma_jump.
struct LognormalJumps {
    double lam_dt;
    double sigma_jump;
    double m_jump;
};

// m_jump in this order: mu_jump = -1 gives -Inf and mu_jump < -1 NaN.
template <class Math = LibraryMath>
LognormalJumps lognormal_jumps(double lambda, double delta, double mu_jump, double sigma_jump) {
    const double u = mu_jump + 1.0;
    const double l = Math::log(u);
    double w = sigma_jump * sigma_jump;
    w = w * 0.5;
    return {lambda * delta, sigma_jump, l - w};
}

// The total log size of `count` jumps, one normal value from the standard
// normal z: sqrt(count) sigma_jump z + m_jump count, in this order.
inline double lognormal_total(const LognormalJumps& law, double count, double z) {
    double r = std::sqrt(count);
    r = r * law.sigma_jump;
    r = r * z;
    const double t = law.m_jump * count;
    return r + t;
}

// Compound Poisson jumps of double-exponential size: a jump goes up with
// probability p_up, its size exponential of mean up_scale = 1 / eta_up,
// else down with mean down_scale = 1 / eta_down.
struct DoubleExpJumps {
    double lam_dt;
    double up_scale;
    double down_scale;
    double p_up;
};

inline DoubleExpJumps double_exp_jumps(double lambda, double delta, double eta_up,
                                       double eta_down, double p_up) {
    return {lambda * delta, 1.0 / eta_up, 1.0 / eta_down, p_up};
}

// The sum of `shape` independent exponential sizes of mean `scale`, drawn
// as one gamma value. The tests come first, in this order, and decide
// whether a draw is made at all: a scale that is 0 (a rate of +-Inf) gives
// 0, any other unusable shape or scale gives the source's NaN without a
// draw, also for a shape of 0 (so a rate of 0 spoils a scenario's step even
// when none of its jumps goes that way), and a shape of 0 with a usable
// scale gives 0. Only a positive finite shape and scale reach
// draws.gamma(shape, scale).
template <class Draws>
double gamma_sum(double shape, double scale, Draws& draws) {
    if (!std::isfinite(shape) || !std::isfinite(scale) || shape < 0 || scale <= 0) {
        return scale == 0 ? 0.0 : draws.not_a_number();
    }
    if (shape == 0) return 0.0;
    return draws.gamma(shape, scale);
}

// The total log size of `count` jumps: 0 for no jump; otherwise the up
// count from draws.up_count(count) (a binomial of count and p_up), then the
// gamma sum of the up sizes and that of the down sizes, up - down. A NaN
// count is not 0: it goes on to the split, whose NaN counts the gamma sum
// rule settles without a gamma draw.
template <class Draws>
double double_exp_total(const DoubleExpJumps& law, double count, Draws& draws) {
    if (!(count != 0)) return 0.0;
    const double n_up = draws.up_count(count);
    const double up = gamma_sum(n_up, law.up_scale, draws);
    const double n_down = count - n_up;
    const double down = gamma_sum(n_down, law.down_scale, draws);
    return up - down;
}

}  // namespace models
}  // namespace quorrin

#endif
