// Heston and Bates paths under per-scenario streams: blocks of scenarios
// walked step by step, each scenario drawing its normals and jumps from its
// own stream (in the order of models/heston/routines.h), each block's step
// taken by models/heston/lanes.h (the step of models/heston/step.h), the
// scenarios spread over threads. Fed the same draws, the routine of R's generators
// (r_path.cpp) gives the same bits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/alloc.h"
#include "models/heston/lanes.h"
#include "models/heston/params.h"
#include "models/heston/routines.h"
#include "streams/distributions.h"
#include "vecmath/exp.h"
#include "walk/inputs.h"
#include "walk/jump_law.h"
#include "walk/jumps.h"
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
    const bool with_jumps = law.kind != Jumps::none;
    const vecmath::Width width = vecmath::automatic_width();
    // Blocks of neighbouring scenarios walked chunk_steps steps at a time:
    // each lane draws the chunk's normals and jumps from its own stream in
    // one go (step by step: the variance's normal, the price's, the jumps),
    // then the block takes the chunk's steps (models/heston/lanes.h).
    const auto walk = [&](R_xlen_t first, R_xlen_t end) {
        std::unique_ptr<Block> block(new Block);
        Block& b = *block;
        clear_block(b);
        std::vector<streams::Engine> stream;
        stream.reserve(block_lanes);
        const double* mu_of[block_lanes];
        double* ps[block_lanes];
        double* vs[block_lanes];
        for (R_xlen_t k = first; k < end; k += block_lanes) {
            const int n = static_cast<int>(std::min<R_xlen_t>(block_lanes, end - k));
            stream.clear();
            for (int j = 0; j < n; ++j) {
                const std::uint64_t number = scenarios.number(k + j);
                stream.push_back(streams::scenario_stream(seed, number));
                mu_of[j] = mu.column(number);
                ps[j] = out_price + rows * (k + j);
                vs[j] = out_variance + rows * (k + j);
                const double start = S0.of(number);
                ps[j][0] = start;
                b.x[j] = vecmath::log_scalar(start);
                b.v[j] = v0.of(number);
                vs[j][0] = b.v[j];
            }
            for (int i = 0; i < steps; i += chunk_steps) {
                const int chunk = std::min(chunk_steps, steps - i);
                for (int j = 0; j < n; ++j) {
                    streams::Engine s = stream[j];
                    for (int r = 0; r < chunk; ++r) {
                        b.zv[r][j] = streams::normal(s);
                        b.z[r][j] = streams::normal(s);
                        if (with_jumps) {
                            b.jump[r][j] = engine::jump_total(law, counts, up_counts, s);
                        }
                        b.mu_c[r][j] = mu_of[j][mu.step_stride * (i + r)] - compensator;
                    }
                    stream[j] = s;
                }
                for (int r = 0; r < chunk; ++r) {
                    step_block(b, n, r, scheme, delta, with_jumps, width);
                    for (int j = 0; j < n; ++j) {
                        ps[j][i + r + 1] = b.x[j];
                        vs[j][i + r + 1] = b.v[j];
                    }
                }
            }
            // The prices, exponentials of the log prices the steps left.
            for (int j = 0; j < n; ++j) {
                vecmath::exp(ps[j] + 1, ps[j] + 1, static_cast<std::size_t>(steps), width);
            }
        }
    };
    engine::for_each_run(scenarios.count, 2 * rows, threads,
                         [&](R_xlen_t first, R_xlen_t end, int) { walk(first, end); });
    return Rcpp::List::create(Rcpp::Named("price") = price, Rcpp::Named("variance") = variance);
}

}  // namespace heston
}  // namespace quorrin
