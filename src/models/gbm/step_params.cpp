/*
 * Simulates price paths from parameters given per step or per step and scenario. The three
 * routines share one sequence: size and allocate S, check the inputs and reduce them to a start
 * pointer and a stride, then walk the paths. The jump routines also draw all jump totals before
 * the walk and pass them on through S itself, so the draws must be finished when the walk begins.
 */
#include "models/gbm/step_params.h"

#include "host/access.h"
#include "host/alloc.h"
#include "host/errors.h"
#include "host/grid.h"
#include "host/rng.h"
#include "models/gbm/gbm_step.h"
#include "models/gbm/jump_draws.h"

namespace quorrin {

namespace {

// These are views into the caller's R vectors, not copies, so the vectors must stay alive until
// the walk has ended.
struct StepInputs {
    StepValues mu;
    StepValues sigma;
    StartPrices S0;
};

// A drift or volatility: a matrix (it carries a dim) of at least `steps`
// rows and n columns, or a vector of at least `steps` values. Only the
// elements the walk reads are required, and only when it reads any.
StepValues step_parameter(const Rcpp::NumericVector& x, int n, int steps) {
    const bool reads = steps >= 1 && n > 0;
    // A one-column matrix does not count as per-step values: with n = 3 it takes this branch and
    // is held to three columns.
    if (Rf_isMatrix(x)) {
        // m wraps the same R object as x, so the view returned below stays valid once m is gone.
        const Rcpp::NumericMatrix m(x);
        if (reads) {
            require_columns(m, n);
            const int short_step = first_missing_row(m, steps);
            if (short_step < steps) refuse_missing_row(short_step);
        }
        return step_values(m);
    }
    const R_xlen_t length = Rf_xlength(x);
    // With 100 values for 120 steps, step 100, counted from 0, is the first without a value.
    // Surplus values are ignored.
    if (reads && length < steps) throw_index_error(length, length);
    return {x.begin(), 0};
}

// Stride 0 gives every scenario the one price, stride 1 gives scenario j S0[j]. For n = 3, two
// prices are refused and five use the first three. An empty S0 is refused even for n = 0, where
// length < n alone would let it pass.
StartPrices start_prices(const Rcpp::NumericVector& S0, int n) {
    const R_xlen_t length = Rf_xlength(S0);
    if (length == 1) return {S0.begin(), 0};
    if (length < n || length == 0) throw_index_error(length, length);
    return {S0.begin(), 1};
}

StepInputs checked_inputs(const Rcpp::NumericVector& S0, const Rcpp::NumericVector& mu,
                          const Rcpp::NumericVector& sigma, const Rcpp::NumericMatrix& eps,
                          int n, int steps) {
    if (steps >= 1 && n > 0) {
        require_columns(eps, n);
        const int short_step = first_missing_row(eps, steps);
        if (short_step < steps) refuse_missing_row(short_step);
    }
    StepInputs inputs;
    // Assigned one by one because the struct declares mu first: a braced initializer would check
    // mu before sigma and change which error is reported.
    inputs.sigma = step_parameter(sigma, n, steps);
    inputs.mu = step_parameter(mu, n, steps);
    inputs.S0 = start_prices(S0, n);
    return inputs;
}

}  // namespace

Rcpp::NumericMatrix rGBMstepparams(int n, int horizon, double delta, Rcpp::NumericVector S0,
                                   Rcpp::NumericVector mu, Rcpp::NumericVector sigma,
                                   Rcpp::NumericMatrix eps) {
    const int points = time_points(horizon, delta);
    const int steps = points - 1;
    Rcpp::NumericMatrix S = new_matrix(points, n, Fill::none);
    const StepInputs in = checked_inputs(S0, mu, sigma, eps, n, steps);
    // S holds no jump totals here, so the walk must not read its cells before writing them.
    walk_price_paths(S, in.mu, in.sigma, eps, n, steps, delta, in.S0, StoredJumps::none);
    return S;
}

Rcpp::NumericMatrix rGBMjumpsnormstepparams(int n, int horizon, double delta,
                                            Rcpp::NumericVector S0, Rcpp::NumericVector mu,
                                            Rcpp::NumericVector sigma, double lambda,
                                            double mu_jump, double sigma_jump,
                                            Rcpp::NumericMatrix eps) {
    const int points = time_points(horizon, delta);
    const int steps = points - 1;
    Rcpp::NumericMatrix S = new_matrix(points, n, Fill::none);
    const StepInputs in = checked_inputs(S0, mu, sigma, eps, n, steps);
    const LognormalJumps law = lognormal_jumps(lambda, delta, mu_jump, sigma_jump);
    JumpRows store(S, n, steps);
    RngScope scope;
    // Nothing here flushes the store, so the draw has to leave a partly filled last tile written.
    // With 130 steps and a tile of 4, the last two steps are such a remainder.
    draw_lognormal_jumps(law, store, n, steps);
    walk_price_paths(S, in.mu, in.sigma, eps, n, steps, delta, in.S0, StoredJumps::in_rows);
    return S;
}

Rcpp::NumericMatrix rGBMjumpskoustepparams(int n, int horizon, double delta,
                                           Rcpp::NumericVector S0, Rcpp::NumericVector mu,
                                           Rcpp::NumericVector sigma, double lambda,
                                           double eta_up, double eta_down, double p_up,
                                           Rcpp::NumericMatrix eps) {
    const int points = time_points(horizon, delta);
    const int steps = points - 1;
    Rcpp::NumericMatrix S = new_matrix(points, n, Fill::none);
    const StepInputs in = checked_inputs(S0, mu, sigma, eps, n, steps);
    const DoubleExpJumps law = double_exp_jumps(lambda, delta, eta_up, eta_down, p_up);
    JumpRows store(S, n, steps);
    RngScope scope;
    draw_double_exp_jumps(law, store, n, steps);
    // S is input and output at once: the total of step 0 waits in row 1, where the walk must read
    // it before the price replaces it.
    walk_price_paths(S, in.mu, in.sigma, eps, n, steps, delta, in.S0, StoredJumps::in_rows);
    return S;
}

}  // namespace quorrin
