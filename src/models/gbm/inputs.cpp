/*
 * Guards the unchecked reads of the price walk: short columns are refused here, while short rows
 * are only reported, leaving callers to choose when to fail.
 */
#include "models/gbm/inputs.h"

#include <algorithm>

#include "host/access.h"

namespace quorrin {

void require_scenario_columns(const Rcpp::NumericMatrix& eps, const Rcpp::NumericMatrix& sigma,
                              const Rcpp::NumericMatrix& mu, int n, int steps) {
    if (steps < 1 || n <= 0) return;
    require_columns(eps, n);
    require_columns(sigma, n);
    require_columns(mu, n);
}

int first_short_step(const Rcpp::NumericMatrix& eps, const Rcpp::NumericMatrix& sigma,
                     const Rcpp::NumericMatrix& mu, int steps) {
    // With 8 steps and row counts of 10, 7 and 12, the result is 7, set by sigma.
    return std::min({first_missing_row(eps, steps), first_missing_row(sigma, steps),
                     first_missing_row(mu, steps)});
}

}  // namespace quorrin
