// Cox-Ingersoll-Ross paths by the full-truncation Euler scheme on X.
#include "host/alloc.h"
#include "host/grid.h"
#include "meanrev/cir_sound.h"
#include "meanrev/cir_sound_step.h"
#include "meanrev/common.h"

namespace quorrin {

namespace {

// The state is X~, which may be negative; the path reports max(X~, 0).
struct TruncatedEuler {
    double t0, t1, t2, delta;
    double start(double x0) const { return x0; }
    double step(double x, double e) const {
        return cir_truncated_euler_step(x, t0, t1, t2, delta, e);
    }
    double value(double x) const { return cir_truncated_euler_value(x); }
};

}  // namespace

Rcpp::NumericMatrix rCIRtruncatedeuler(int n, int horizon, double delta, double x0,
                                       Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const meanrev::Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths_scalar writes every element; row 0 is x0 itself.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    meanrev::walk_paths_scalar(TruncatedEuler{t.t0, t.t1, t.t2, delta}, x0, eps, paths);
    return paths;
}

}  // namespace quorrin
