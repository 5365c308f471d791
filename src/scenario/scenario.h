// The fused kernel of a scenario model under per-scenario streams: every
// factor of each listed scenario, and its deflator, from the scenario's
// stream alone in one pass (the draws and the factors: scenario/factor.h).
#ifndef QUORRIN_SCENARIO_SCENARIO_H
#define QUORRIN_SCENARIO_SCENARIO_H

#include <Rcpp.h>

namespace quorrin {
namespace scenario {

// factor: the D x D lower-triangular factor of the drivers' correlation;
// factors: the records c(code, length, payload) of the factors one after
// the other, in the order they are made; domestic: the factor (from 1) of
// the domestic short rate, whose integral I_i over each step (its
// StepIntegral, factor.h) gives the deflator D_0 = 1,
// D_{i+1} = D_i exp(-I_i); antithetic: 0 or 1 (see factor.h). Returns the factors' outputs in order, then the deflator,
// each (steps + 1) x (one column per listed scenario).
Rcpp::List stream_scenario(double seed, int steps, double delta, int threads, int domestic,
                           int antithetic, Rcpp::NumericMatrix factor,
                           Rcpp::NumericVector factors, Rcpp::NumericVector scenarios);

// Whether every one of the n values at v is finite (none Inf, -Inf, NA or
// NaN).
bool all_finite(const double* v, R_xlen_t n);

}  // namespace scenario
}  // namespace quorrin

#endif
