/*
 * Turns R vectors into plain pointer views for the kernels and throws std::invalid_argument on
 * input it refuses. read_scenarios has to run first, because its count and largest number decide
 * which lengths the two other readers accept. The views point into the vectors' own memory and
 * copy nothing, so the vectors must outlive them.
 */
#include "walk/inputs.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "host/errors.h"

namespace quorrin {
namespace engine {

namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

}  // namespace

Scenarios read_scenarios(const Rcpp::NumericVector& scenarios) {
    const R_xlen_t count = Rf_xlength(scenarios);
    if (count > 2147483647) refuse("Too many scenarios: at most 2147483647 per call.");
    const double* numbers = scenarios.begin();
    double largest = 0.0;
    for (R_xlen_t k = 0; k < count; ++k) {
        const double j = numbers[k];
        // The range test is negated so that NaN, which fails both comparisons, is refused too; 2.5
        // is in range but differs from its floor.
        if (!(j >= 1.0 && j < 9007199254740992.0) || j != std::floor(j)) {
            refuse("Invalid scenario number " + format_double(j) + " at position " +
                   std::to_string(static_cast<long long>(k + 1)) +
                   "; expected whole numbers from 1 to 2^53 - 1.");
        }
        if (j > largest) largest = j;
    }
    return Scenarios{numbers, static_cast<int>(count), largest};
}

PerScenario read_per_scenario(const Rcpp::NumericVector& x, const Scenarios& scenarios,
                              const char* name) {
    const R_xlen_t length = Rf_xlength(x);
    if (length == 1) return PerScenario{x.begin(), true};
    // For scenarios 2 and 7 the length must be at least 7, though only two are simulated; without
    // scenarios every length passes.
    if (scenarios.count > 0 && !(static_cast<double>(length) >= scenarios.largest)) {
        refuse(std::string("`") + name + "` must have length 1 or a value for every scenario up to " +
               format_double(scenarios.largest) + ", not length " +
               std::to_string(static_cast<long long>(length)) + ".");
    }
    return PerScenario{x.begin(), false};
}

StepParameter read_step_parameter(const Rcpp::NumericVector& x, int steps,
                                  const Scenarios& scenarios, const char* name) {
    const R_xlen_t length = Rf_xlength(x);
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    // A 1 x 1 matrix has a dim, so it is not taken as a single value and passes only when steps is
    // 1.
    if (dim == R_NilValue) {
        if (length == 1) return StepParameter{x.begin(), 0, 0};
        if (length == steps) return StepParameter{x.begin(), 1, 0};
    } else if (TYPEOF(dim) == INTSXP && Rf_xlength(dim) == 2) {
        const int rows = INTEGER(dim)[0];
        const int cols = INTEGER(dim)[1];
        if (rows == steps && (scenarios.count == 0 || cols >= scenarios.largest)) {
            // With 3 steps, scenario 2 starts at values + 3, so its step 1 (counted from 0) reads
            // values[4].
            return StepParameter{x.begin(), 1, rows};
        }
    }
    refuse(std::string("`") + name + "` must be a single value, a vector of " +
           std::to_string(steps) + " values (one per step) or a matrix of " +
           std::to_string(steps) + " rows and a column per scenario.");
}

void check_steps(int steps) {
    if (steps < 0) refuse("Invalid number of steps " + std::to_string(steps) + ".");
}

void check_threads(int threads) {
    if (threads < 1) {
        refuse("Invalid number of threads " + std::to_string(threads) + "; expected at least 1.");
    }
}

}  // namespace engine
}  // namespace quorrin
