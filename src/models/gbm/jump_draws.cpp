#include "models/gbm/jump_draws.h"

#include "host/interrupt.h"
#include "host/rng.h"

namespace quorrin {

namespace {

// Draws from R's generators for the jump totals of models/gbm/step.h.
struct HostDraws {
    double p_up;
    double up_count(double count) const { return draw_binomial(count, p_up); }
    double gamma(double shape, double scale) const { return draw_gamma(shape, scale); }
    double not_a_number() const { return R_NaN; }
};

}  // namespace

void draw_lognormal_jumps(const LognormalJumps& law, JumpRows& store, int n, int steps) {
    InterruptPoll poll;
    for (int i = 0; i < steps; ++i) {
        // The step's counts are kept in the slots their totals replace.
        double* jump = store.step(i);
        for (R_xlen_t j = 0; j < n; ++j) jump[j] = draw_poisson(law.lam_dt);
        // N jumps of mean m_jump and standard deviation sigma_jump sum to
        // one normal value, drawn also for N = 0.
        for (R_xlen_t j = 0; j < n; ++j) {
            const double count = jump[j];
            const double z = draw_normal();
            jump[j] = models::lognormal_total(law, count, z);
        }
        store.done(i);
        poll.count(2 * static_cast<R_xlen_t>(n) + 1);
    }
    store.flush(steps);
}

void draw_double_exp_jumps(const DoubleExpJumps& law, JumpRows& store, int n, int steps) {
    HostDraws draws{law.p_up};
    InterruptPoll poll;
    for (int i = 0; i < steps; ++i) {
        // The step's counts are kept in the slots their totals replace.
        double* jump = store.step(i);
        for (R_xlen_t j = 0; j < n; ++j) jump[j] = draw_poisson(law.lam_dt);
        for (R_xlen_t j = 0; j < n; ++j) jump[j] = models::double_exp_total(law, jump[j], draws);
        store.done(i);
        poll.count(static_cast<R_xlen_t>(n) + 1);
    }
    store.flush(steps);
}

}  // namespace quorrin
