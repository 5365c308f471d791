// Black-Karasinski paths on R's generators: the walk of the
// Ornstein-Uhlenbeck routines (walk/common.h) with the scheme of
// scheme.h, so the same shocks give exp() of their log paths.
#include <cmath>
#include <stdexcept>

#include "host/alloc.h"
#include "host/errors.h"
#include "host/grid.h"
#include "walk/common.h"
#include "models/bk/bk.h"
#include "models/bk/scheme.h"

namespace quorrin {
namespace bk {

void check_method(int method) {
    if (method != 0 && method != 1) {
        throw std::invalid_argument(
            "Unknown Black-Karasinski method; expected 0 (exact) or 1 (Euler).");
    }
}

void check_start(double r0) {
    if (!(r0 > 0.0 && std::isfinite(r0))) {
        throw std::invalid_argument("`r0` must be a positive finite number, not " +
                                    format_double(r0) + ".");
    }
}

Rcpp::NumericMatrix r_paths(int n, int horizon, double delta, double r0, int method,
                            Rcpp::NumericVector theta, Rcpp::NumericMatrix eps) {
    check_method(method);
    check_start(r0);
    const meanrev::Theta t = meanrev::read_theta(theta);
    const int rows = time_points(horizon, delta);
    // walk_paths writes every element.
    Rcpp::NumericMatrix paths = new_matrix(rows, n, Fill::none);
    meanrev::check_shocks(eps, n, rows - 1);
    with_bk_scheme<models::LibraryMath>(method == 0, t.t0, t.t1, t.t2, delta,
                                        [&](const auto& scheme) {
        meanrev::walk_paths_scalar(scheme, r0, eps, paths);
    });
    return paths;
}

}  // namespace bk
}  // namespace quorrin
