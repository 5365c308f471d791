// The shocks under per-scenario streams. Each kernel draws one scenario's
// column in one pass, from the stream of that scenario alone, with the
// scenarios spread over `threads` threads; the result is the only large
// object made. `scenarios` holds the scenario numbers to simulate (from 1,
// in any order, one result column each).
//
// The draws of a scenario, in order (one stream per scenario, substream 0
// unless stated):
//   shocks        step 1 .. steps: one normal Z;
//   correlated    factor f draws its independent normals, one per step,
//                 from substream f - 1, and factor f is
//                 L[f, 1] Z_1 + ... + L[f, f] Z_f;
// so factor 1 of correlated shocks (with cor[1, 1] = 1) equals the shocks.
#ifndef QUORRIN_SHOCKS_STREAM_H
#define QUORRIN_SHOCKS_STREAM_H

#include <Rcpp.h>

namespace quorrin {
namespace engine {

Rcpp::NumericMatrix stream_shocks(double seed, int steps, int threads,
                                  Rcpp::NumericVector scenarios);

Rcpp::List stream_correlated(double seed, int steps, int threads, Rcpp::NumericMatrix factor,
                             Rcpp::NumericVector scenarios);

}  // namespace engine
}  // namespace quorrin

#endif
