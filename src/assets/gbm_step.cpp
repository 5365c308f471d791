#include "assets/gbm_step.h"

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
    double S0;
    double log_S0;
};

// Walks scenarios j0 .. j0 + B - 1 through every step together. Scenarios
// never depend on each other, so interleaving B of them lets the processor
// overlap their dependency chains; every value is still computed by the
// same operations in the same order as for one scenario alone.
template <int B, StoredJumps Jumps>
void walk_block(const Walk& w, R_xlen_t j0, InterruptPoll& poll) {
    const double* mu[B];
    const double* sigma[B];
    const double* eps[B];
    double* S[B];
    double x[B];
    for (int k = 0; k < B; ++k) {
        const R_xlen_t j = j0 + k;
        mu[k] = w.mu + w.mu_rows * j;
        sigma[k] = w.sigma + w.sigma_rows * j;
        eps[k] = w.eps + w.eps_rows * j;
        S[k] = w.S + w.S_rows * j;
        // Row 0 is the start price itself, not exp(log(S0)).
        S[k][0] = w.S0;
        x[k] = w.log_S0;
    }
    for (int i = 0; i < w.steps; ++i) {
        // The arithmetic of the block first, then its exponentials: the calls
        // to exp would otherwise split the interleaved chains.
        for (int k = 0; k < B; ++k) {
            double next = diffusion_step(x[k], mu[k][i], sigma[k][i], eps[k][i], w.delta, w.sq);
            if (Jumps == StoredJumps::in_rows) {
                // The jump total is added to the finished diffusion sum, as
                // its own addition, and its slot is overwritten just below.
                next = next + S[k][i + 1];
            }
            x[k] = next;
        }
        for (int k = 0; k < B; ++k) S[k][i + 1] = std::exp(x[k]);
        poll.count(B);
    }
}

template <StoredJumps Jumps>
void walk_all(const Walk& w, int n) {
    InterruptPoll poll;
    R_xlen_t j = 0;
    for (; j + 8 <= n; j += 8) walk_block<8, Jumps>(w, j, poll);
    if (j + 4 <= n) {
        walk_block<4, Jumps>(w, j, poll);
        j += 4;
    }
    if (j + 2 <= n) {
        walk_block<2, Jumps>(w, j, poll);
        j += 2;
    }
    if (j < n) walk_block<1, Jumps>(w, j, poll);
}

}  // namespace

void walk_price_paths(Rcpp::NumericMatrix& S, const Rcpp::NumericMatrix& mu,
                      const Rcpp::NumericMatrix& sigma, const Rcpp::NumericMatrix& eps,
                      int n, int steps, double delta, double S0, StoredJumps jumps) {
    if (n <= 0) return;
    double* prices = S.begin();
    if (steps < 1) {
        // A single time point: the inputs may have no rows and are not read.
        for (R_xlen_t j = 0; j < n; ++j) prices[j] = S0;
        return;
    }
    Walk w;
    w.mu = mu.begin();
    w.sigma = sigma.begin();
    w.eps = eps.begin();
    w.S = prices;
    w.mu_rows = mu.nrow();
    w.sigma_rows = sigma.nrow();
    w.eps_rows = eps.nrow();
    w.S_rows = static_cast<R_xlen_t>(steps) + 1;
    w.steps = steps;
    w.delta = delta;
    // A negative delta gives NaN, which the paths carry.
    w.sq = std::sqrt(delta);
    w.S0 = S0;
    // The same log(S0) in every scenario: log is a function of its argument.
    w.log_S0 = std::log(S0);
    if (jumps == StoredJumps::in_rows) {
        walk_all<StoredJumps::in_rows>(w, n);
    } else {
        walk_all<StoredJumps::none>(w, n);
    }
}

}  // namespace quorrin
