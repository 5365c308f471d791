#include "assets/jump_draws.h"

#include <cmath>

#include "host/interrupt.h"
#include "host/rng.h"

namespace quorrin {

namespace {

// The sum of `shape` independent exponential sizes of mean `scale`, drawn
// as one gamma value. The tests come first, in this order, and decide
// whether a draw is made at all: a scale that is 0 (a rate of +-Inf) gives
// 0, any other unusable shape or scale gives NaN without a draw, also for a
// shape of 0 (so a rate of 0 spoils a scenario's step even when none of its
// jumps goes that way), and a shape of 0 with a usable scale gives 0.
// R's own rgamma treats some of these cases differently, so it is only
// reached with a positive finite shape and scale.
double gamma_sum(double shape, double scale) {
    if (!R_FINITE(shape) || !R_FINITE(scale) || shape < 0 || scale <= 0) {
        return scale == 0 ? 0.0 : R_NaN;
    }
    if (shape == 0) return 0.0;
    return draw_gamma(shape, scale);
}

}  // namespace

LognormalJumps lognormal_jumps(double lambda, double delta, double mu_jump, double sigma_jump) {
    // The mean log jump, log(1 + mu_jump) - sigma_jump^2 / 2, in this order:
    // mu_jump = -1 gives -Inf and mu_jump < -1 gives NaN.
    const double u = mu_jump + 1.0;
    const double l = std::log(u);
    double w = sigma_jump * sigma_jump;
    w = w * 0.5;
    return {lambda * delta, sigma_jump, l - w};
}

void draw_lognormal_jumps(const LognormalJumps& law, JumpRows& store, int n, int steps) {
    InterruptPoll poll;
    for (int i = 0; i < steps; ++i) {
        // The step's counts are kept in the slots their totals replace.
        double* jump = store.step(i);
        for (R_xlen_t j = 0; j < n; ++j) jump[j] = draw_poisson(law.lam_dt);
        // N jumps of mean m_jump and standard deviation sigma_jump sum to
        // one normal value: sqrt(N) sigma_jump Z + m_jump N, in this order.
        for (R_xlen_t j = 0; j < n; ++j) {
            const double count = jump[j];
            const double z = draw_normal();
            double r = std::sqrt(count);
            r = r * law.sigma_jump;
            r = r * z;
            const double t = law.m_jump * count;
            jump[j] = r + t;
        }
        store.done(i);
        poll.count(2 * static_cast<R_xlen_t>(n) + 1);
    }
    store.flush(steps);
}

DoubleExpJumps double_exp_jumps(double lambda, double delta, double eta_up, double eta_down,
                                double p_up) {
    return {lambda * delta, 1.0 / eta_up, 1.0 / eta_down, p_up};
}

void draw_double_exp_jumps(const DoubleExpJumps& law, JumpRows& store, int n, int steps) {
    InterruptPoll poll;
    for (int i = 0; i < steps; ++i) {
        // The step's counts are kept in the slots their totals replace.
        double* jump = store.step(i);
        for (R_xlen_t j = 0; j < n; ++j) jump[j] = draw_poisson(law.lam_dt);
        for (R_xlen_t j = 0; j < n; ++j) {
            const double count = jump[j];
            double total = 0.0;
            // A NaN count is not 0: it goes on to the split, whose NaN
            // counts the gamma sum rule settles without a gamma draw.
            if (count != 0) {
                const double n_up = draw_binomial(count, law.p_up);
                const double up = gamma_sum(n_up, law.up_scale);
                const double n_down = count - n_up;
                const double down = gamma_sum(n_down, law.down_scale);
                total = up - down;
            }
            jump[j] = total;
        }
        store.done(i);
        poll.count(static_cast<R_xlen_t>(n) + 1);
    }
    store.flush(steps);
}

}  // namespace quorrin
