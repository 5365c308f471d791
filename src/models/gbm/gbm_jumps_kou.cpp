#include "host/access.h"
#include "host/alloc.h"
#include "host/grid.h"
#include "host/rng.h"
#include "models/gbm/gbm_step.h"
#include "models/gbm/inputs.h"
#include "models/gbm/jump_draws.h"
#include "models/gbm/routines.h"

namespace quorrin {

Rcpp::NumericMatrix rGBMjumpskouQVRcpp(int n, int horizon, double delta, double S0,
                                       Rcpp::NumericMatrix mu, Rcpp::NumericMatrix sigma,
                                       double lambda, double eta_up, double eta_down,
                                       double p_up, Rcpp::NumericMatrix eps) {
    const int points = time_points(horizon, delta);
    const int steps = points - 1;
    // Every element of S is written: the jump totals by the draws below,
    // then every row by the walk.
    Rcpp::NumericMatrix S = new_matrix(points, n, Fill::none);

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

    const DoubleExpJumps law = double_exp_jumps(lambda, delta, eta_up, eta_down, p_up);
    JumpRows store(S, n, steps);

    RngScope scope;
    draw_double_exp_jumps(law, store, n, steps);

    walk_price_paths(S, mu, sigma, eps, n, steps, delta, S0, StoredJumps::in_rows);
    return S;
}

}  // namespace quorrin
