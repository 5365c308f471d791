// Heston and Bates paths under per-scenario streams: one fused pass per
// scenario draws its normals and jumps from its own stream (in the order of
// models/heston/routines.h) and walks the step of models/heston/step.h, the scenarios
// spread over threads. Fed the same draws, the routine of R's generators
// (r_path.cpp) gives the same bits.
#include <cmath>

#include "host/alloc.h"
#include "models/heston/params.h"
#include "models/heston/routines.h"
#include "streams/distributions.h"
#include "vecmath/exp.h"
#include "vecmath/inline.h"
#include "walk/inputs.h"
#include "walk/jump_law.h"
#include "walk/jumps.h"
#include "walk/lanes.h"
#include "walk/parallel.h"

namespace quorrin {
namespace heston {

using engine::JumpLaw;
using engine::Jumps;
using engine::StreamJumpDraws;
using engine::read_jumps;

Rcpp::List stream_paths(double seed_value, int steps, double delta, int threads,
                        Rcpp::NumericVector S0_arg, Rcpp::NumericVector v0_arg,
                        Rcpp::NumericVector params, Rcpp::NumericVector mu_arg,
                        Rcpp::NumericVector jumps_arg, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    engine::check_steps(steps);
    engine::check_threads(threads);
    const Params<models::PortableMath> p = read_params<models::PortableMath>(params, delta);
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
    const engine::PerScenario S0 = engine::read_per_scenario(S0_arg, scenarios, "S0");
    const engine::PerScenario v0 = engine::read_per_scenario(v0_arg, scenarios, "v0");
    const engine::StepParameter mu = engine::read_step_parameter(mu_arg, steps, scenarios, "mu");
    const JumpLaw law = read_jumps(jumps_arg, delta);
    const streams::PoissonLaw counts(law.lam_dt);
    const streams::BinomialLaws up_counts(law.kind == Jumps::double_exp ? law.double_exp.p_up : 0.0,
                                          16);
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    if (rows > 2147483647) throw std::invalid_argument("Too many steps.");
    // Two results: each scenario's work is both columns.
    Rcpp::NumericMatrix price =
        engine::new_result(static_cast<int>(rows), scenarios.count);
    Rcpp::NumericMatrix variance =
        engine::new_result(static_cast<int>(rows), scenarios.count);
    double* out_price = price.begin();
    double* out_variance = variance.begin();
    const models::HestonQe<models::PortableMath> scheme = p.scheme;
    const double compensator = p.compensator;
    // One step of a scenario: its normals, then its jumps, from its stream.
    struct Lane {
        streams::Engine stream;
        const double* m;
        double* ps;
        double* vs;
        double x, v;
    };
    const auto open = [&](R_xlen_t k) {
        const std::uint64_t number = scenarios.number(k);
        Lane lane{streams::scenario_stream(seed, number), mu.column(number),
                  out_price + rows * k, out_variance + rows * k, 0.0, v0.of(number)};
        const double start = S0.of(number);
        lane.ps[0] = start;
        lane.vs[0] = lane.v;
        lane.x = vecmath::log_scalar(start);
        return lane;
    };
    const auto step = [&](Lane& lane, int i) QUORRIN_ALWAYS_INLINE_LAMBDA {
        const double zv = streams::normal(lane.stream);
        const double z = streams::normal(lane.stream);
        double vn;
        double x = models::heston_qe_step(lane.x, lane.v, lane.m[mu.step_stride * i] - compensator,
                                          delta, scheme, zv, z, vn);
        if (law.kind != Jumps::none) {
            x = x + engine::jump_total(law, counts, up_counts, lane.stream);
        }
        lane.x = x;
        lane.v = vn;
        lane.ps[i + 1] = x;
        lane.vs[i + 1] = vn;
    };
    // The prices, exponentials of the log prices the steps left, at the
    // widest width.
    const auto finish = [&](Lane& lane) {
        vecmath::exp(lane.ps + 1, lane.ps + 1, static_cast<std::size_t>(steps));
    };
    engine::for_each_run(scenarios.count, 2 * rows, threads,
                         [&](R_xlen_t first, R_xlen_t end, int) {
        engine::step_in_fours(first, end, steps, open, step, finish);
    });
    return Rcpp::List::create(Rcpp::Named("price") = price, Rcpp::Named("variance") = variance);
}

}  // namespace heston
}  // namespace quorrin
