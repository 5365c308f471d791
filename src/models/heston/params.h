// The checked parameters of both Heston routines.
#ifndef QUORRIN_MODELS_HESTON_PARAMS_H
#define QUORRIN_MODELS_HESTON_PARAMS_H

#include <Rcpp.h>

#include <cmath>
#include <stdexcept>

#include "models/heston/step.h"

namespace quorrin {
namespace heston {

// Checks the five model numbers and the step size, then derives the scheme constants that every
// later step reads. The vector overload tests the length before passing its pointer on; the
// compensator travels beside the scheme because callers subtract it from mu themselves.
template <class Math = models::LibraryMath>
struct Params {
    models::HestonQe<Math> scheme;
    double compensator;
};

// p: kappa, theta, xi, rho, compensator (also a Heston factor's record,
// models/heston/factor.cpp).
template <class Math = models::LibraryMath>
Params<Math> read_params(const double* p, double delta) {
    // Reads p[0] to p[4], so a caller with a bare pointer must own five values. Kappa and the
    // compensator get no other check: zero or negative values pass.
    for (int i = 0; i < 5; ++i) {
        if (!std::isfinite(p[i])) throw std::invalid_argument("Heston parameters must be finite.");
    }
    // xi must be strictly positive because heston_qe() divides rho by it.
    if (!(p[1] >= 0.0) || !(p[2] > 0.0) || !(p[3] >= -1.0 && p[3] <= 1.0)) {
        throw std::invalid_argument(
            "Heston parameters need theta >= 0, xi > 0 and rho in [-1, 1].");
    }
    if (!(delta > 0.0) || !std::isfinite(delta)) {
        throw std::invalid_argument("`delta` must be a positive finite step.");
    }
    return Params<Math>{models::heston_qe<Math>(p[0], p[1], p[2], p[3], delta), p[4]};
}

template <class Math = models::LibraryMath>
Params<Math> read_params(const Rcpp::NumericVector& params, double delta) {
    if (Rf_xlength(params) != 5) {
        throw std::invalid_argument(
            "`params` must be c(kappa, theta, xi, rho, compensator), 5 numbers.");
    }
    return read_params<Math>(params.begin(), delta);
}

}  // namespace heston
}  // namespace quorrin

#endif
