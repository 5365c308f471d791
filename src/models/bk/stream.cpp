// Black-Karasinski paths under per-scenario streams, walked as streamOU
// walks its paths (one normal per step from the scenario's stream), with
// the portable log and exp: a scenario's path is exp() of the
// Ornstein-Uhlenbeck stream path from log(r0), both by the portable math.
#include "walk/inputs.h"
#include "walk/lanes.h"
#include "walk/parallel.h"
#include "walk/common.h"
#include "models/bk/bk.h"
#include "models/bk/scheme.h"
#include "streams/stream.h"

namespace quorrin {
namespace bk {

Rcpp::NumericMatrix stream_paths(double seed_value, int steps, double delta, int method,
                                 int threads, Rcpp::NumericVector r0_arg,
                                 Rcpp::NumericVector theta, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    engine::check_steps(steps);
    engine::check_threads(threads);
    check_method(method);
    const meanrev::Theta t = meanrev::read_theta(theta);
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
    const engine::PerScenario r0 = engine::read_per_scenario(r0_arg, scenarios, "r0");
    // Only the start values of the listed scenarios are read.
    for (int k = 0; k < scenarios.count; ++k) check_start(r0.of(scenarios.number(k)));
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    Rcpp::NumericMatrix result = engine::new_result(static_cast<int>(rows), scenarios.count);
    double* out = result.begin();
    engine::for_each_run(scenarios.count, rows, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        with_bk_scheme<models::PortableMath>(method == 0, t.t0, t.t1, t.t2, delta,
                                             [&](const auto& scheme) {
            engine::walk_lanes(first, end, rows, out, seed, scenarios, r0,
                               engine::shocked(scheme));
        });
    });
    return result;
}

}  // namespace bk
}  // namespace quorrin
