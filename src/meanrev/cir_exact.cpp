// Cox-Ingersoll-Ross paths drawn from the exact transition law: from x, the
// value one step later is c times a noncentral chi-square variate with df
// degrees of freedom and noncentrality lambda = x k / c.
#include <cmath>

#include "host/access.h"
#include "host/alloc.h"
#include "host/grid.h"
#include "host/interrupt.h"
#include "host/rng.h"
#include "meanrev/common.h"
#include "meanrev/meanrev.h"

namespace quorrin {

namespace {

using meanrev::Theta;

// A chi-square draw with `dof` degrees of freedom, as a gamma draw of shape
// dof * 0.5 and scale 2.
inline double draw_chisq(double dof) { return draw_gamma(dof * 0.5, 2.0); }

// df > 1: c ((Z + sqrt(lambda))^2 + V) with Z the shock from eps and V a
// chi-square draw with df - 1 degrees of freedom. The draws go step after
// step and, within a step, scenario 0 first; each step's n draws come
// before its row of eps is taken, so an eps short of rows fails at step
// nrow(eps) after that step's draws, which R's generator keeps.
void shifted_normal(Rcpp::NumericMatrix& paths, const Rcpp::NumericMatrix& eps, double k,
                    double c, double df) {
    const R_xlen_t rows = paths.nrow();
    const int n = paths.ncol();
    const int steps = static_cast<int>(rows) - 1;
    // Refused before any draw, so a call short of columns draws nothing.
    meanrev::require_shock_columns(eps, n, steps);
    const double v = df - 1.0;
    // For df > 1 v is never negative; it is infinite for an infinite df
    // (theta[2] = 0), which draws nothing and gives NaN entries.
    const bool draws = R_finite(v) && !(v < 0.0);
    const R_xlen_t eps_rows = eps.nrow();
    const int ready = first_missing_row(eps, steps);
    if (n == 0) {
        // Nothing to draw or write; only the row check of the steps remains.
        if (ready < steps) refuse_missing_row(ready);
        return;
    }
    const double* e = eps.begin();
    double* out = paths.begin();
    InterruptPoll poll;
    // Within a step the n scenarios depend only on row j, so each one's
    // lambda, draw and new value are formed together: the draws keep their
    // order and no lambda or V vector is needed.
    for (int j = 0; j < ready; ++j) {
        const double* from = out + j;
        double* to = out + j + 1;
        const double* shock = e + j;
        for (int i = 0; i < n; ++i) {
            const double lambda = (from[rows * i] * k) / c;
            const double chisq = draws ? draw_chisq(v) : R_NaN;
            // A negative lambda gives a NaN root and a NaN entry.
            const double s = shock[eps_rows * i] + std::sqrt(lambda);
            to[rows * i] = (s * s + chisq) * c;
        }
        poll.count(n);
    }
    if (ready < steps) {
        if (draws) {
            for (int i = 0; i < n; ++i) draw_chisq(v);
        }
        refuse_missing_row(ready);
    }
}

// df <= 1 or NaN: c V with V a chi-square draw with df + 2 N degrees of
// freedom, N a Poisson draw of mean lambda / 2. Per scenario the Poisson
// draw comes first, then at most one gamma draw. eps is never read.
void poisson_mixture(Rcpp::NumericMatrix& paths, double k, double c, double df) {
    const R_xlen_t rows = paths.nrow();
    const int n = paths.ncol();
    if (n == 0) return;
    double* out = paths.begin();
    InterruptPoll poll;
    for (int j = 1; j < rows; ++j) {
        const double* from = out + (j - 1);
        double* to = out + j;
        for (int i = 0; i < n; ++i) {
            const double lambda = (from[rows * i] * k) / c;
            const double count = draw_poisson(lambda * 0.5);
            // d = 2 N + df is formed from the draw as a double. For every
            // count below 2^30 (all that a 32-bit 2 N can hold) 2 * count is
            // exact and gives the same d; a larger count still gives its
            // true d instead of overflowing, and a NaN draw (a negative or
            // NaN mean) carries through to the NaN entry without a
            // conversion to an integer it has no value in.
            const double d = 2.0 * count + df;
            const double chisq = (R_finite(d) && !(d < 0.0)) ? draw_chisq(d) : R_NaN;
            to[rows * i] = chisq * c;
        }
        poll.count(n);
    }
}

}  // namespace

Rcpp::NumericMatrix rCIRQVRcppexact(int n, int horizon, double delta, double x0,
                                    Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // Row 0 is filled here and every later row by the step that makes it.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::fill_start_row(paths, x0);
    const double k = std::exp((-t.t1) * delta);
    const double c = ((t.t2 * t.t2) * (1.0 - k)) / (t.t1 * 4.0);
    const double df = (t.t0 * 4.0) / (t.t2 * t.t2);
    if (rows <= 1) return paths;
    // Strictly greater: df == 1 and a NaN df take the Poisson mixture.
    if (df > 1.0) {
        shifted_normal(paths, eps, k, c, df);
    } else {
        poisson_mixture(paths, k, c, df);
    }
    return paths;
}

}  // namespace quorrin
