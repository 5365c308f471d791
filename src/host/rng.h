// R's random number scope and the generators the routines draw from.
#ifndef QUORRIN_HOST_RNG_H
#define QUORRIN_HOST_RNG_H

#include <Rcpp.h>
#include <Rmath.h>

namespace quorrin {

// Rcpp's counted RNG scope: the outermost one loads R's generator state
// (creating a seed when R has none) and stores it again when it is left,
// also during unwinding, so R keeps every draw made before a failure.
// Nested scopes only count. Loading a damaged .Random.seed can raise an R
// error, which unwinds as an exception here.
class RngScope {
public:
    RngScope();
    ~RngScope() { Rcpp::internal::exitRNGScope(); }
    RngScope(const RngScope&) = delete;
    RngScope& operator=(const RngScope&) = delete;
};

// The host generators, called only inside an RNG scope. They are R's own;
// arguments out of their range give NaN (R_NaN) without an error.
inline double draw_normal() { return norm_rand(); }
inline double draw_poisson(double mean) { return Rf_rpois(mean); }
inline double draw_gamma(double shape, double scale) { return Rf_rgamma(shape, scale); }
inline double draw_binomial(double size, double prob) { return Rf_rbinom(size, prob); }

}  // namespace quorrin

#endif
