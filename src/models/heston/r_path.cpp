// Heston and Bates paths on R's generators: the step of models/heston/step.h
// walking the draws R made (the normals Z_V and Z, the jump totals), one
// scenario after the other.
#include <cmath>
#include <stdexcept>
#include <string>

#include "host/alloc.h"
#include "host/interrupt.h"
#include "models/heston/params.h"
#include "models/heston/routines.h"

namespace quorrin {
namespace heston {

namespace {

// Checks the shapes of the inputs, then walks the scenarios column by column, carrying the log
// price and variance from step to step and writing both results as it goes. The columns of eps_v
// set the number of scenarios, and the other inputs are held to that. Bad input throws before the
// result matrices are allocated.
[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

void check_draws(const Rcpp::NumericMatrix& x, int steps, int n, const char* name) {
    if (x.nrow() != steps || x.ncol() != n) {
        refuse(std::string("`") + name + "` must have one row per step and one column per " +
               "scenario, as `eps_v` has.");
    }
}

}  // namespace

Rcpp::List r_paths(int steps, double delta, Rcpp::NumericVector S0, Rcpp::NumericVector v0,
                   Rcpp::NumericVector params, Rcpp::NumericVector mu,
                   Rcpp::NumericMatrix eps_v, Rcpp::NumericMatrix eps_z,
                   Rcpp::NumericMatrix jumps) {
    if (steps < 0) refuse("Invalid number of steps " + std::to_string(steps) + ".");
    const Params<> p = read_params(params, delta);
    const int n = eps_v.ncol();
    check_draws(eps_v, steps, n, "eps_v");
    check_draws(eps_z, steps, n, "eps_z");
    // An empty matrix of whatever shape means no jumps, so its dimensions are checked only when it
    // holds values.
    const bool with_jumps = Rf_xlength(jumps) > 0;
    if (with_jumps) check_draws(jumps, steps, n, "jumps");
    const R_xlen_t s0_length = Rf_xlength(S0);
    const R_xlen_t v0_length = Rf_xlength(v0);
    if (!(s0_length == 1 || s0_length == n) || !(v0_length == 1 || v0_length == n)) {
        refuse("`S0` and `v0` must have length 1 or one value per scenario.");
    }
    const R_xlen_t mu_length = Rf_xlength(mu);
    // Strides into mu: step i of scenario j reads m[mu_scenario * j + mu_step * i]. With a matrix
    // of 3 steps, scenario 1 at step 1 reads element 4; a single value keeps both strides at 0 and
    // is read every time.
    R_xlen_t mu_step = 0, mu_scenario = 0;
    if (Rf_isMatrix(mu)) {
        if (Rf_nrows(mu) != steps || Rf_ncols(mu) != n) refuse("`mu` must be steps x n.");
        mu_step = 1;
        mu_scenario = steps;
    } else if (mu_length == steps && steps != 1) {
        mu_step = 1;
    } else if (mu_length != 1) {
        refuse("`mu` must be a single value, one per step or a step-by-scenario matrix.");
    }
    // Widened before adding 1, since steps = 2147483647 would overflow an int; that case is then
    // refused, as a matrix's row count must fit one.
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    if (rows > 2147483647) refuse("Too many steps.");
    Rcpp::NumericMatrix price = new_matrix(static_cast<int>(rows), n, Fill::none);
    Rcpp::NumericMatrix variance = new_matrix(static_cast<int>(rows), n, Fill::none);
    const double* zv = eps_v.begin();
    const double* z = eps_z.begin();
    const double* jt = with_jumps ? jumps.begin() : nullptr;
    const double* m = mu.begin();
    InterruptPoll poll;
    for (int j = 0; j < n; ++j) {
        double* ps = price.begin() + rows * j;
        double* vs = variance.begin() + rows * j;
        const double start = S0[s0_length == 1 ? 0 : j];
        double v = v0[v0_length == 1 ? 0 : j];
        // Row 0 keeps the given price itself, not exp(log(start)), which could differ by rounding.
        ps[0] = start;
        vs[0] = v;
        double x = std::log(start);
        // Draws have steps rows per column while the results have one more, hence separate
        // offsets.
        const R_xlen_t at = R_xlen_t(steps) * j;
        const double* mj = m + mu_scenario * j;
        for (int i = 0; i < steps; ++i) {
            double vn;
            // The step needs the old variance throughout, so the new one lands in vn and replaces
            // v afterwards.
            x = models::heston_qe_step(x, v, mj[mu_step * i] - p.compensator, delta, p.scheme,
                                       zv[at + i], z[at + i], vn);
            // Added to the log price before it is stored, so the jump carries into all later
            // steps.
            if (with_jumps) x = x + jt[at + i];
            v = vn;
            ps[i + 1] = std::exp(x);
            vs[i + 1] = v;
        }
        poll.count(rows);
    }
    return Rcpp::List::create(Rcpp::Named("price") = price, Rcpp::Named("variance") = variance);
}

}  // namespace heston
}  // namespace quorrin
