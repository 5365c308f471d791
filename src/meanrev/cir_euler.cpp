// Cox-Ingersoll-Ross paths by the Euler scheme of Y = sqrt(X),
//   dY = ((theta[0] - theta[1] Y^2 - theta[2]^2 / 4) / (2 Y)) dt + (theta[2] / 2) dW,
// reporting X = Y^2. X never turns negative; Y may change sign and goes on
// from wherever the step left it.
#include <cmath>

#include "host/alloc.h"
#include "host/grid.h"
#include "meanrev/common.h"
#include "meanrev/meanrev.h"

namespace quorrin {

namespace {

using meanrev::Theta;

// The state is the square root path; only its square is kept, so the path
// of Y lives in the walk's registers and not in a matrix of its own.
struct SquareRoot {
    double t0, t1, u, delta, w;
    double start(double x0) const { return std::sqrt(x0); }
    template <class T>
    T step(T v, T e) const {
        return (((((t0 - (v * v) * t1) - u) * 0.5) * delta) / v + v) + e * w;
    }
    template <class T>
    T value(T v) const { return v * v; }
};

}  // namespace

Rcpp::NumericMatrix rCIRQVRcpp(int n, int horizon, double delta, double x0,
                               Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths writes every element. Row 0 is x0 itself, not sqrt(x0)^2.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    const double sq = std::sqrt(delta);
    const double w = (t.t2 * 0.5) * sq;
    const double u = (t.t2 * t.t2) * 0.25;
    meanrev::walk_paths(SquareRoot{t.t0, t.t1, u, delta, w}, x0, eps, paths);
    return paths;
}

}  // namespace quorrin
