// Cox-Ingersoll-Ross paths by the Euler scheme of Y = sqrt(X), reporting
// X = Y^2 (models/cir/step.h). The state is the square root path; only its
// square is kept, so the path of Y lives in the walk's registers and not in
// a matrix of its own.
#include "host/alloc.h"
#include "host/grid.h"
#include "models/cir/routines.h"
#include "models/cir/step.h"
#include "walk/common.h"

namespace quorrin {

Rcpp::NumericMatrix rCIRQVRcpp(int n, int horizon, double delta, double x0,
                               Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const meanrev::Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths writes every element. Row 0 is x0 itself, not sqrt(x0)^2.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    meanrev::walk_paths(models::cir_sqrt_euler(t.t0, t.t1, t.t2, delta), x0, eps, paths);
    return paths;
}

}  // namespace quorrin
