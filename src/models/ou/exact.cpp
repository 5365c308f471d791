// Ornstein-Uhlenbeck paths by the exact transition law (models/ou/step.h): given
// x, the next value is normal with mean x k + (theta[0] / theta[1]) (1 - k)
// and variance theta[2]^2 (1 - exp(-2 theta[1] delta)) / (2 theta[1]),
// k = exp(-theta[1] delta).
#include "host/alloc.h"
#include "host/grid.h"
#include "models/ou/routines.h"
#include "walk/gaussian_reversion.h"
#include "walk/common.h"

namespace quorrin {

Rcpp::NumericMatrix rOUQVRcppexact(int n, int horizon, double delta, double x0,
                                   Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const meanrev::Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths writes every element.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    models::with_reversion_scheme(true, t.t0, t.t1, t.t2, delta, [&](const auto& scheme) {
        meanrev::walk_paths(scheme, x0, eps, paths);
    });
    return paths;
}

}  // namespace quorrin
