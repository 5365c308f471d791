#include "host/access.h"
#include "host/alloc.h"
#include "host/grid.h"
#include "models/gbm/gbm_step.h"
#include "models/gbm/inputs.h"
#include "models/gbm/routines.h"

namespace quorrin {

Rcpp::NumericMatrix rGBMQVRcpp(int n, int horizon, double delta, double S0,
                               Rcpp::NumericMatrix mu, Rcpp::NumericMatrix sigma,
                               Rcpp::NumericMatrix eps) {
    const int points = time_points(horizon, delta);
    const int steps = points - 1;
    // The walk writes every element, so S is not zeroed first. A size R
    // cannot allocate is refused here, before any input is looked at.
    Rcpp::NumericMatrix S = new_matrix(points, n, Fill::none);

    // Stepping row by row, step m (the smallest row count of eps, sigma and
    // mu) is the first to find a row missing, also when n = 0. Nothing is
    // drawn, so failing before the first step is indistinguishable from
    // failing at step m. Missing columns are refused before missing rows.
    require_scenario_columns(eps, sigma, mu, n, steps);
    const int short_step = first_short_step(eps, sigma, mu, steps);
    if (short_step < steps) refuse_missing_row(short_step);

    walk_price_paths(S, mu, sigma, eps, n, steps, delta, S0, StoredJumps::none);
    return S;
}

}  // namespace quorrin
