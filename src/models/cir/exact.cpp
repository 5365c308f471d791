// Cox-Ingersoll-Ross paths drawn from the exact transition law
// (models/cir/step.h) with R's generators: from x, the value one step later is
// c times a noncentral chi-square variate with df degrees of freedom and
// noncentrality lambda = x k / c.
#include "host/access.h"
#include "host/alloc.h"
#include "host/grid.h"
#include "host/interrupt.h"
#include "host/rng.h"
#include "models/cir/routines.h"
#include "models/cir/step.h"
#include "walk/common.h"

namespace quorrin {

namespace {

// A chi-square draw with `dof` degrees of freedom, as a gamma draw of shape
// dof * 0.5 and scale 2.
inline double draw_chisq(double dof) { return draw_gamma(dof * 0.5, 2.0); }

// The draws of the shifted step: the shock is eps(step, scenario), at `z`;
// V is drawn from R's generator unless `usable` is false, when it is NaN
// without a draw.
struct ShiftedDraws {
    double v;
    bool usable;
    const double* z;
    double shock() const { return *z; }
    double rest() const { return usable ? draw_chisq(v) : R_NaN; }
};

// The draws of the mixture step from R's generators: a chi-square of
// unusable (infinite, negative or NaN) degrees of freedom is NaN without a
// draw.
struct MixtureDraws {
    double poisson(double mean) const { return draw_poisson(mean); }
    double chi_square(double dof) const {
        return (R_finite(dof) && !(dof < 0.0)) ? draw_chisq(dof) : R_NaN;
    }
};

// df > 1: the shifted step with Z the shock from eps. The draws go step after
// step and, within a step, scenario 0 first; each step's n draws come
// before its row of eps is taken, so an eps short of rows fails at step
// nrow(eps) after that step's draws, which R's generator keeps.
void shifted_normal(Rcpp::NumericMatrix& paths, const Rcpp::NumericMatrix& eps,
                    const models::CirExactLaw& law) {
    const R_xlen_t rows = paths.nrow();
    const int n = paths.ncol();
    const int steps = static_cast<int>(rows) - 1;
    // Refused before any draw, so a call short of columns draws nothing.
    meanrev::require_shock_columns(eps, n, steps);
    const double v = law.df - 1.0;
    // For df > 1 v is never negative; it is infinite for an infinite df
    // (theta[2] = 0), which draws nothing and gives NaN entries.
    ShiftedDraws draws{v, R_finite(v) && !(v < 0.0), nullptr};
    const models::CirExactShifted step{law.k, law.c};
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
            draws.z = shock + eps_rows * i;
            to[rows * i] = step.step(from[rows * i], draws);
        }
        poll.count(n);
    }
    if (ready < steps) {
        for (int i = 0; i < n; ++i) draws.rest();
        refuse_missing_row(ready);
    }
}

// df <= 1 or NaN: the mixture step. Per scenario the Poisson draw comes
// first, then at most one gamma draw. eps is never read.
void poisson_mixture(Rcpp::NumericMatrix& paths, const models::CirExactLaw& law) {
    const R_xlen_t rows = paths.nrow();
    const int n = paths.ncol();
    if (n == 0) return;
    double* out = paths.begin();
    MixtureDraws draws;
    const models::CirExactMixture step{law.k, law.c, law.df};
    InterruptPoll poll;
    for (int j = 1; j < rows; ++j) {
        const double* from = out + (j - 1);
        double* to = out + j;
        for (int i = 0; i < n; ++i) to[rows * i] = step.step(from[rows * i], draws);
        poll.count(n);
    }
}

}  // namespace

Rcpp::NumericMatrix rCIRQVRcppexact(int n, int horizon, double delta, double x0,
                                    Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const meanrev::Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // Row 0 is filled here and every later row by the step that makes it.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::fill_start_row(paths, x0);
    const models::CirExactLaw law = models::cir_exact_law(t.t0, t.t1, t.t2, delta);
    if (rows <= 1) return paths;
    if (models::cir_exact_shifted(law)) {
        shifted_normal(paths, eps, law);
    } else {
        poisson_mixture(paths, law);
    }
    return paths;
}

}  // namespace quorrin
