// Ornstein-Uhlenbeck paths by the Euler scheme:
//   X(i + 1) = X(i) + (theta[0] - theta[1] X(i)) delta + theta[2] sqrt(delta) eps(i).
#include <cmath>

#include "host/alloc.h"
#include "host/grid.h"
#include "meanrev/common.h"
#include "meanrev/meanrev.h"

namespace quorrin {

namespace {

using meanrev::Theta;

// s = theta[2] * sqrt(delta) is one product, formed before it meets a
// shock: e * s, not (e * theta[2]) * sqrt(delta).
struct General {
    double t0, t1, delta, s;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const {
        const T p = t1 * x;
        const T q = t0 - p;
        const T r = q * delta;
        const T u = x + r;
        return u + e * s;
    }
    template <class T>
    T value(T x) const { return x; }
};

// theta[0] == 0: the drift is x * (1 - theta[1] delta), whose rounding
// differs from the general form's.
struct NoDrift {
    double c, s;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const { return x * c + e * s; }
    template <class T>
    T value(T x) const { return x; }
};

}  // namespace

Rcpp::NumericMatrix rOUQVRcpp(int n, int horizon, double delta, double x0,
                              Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths writes every element.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    const double s = t.t2 * std::sqrt(delta);
    switch (meanrev::choose_form(t)) {
    case meanrev::Form::general:
        meanrev::walk_paths(General{t.t0, t.t1, delta, s}, x0, eps, paths);
        break;
    case meanrev::Form::no_drift:
        meanrev::walk_paths(NoDrift{1.0 - t.t1 * delta, s}, x0, eps, paths);
        break;
    case meanrev::Form::pure_diffusion:
        meanrev::walk_paths(meanrev::PureDiffusion{s}, x0, eps, paths);
        break;
    }
    return paths;
}

}  // namespace quorrin
