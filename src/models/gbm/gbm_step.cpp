#include "models/gbm/gbm_step.h"

#include <cmath>

#include "host/interrupt.h"

namespace quorrin {

namespace {

// Column-major views of the inputs and the result. A scenario's inputs and
// prices are each one contiguous column, so walking a scenario through all
// its steps streams through memory instead of striding across rows.
struct Walk {
    const double* mu;
    const double* sigma;
    const double* eps;
    double* S;
    R_xlen_t mu_rows;
    R_xlen_t sigma_rows;
    R_xlen_t eps_rows;
    R_xlen_t S_rows;
    int steps;
    double delta;
    double sq;
    StartPrices S0;
};

// Walks each scenario through all its steps, one scenario after another.
// Within a scenario only two additions chain one step to the next (the log
// price enters b, then b + c); the exponential hangs off that chain, so the
// processor already overlaps the exponentials of successive steps, which
// dominate the cost. Interleaving several scenarios was measured to gain
// nothing here and to lose a little to the extra streams.
template <StoredJumps Jumps>
void walk_all(const Walk& w, int n) {
    InterruptPoll poll;
    for (R_xlen_t j = 0; j < n; ++j) {
        const double* mu = w.mu + w.mu_rows * j;
        const double* sigma = w.sigma + w.sigma_rows * j;
        const double* eps = w.eps + w.eps_rows * j;
        double* S = w.S + w.S_rows * j;
        // Row 0 is the start price itself, not exp(log(S0)).
        const double S0 = w.S0.values[w.S0.stride * j];
        S[0] = S0;
        double x = std::log(S0);
        for (int i = 0; i < w.steps; ++i) {
            x = models::diffusion_step(x, mu[i], sigma[i], eps[i], w.delta, w.sq);
            if (Jumps == StoredJumps::in_rows) {
                // The jump total is added to the finished diffusion sum, as
                // its own addition; its slot then takes the price.
                x = x + S[i + 1];
            }
            S[i + 1] = std::exp(x);
            poll.count(1);
        }
    }
}

}  // namespace

void walk_price_paths(Rcpp::NumericMatrix& S, StepValues mu, StepValues sigma,
                      const Rcpp::NumericMatrix& eps, int n, int steps, double delta,
                      StartPrices S0, StoredJumps jumps) {
    if (n <= 0) return;
    double* prices = S.begin();
    if (steps < 1) {
        // A single time point: the inputs may have no rows and are not read.
        for (R_xlen_t j = 0; j < n; ++j) prices[j] = S0.values[S0.stride * j];
        return;
    }
    Walk w;
    w.mu = mu.values;
    w.sigma = sigma.values;
    w.eps = eps.begin();
    w.S = prices;
    w.mu_rows = mu.column_stride;
    w.sigma_rows = sigma.column_stride;
    w.eps_rows = eps.nrow();
    w.S_rows = static_cast<R_xlen_t>(steps) + 1;
    w.steps = steps;
    w.delta = delta;
    // A negative delta gives NaN, which the paths carry.
    w.sq = std::sqrt(delta);
    w.S0 = S0;
    if (jumps == StoredJumps::in_rows) {
        walk_all<StoredJumps::in_rows>(w, n);
    } else {
        walk_all<StoredJumps::none>(w, n);
    }
}

}  // namespace quorrin
