// Geometric Brownian motion under streams, without jumps, with log-normal
// and with double-exponential jumps: the steps of models/gbm/step.h, which R's
// path takes too (the diffusion step, the jump total added to the finished
// diffusion sum, the price its exponential).
#include <cmath>

#include "host/alloc.h"
#include "models/gbm/routines.h"
#include "models/gbm/step.h"
#include "streams/distributions.h"
#include "vecmath/exp.h"
#include "vecmath/inline.h"
#include "walk/inputs.h"
#include "walk/jump_law.h"
#include "walk/lanes.h"
#include "walk/parallel.h"

namespace quorrin {
namespace engine {

Rcpp::NumericMatrix stream_gbm(double seed_value, int steps, double delta, int threads,
                               Rcpp::NumericVector S0_arg, Rcpp::NumericVector mu_arg,
                               Rcpp::NumericVector sigma_arg, Rcpp::NumericVector jumps_arg,
                               Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_steps(steps);
    check_threads(threads);
    const Scenarios scenarios = read_scenarios(scenarios_arg);
    const PerScenario S0 = read_per_scenario(S0_arg, scenarios, "S0");
    const StepParameter mu = read_step_parameter(mu_arg, steps, scenarios, "mu");
    const StepParameter sigma = read_step_parameter(sigma_arg, steps, scenarios, "sigma");
    const JumpLaw law = read_jumps(jumps_arg, delta);
    const streams::PoissonLaw counts(law.lam_dt);
    // Steps with more than 16 jumps set their up-count law up when drawn.
    const streams::BinomialLaws up_counts(law.kind == Jumps::double_exp ? law.double_exp.p_up : 0.0,
                                          16);
    const double sq = std::sqrt(delta);
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    Rcpp::NumericMatrix result = new_result(static_cast<int>(rows), scenarios.count);
    double* out = result.begin();
    // One scenario's walk: its stream, its parameter columns, its column of
    // the result and its log price.
    struct Lane {
        streams::Engine stream;
        const double* m;
        const double* v;
        double* column;
        double x;
    };
    const auto open = [&](R_xlen_t k) {
        const std::uint64_t number = scenarios.number(k);
        Lane lane{streams::scenario_stream(seed, number), mu.column(number), sigma.column(number),
                  out + rows * k, 0.0};
        const double start = S0.of(number);
        // Row 0 is the start price itself, not exp(log(S0)).
        lane.column[0] = start;
        lane.x = vecmath::log_scalar(start);
        return lane;
    };
    const auto step = [&](Lane& lane, int i) QUORRIN_ALWAYS_INLINE_LAMBDA {
        const double z = streams::normal(lane.stream);
        double x = models::diffusion_step(lane.x, lane.m[mu.step_stride * i],
                                          lane.v[sigma.step_stride * i], z, delta, sq);
        if (law.kind != Jumps::none) x = x + jump_total(law, counts, up_counts, lane.stream);
        lane.x = x;
        lane.column[i + 1] = x;
    };
    // The prices, exponentials of the log prices the steps left, at the
    // widest width.
    const auto finish = [&](Lane& lane) {
        vecmath::exp(lane.column + 1, lane.column + 1, static_cast<std::size_t>(steps));
    };
    for_each_run(scenarios.count, rows, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        step_in_fours(first, end, steps, open, step, finish);
    });
    return result;
}

}  // namespace engine
}  // namespace quorrin
