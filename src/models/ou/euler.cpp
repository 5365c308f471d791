// Ornstein-Uhlenbeck paths by the Euler scheme (models/ou/step.h):
//   X(i + 1) = X(i) + (theta[0] - theta[1] X(i)) delta + theta[2] sqrt(delta) eps(i).
#include "host/alloc.h"
#include "host/grid.h"
#include "models/ou/routines.h"
#include "walk/gaussian_reversion.h"
#include "walk/common.h"

namespace quorrin {

Rcpp::NumericMatrix rOUQVRcpp(int n, int horizon, double delta, double x0,
                              Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const meanrev::Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths writes every element.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    models::with_reversion_scheme(false, t.t0, t.t1, t.t2, delta, [&](const auto& scheme) {
        meanrev::walk_paths(scheme, x0, eps, paths);
    });
    return paths;
}

}  // namespace quorrin
