// Ornstein-Uhlenbeck paths by the exact transition law: given x, the next
// value is normal with mean x k + (theta[0] / theta[1]) (1 - k) and variance
// theta[2]^2 (1 - exp(-2 theta[1] delta)) / (2 theta[1]), k = exp(-theta[1] delta).
#include <cmath>

#include "host/alloc.h"
#include "host/grid.h"
#include "meanrev/common.h"
#include "meanrev/meanrev.h"

namespace quorrin {

namespace {

using meanrev::Theta;

struct General {
    double k, m, sd;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const { return (x * k + m) + e * sd; }
    template <class T>
    T value(T x) const { return x; }
};

// theta[0] == 0: the mean is x k alone; adding the zero m of the general
// form is left out.
struct NoDrift {
    double k, sd;
    double start(double x0) const { return x0; }
    template <class T>
    T step(T x, T e) const { return x * k + e * sd; }
    template <class T>
    T value(T x) const { return x; }
};

}  // namespace

Rcpp::NumericMatrix rOUQVRcppexact(int n, int horizon, double delta, double x0,
                                   Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    const Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths writes every element.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    const meanrev::Form form = meanrev::choose_form(t);
    if (form == meanrev::Form::pure_diffusion) {
        meanrev::walk_paths(meanrev::PureDiffusion{t.t2 * std::sqrt(delta)}, x0, eps, paths);
        return paths;
    }
    // The variance term has its own exponential E2 rather than k * k, which
    // rounds differently. A zero theta[1] under a non-zero theta[0] has no
    // form of its own: v = 0 / 0 and m = (theta[0] / 0) * 0 make it NaN.
    const double e2 = std::exp((-2.0 * t.t1) * delta);
    const double v = (1.0 - e2) / (t.t1 + t.t1);
    const double sd = t.t2 * std::sqrt(v);
    const double k = std::exp((-t.t1) * delta);
    if (form == meanrev::Form::general) {
        // The quotient first, then the product.
        const double m = (t.t0 / t.t1) * (1.0 - k);
        meanrev::walk_paths(General{k, m, sd}, x0, eps, paths);
    } else {
        meanrev::walk_paths(NoDrift{k, sd}, x0, eps, paths);
    }
    return paths;
}

}  // namespace quorrin
