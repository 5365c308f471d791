// Ornstein-Uhlenbeck paths (exact, Euler) under streams. The steps are
// those of models/ou/step.h, which the routines of R's path take too, so a
// stream's paths equal those routines fed the stream's shocks.
#include <string>

#include "host/alloc.h"
#include "models/ou/routines.h"
#include "walk/gaussian_reversion.h"
#include "walk/common.h"
#include "walk/inputs.h"
#include "walk/lanes.h"
#include "walk/parallel.h"

namespace quorrin {
namespace engine {

using meanrev::Theta;

namespace {

// The paths of the listed scenarios, with the shift phi (one value per time
// point) added to each row when `shift` is given.
Rcpp::NumericMatrix ou_paths(double seed_value, int steps, double delta, int method,
                             int threads, const Rcpp::NumericVector& x0_arg,
                             const Rcpp::NumericVector& theta,
                             const Rcpp::NumericVector& scenarios_arg,
                             const Rcpp::NumericVector* shift) {
    // The argument checks come before the allocation and the parallel section, so a refused call
    // has done no simulation work.
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_steps(steps);
    check_threads(threads);
    // Below, only method == 0 is tested, so without this check a method of 2 would run as Euler.
    if (method != 0 && method != 1) throw std::invalid_argument("Unknown OU method.");
    const Theta t = meanrev::read_theta(theta);
    const Scenarios scenarios = read_scenarios(scenarios_arg);
    // x0 is read against the scenario list, so scenarios must be read first.
    const PerScenario x0 = read_per_scenario(x0_arg, scenarios, "x0");
    // Widened before the addition, so steps + 1 cannot overflow int; 250 steps give 251 rows.
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    // The walk gets phi as a bare pointer without a length, so a short vector has to be refused
    // here.
    if (shift && Rf_xlength(*shift) != rows) {
        throw std::invalid_argument("`shift` must hold one value per time point, steps + 1 = " +
                                    std::to_string(rows) + "; it has " +
                                    std::to_string(Rf_xlength(*shift)) + ".");
    }
    // phi points into the caller's vector, which must outlive the walk; null stands for no shift.
    const double* phi = shift ? shift->begin() : nullptr;
    Rcpp::NumericMatrix result = new_result(static_cast<int>(rows), scenarios.count);
    // R stores matrices by column, so scenario j (from 0) starts at out + j * rows: with 251 rows,
    // scenario 2 starts at element 502.
    double* out = result.begin();
    for_each_run(scenarios.count, rows, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        // The scheme is chosen once per run of scenarios, not at each step, and the generic lambda
        // is compiled for each scheme type it may receive.
        models::with_reversion_scheme<models::PortableMath>(
            method == 0, t.t0, t.t1, t.t2, delta, [&](const auto& scheme) {
                // The shift goes on the written rows and not into the recursion: with x = 0.03 and
                // phi = 0.01 the row holds 0.04, while the next step starts from 0.03.
                if (phi) {
                    walk_lanes(first, end, rows, out, seed, scenarios, x0, shocked(scheme),
                               ShiftedRows{phi});
                } else {
                    walk_lanes(first, end, rows, out, seed, scenarios, x0, shocked(scheme));
                }
            });
    });
    return result;
}

}  // namespace

Rcpp::NumericMatrix stream_ou(double seed_value, int steps, double delta, int method,
                              int threads, Rcpp::NumericVector x0_arg,
                              Rcpp::NumericVector theta, Rcpp::NumericVector scenarios_arg) {
    // A null shift skips the length check and takes the unshifted walk.
    return ou_paths(seed_value, steps, delta, method, threads, x0_arg, theta, scenarios_arg,
                    nullptr);
}

Rcpp::NumericMatrix stream_ou_shifted(double seed_value, int steps, double delta, int method,
                                      int threads, Rcpp::NumericVector x0_arg,
                                      Rcpp::NumericVector theta, Rcpp::NumericVector shift,
                                      Rcpp::NumericVector scenarios_arg) {
    // shift is a by-value parameter of this function, so its address stays valid until ou_paths
    // returns.
    return ou_paths(seed_value, steps, delta, method, threads, x0_arg, theta, scenarios_arg,
                    &shift);
}

}  // namespace engine
}  // namespace quorrin
