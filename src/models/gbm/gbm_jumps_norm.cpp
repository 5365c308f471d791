#include "host/access.h"
#include "host/alloc.h"
#include "host/grid.h"
#include "host/rng.h"
#include "models/gbm/gbm_step.h"
#include "models/gbm/inputs.h"
#include "models/gbm/jump_draws.h"
#include "models/gbm/routines.h"

namespace quorrin {

Rcpp::NumericMatrix rGBMjumpsnormQVRcpp(int n, int horizon, double delta, double S0,
                                        Rcpp::NumericMatrix mu, Rcpp::NumericMatrix sigma,
                                        double lambda, double mu_jump, double sigma_jump,
                                        Rcpp::NumericMatrix eps) {
    const int points = time_points(horizon, delta);
    const int steps = points - 1;
    // Every element of S is written: row 0 and the jump totals by the draws
    // below, then every row by the walk.
    Rcpp::NumericMatrix S = new_matrix(points, n, Fill::none);

    // Refused before any draw; missing rows come later, at their step.
    require_scenario_columns(eps, sigma, mu, n, steps);

    const LognormalJumps law = lognormal_jumps(lambda, delta, mu_jump, sigma_jump);
    JumpRows store(S, n, steps);

    RngScope scope;

    // Each step draws its counts and jump normals before it views its rows
    // of eps, sigma and mu, so the step that finds a row missing has made
    // its draws when it fails, and R keeps them: 2 n (m + 1) draws for a
    // failure at step m, none when n = 0.
    const int short_step = first_short_step(eps, sigma, mu, steps);
    const int drawn_steps = short_step < steps ? short_step + 1 : steps;
    draw_lognormal_jumps(law, store, n, drawn_steps);
    if (short_step < steps) refuse_missing_row(short_step);

    walk_price_paths(S, mu, sigma, eps, n, steps, delta, S0, StoredJumps::in_rows);
    return S;
}

}  // namespace quorrin
