// The inputs of the fused kernels, checked on the main thread before any
// allocation and read by the threads through plain pointers.
#ifndef QUORRIN_WALK_INPUTS_H
#define QUORRIN_WALK_INPUTS_H

#include <Rcpp.h>

#include <cstdint>

namespace quorrin {
namespace engine {

// The scenario numbers to simulate (numbered from 1 as in R), each a whole
// number from 1 to 2^53 - 1; the result has one column per number, in the
// order given.
struct Scenarios {
    const double* numbers;
    int count;
    double largest;
    std::uint64_t number(R_xlen_t k) const { return static_cast<std::uint64_t>(numbers[k]); }
};
Scenarios read_scenarios(const Rcpp::NumericVector& scenarios);

// A start value: one for every scenario (length 1), or one per scenario of
// the full set, element j - 1 for scenario j (length at least the largest
// scenario number).
struct PerScenario {
    const double* values;
    bool single;
    double of(std::uint64_t scenario) const { return single ? values[0] : values[scenario - 1]; }
};
PerScenario read_per_scenario(const Rcpp::NumericVector& x, const Scenarios& scenarios,
                              const char* name);

// A drift or volatility read as given: a single value (length 1), one
// value per step (a vector of `steps` values without dim) or a matrix of
// `steps` rows and a column per scenario of the full set (at least the
// largest scenario number of columns). Nothing is widened: the value of
// step i in scenario j is read through two strides.
struct StepParameter {
    const double* values;
    R_xlen_t step_stride;
    R_xlen_t scenario_stride;
    const double* column(std::uint64_t scenario) const {
        return values + scenario_stride * static_cast<R_xlen_t>(scenario - 1);
    }
};
StepParameter read_step_parameter(const Rcpp::NumericVector& x, int steps,
                                  const Scenarios& scenarios, const char* name);

// A number of steps of at least 0, and threads of at least 1.
void check_steps(int steps);
void check_threads(int threads);

}  // namespace engine
}  // namespace quorrin

#endif
