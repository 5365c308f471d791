#include <cmath>

#include "assets/assets.h"
#include "assets/gbm_step.h"
#include "assets/inputs.h"
#include "host/access.h"
#include "host/alloc.h"
#include "host/grid.h"
#include "host/interrupt.h"
#include "host/rng.h"

namespace quorrin {

Rcpp::NumericMatrix rGBMjumpsnormQVRcpp(int n, int horizon, double delta, double S0,
                                        Rcpp::NumericMatrix mu, Rcpp::NumericMatrix sigma,
                                        double lambda, double mu_jump, double sigma_jump,
                                        Rcpp::NumericMatrix eps) {
    const int points = time_points(horizon, delta);
    const int steps = points - 1;
    // Every element of S is written: row 0 and the jump totals by the draws
    // below, then every row by the walk. The counts of one step are reused
    // by the next, which draws all of them anew.
    Rcpp::NumericMatrix S = new_matrix(points, n, Fill::none);
    Rcpp::NumericVector counts = new_vector(n, Fill::none);

    // Refused before any draw; missing rows come later, at their step.
    require_scenario_columns(eps, sigma, mu, n, steps);

    const double lam_dt = lambda * delta;
    // The mean log jump, log(1 + mu_jump) - sigma_jump^2 / 2, in this order:
    // mu_jump = -1 gives -Inf and mu_jump < -1 gives NaN.
    const double u = mu_jump + 1.0;
    const double l = std::log(u);
    double w = sigma_jump * sigma_jump;
    w = w * 0.5;
    const double m_jump = l - w;

    RngScope scope;

    // Each step draws its counts and jump normals before it views its rows
    // of eps, sigma and mu, so the step that finds a row missing has made
    // its draws when it fails, and R keeps them: 2 n (m + 1) draws for a
    // failure at step m, none when n = 0.
    const int short_step = first_short_step(eps, sigma, mu, steps);
    const int drawn_steps = short_step < steps ? short_step + 1 : steps;

    // The draws are bound to step order (all scenarios of a step, then the
    // next step), the diffusion is not. So the jump total of step i is kept
    // in S(i + 1, j), the slot its price will take, and the diffusion then
    // walks each scenario down its column, adding the total it finds there.
    double* N = counts.begin();
    double* prices = S.begin();
    const R_xlen_t rows = points;
    InterruptPoll poll;
    for (int i = 0; i < drawn_steps; ++i) {
        for (R_xlen_t j = 0; j < n; ++j) N[j] = draw_poisson(lam_dt);
        // N[j] jumps of mean m_jump and standard deviation sigma_jump sum
        // to one normal value: sqrt(N) sigma_jump Z + m_jump N, in this order.
        double* jump = prices + (i + 1);
        for (R_xlen_t j = 0; j < n; ++j) {
            const double z = draw_normal();
            double r = std::sqrt(N[j]);
            r = r * sigma_jump;
            r = r * z;
            const double t = m_jump * N[j];
            jump[rows * j] = r + t;
        }
        poll.count(2 * static_cast<R_xlen_t>(n) + 1);
    }
    if (short_step < steps) refuse_missing_row(short_step);

    walk_price_paths(S, mu, sigma, eps, n, steps, delta, S0, StoredJumps::in_rows);
    return S;
}

}  // namespace quorrin
