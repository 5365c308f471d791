#include "assets/assets.h"
#include "assets/gbm_step.h"
#include "assets/inputs.h"
#include "host/access.h"
#include "host/alloc.h"
#include "host/grid.h"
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

Rcpp::NumericMatrix rGBMjumpskouQVRcpp(int n, int horizon, double delta, double S0,
                                       Rcpp::NumericMatrix mu, Rcpp::NumericMatrix sigma,
                                       double lambda, double eta_up, double eta_down,
                                       double p_up, Rcpp::NumericMatrix eps) {
    const int points = time_points(horizon, delta);
    const int steps = points - 1;
    // Every element of S is written: the jump totals by the draws below,
    // then every row by the walk.
    Rcpp::NumericMatrix S = new_matrix(points, n, Fill::none);
    Rcpp::NumericVector counts = new_vector(n, Fill::none);

    // Each step reads rows 0 .. steps - 1 and columns 0 .. n - 1 of eps,
    // sigma and mu, which nothing else checks: too few columns and then too
    // few rows are refused here, before any draw, the rows with the message
    // the other asset routines give for a missing row (index and extent the
    // smallest row count). With n = 0 no element is read and nothing is
    // refused.
    require_scenario_columns(eps, sigma, mu, n, steps);
    if (n > 0) {
        const int short_step = first_short_step(eps, sigma, mu, steps);
        if (short_step < steps) refuse_missing_row(short_step);
    }

    const double lam_dt = lambda * delta;
    const double up_scale = 1.0 / eta_up;
    const double down_scale = 1.0 / eta_down;

    RngScope scope;

    // The draws are bound to step order; the jump total of step i is kept
    // in S(i + 1, j) until the walk down scenario j's column adds it to the
    // diffusion sum and puts the price there.
    double* N = counts.begin();
    double* prices = S.begin();
    const R_xlen_t rows = points;
    InterruptPoll poll;
    for (int i = 0; i < steps; ++i) {
        for (R_xlen_t j = 0; j < n; ++j) N[j] = draw_poisson(lam_dt);
        double* jump = prices + (i + 1);
        for (R_xlen_t j = 0; j < n; ++j) {
            const double count = N[j];
            double total = 0.0;
            // A NaN count is not 0: it goes on to the split, whose NaN
            // counts the gamma sum rule settles without a gamma draw.
            if (count != 0) {
                const double n_up = draw_binomial(count, p_up);
                const double up = gamma_sum(n_up, up_scale);
                const double n_down = count - n_up;
                const double down = gamma_sum(n_down, down_scale);
                total = up - down;
            }
            jump[rows * j] = total;
        }
        poll.count(static_cast<R_xlen_t>(n) + 1);
    }

    walk_price_paths(S, mu, sigma, eps, n, steps, delta, S0, StoredJumps::in_rows);
    return S;
}

}  // namespace quorrin
