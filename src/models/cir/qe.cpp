// Cox-Ingersoll-Ross paths by Andersen's quadratic-exponential scheme
// (models/cir/step.h).
#include "host/alloc.h"
#include "host/grid.h"
#include "models/cir/routines.h"
#include "models/cir/step.h"
#include "walk/common.h"

namespace quorrin {

Rcpp::NumericMatrix rCIRqe(int n, int horizon, double delta, double x0,
                           Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const meanrev::Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths_scalar writes every element; row 0 is x0 itself.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    const models::CirQe<> scheme{models::qe_constants(t.t0, t.t1, t.t2, delta)};
    meanrev::walk_paths_scalar(scheme, x0, eps, paths);
    return paths;
}

}  // namespace quorrin
