// Cox-Ingersoll-Ross paths by Andersen's quadratic-exponential scheme.
#include "host/alloc.h"
#include "host/grid.h"
#include "meanrev/cir_sound.h"
#include "meanrev/cir_sound_step.h"
#include "meanrev/common.h"

namespace quorrin {

namespace {

// The state is X itself, so start and value pass it through and only step computes; step takes
// plain doubles, not pairs, which is why the scalar walk is used below.
struct QuadraticExponential {
    CirQeConstants c;
    double start(double x0) const { return x0; }
    double step(double x, double e) const { return cir_qe_step(x, c, e); }
    double value(double x) const { return x; }
};

}  // namespace

Rcpp::NumericMatrix rCIRqe(int n, int horizon, double delta, double x0,
                           Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const meanrev::Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths_scalar writes every element; row 0 is x0 itself.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    // The walk reads eps unchecked, so this must come before it; 5 time points need 4 rows of
    // shocks.
    meanrev::check_shocks(eps, n, rows - 1);
    const CirQeConstants c = cir_qe_constants(t.t0, t.t1, t.t2, delta);
    meanrev::walk_paths_scalar(QuadraticExponential{c}, x0, eps, paths);
    return paths;
}

}  // namespace quorrin
