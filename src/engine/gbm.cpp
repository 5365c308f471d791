// Geometric Brownian motion under streams, without jumps, with log-normal
// and with double-exponential jumps: the log-price step of R's path
// (diffusion_step), the jump total added to the finished diffusion sum,
// and the price its exponential.
#include <cmath>

#include "assets/gbm_step.h"
#include "engine/engine.h"
#include "engine/inputs.h"
#include "engine/parallel.h"
#include "host/alloc.h"
#include "streams/distributions.h"

namespace quorrin {
namespace engine {

namespace {

enum class Jumps { none, lognormal, double_exp };

struct JumpLaw {
    Jumps kind;
    double lam_dt;
    double a, b, c;  // lognormal: mean and sd of a log jump; double-exp: up and down scales, p_up
};

JumpLaw read_jumps(const Rcpp::NumericVector& jumps, double delta) {
    const R_xlen_t length = Rf_xlength(jumps);
    if (length == 0) return JumpLaw{Jumps::none, 0, 0, 0, 0};
    const double* p = jumps.begin();
    if (length == 4 && p[0] == 1.0) {
        // log(1 + mu_jump) - sigma_jump^2 / 2, in this order.
        const double l = std::log(p[2] + 1.0);
        double w = p[3] * p[3];
        w = w * 0.5;
        return JumpLaw{Jumps::lognormal, p[1] * delta, l - w, p[3], 0};
    }
    if (length == 5 && p[0] == 2.0) {
        return JumpLaw{Jumps::double_exp, p[1] * delta, 1.0 / p[2], 1.0 / p[3], p[4]};
    }
    throw std::invalid_argument(
        "`jumps` must be empty, c(1, lambda, mu_jump, sigma_jump) or "
        "c(2, lambda, eta_up, eta_down, p_up).");
}

// The sum of `shape` exponential sizes of mean `scale`, by the rule of R's
// path: a zero scale gives 0, an unusable shape or scale NaN, a shape of 0
// gives 0; only a positive finite shape and scale draw.
double gamma_sum(streams::Engine& stream, double shape, double scale) {
    if (!std::isfinite(shape) || !std::isfinite(scale) || shape < 0 || scale <= 0) {
        return scale == 0 ? 0.0 : streams::not_a_number();
    }
    if (shape == 0) return 0.0;
    return streams::gamma(stream, shape, scale);
}

}  // namespace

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
    const streams::BinomialLaws up_counts(law.kind == Jumps::double_exp ? law.c : 0.0, 16);
    const double sq = std::sqrt(delta);
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    Rcpp::NumericMatrix result = new_result(static_cast<int>(rows), scenarios.count, threads);
    double* out = result.begin();
    for_each_scenario(scenarios.count, rows, threads, [&](R_xlen_t k) {
        const std::uint64_t number = scenarios.number(k);
        streams::Engine stream = streams::scenario_stream(seed, number);
        const double* m = mu.column(number);
        const double* v = sigma.column(number);
        double* column = out + rows * k;
        const double start = S0.of(number);
        // Row 0 is the start price itself, not exp(log(S0)).
        column[0] = start;
        double x = std::log(start);
        for (int i = 0; i < steps; ++i) {
            const double z = streams::normal(stream);
            x = diffusion_step(x, m[mu.step_stride * i], v[sigma.step_stride * i], z, delta, sq);
            if (law.kind != Jumps::none) {
                const double n = counts(stream);
                double total = 0.0;
                // A NaN count is not 0 and goes on to give a NaN total.
                if (n != 0) {
                    if (law.kind == Jumps::lognormal) {
                        const double zj = streams::normal(stream);
                        double r = std::sqrt(n);
                        r = r * law.b;
                        r = r * zj;
                        total = r + law.a * n;
                    } else {
                        const double n_up = up_counts(stream, n);
                        const double up = gamma_sum(stream, n_up, law.a);
                        const double down = gamma_sum(stream, n - n_up, law.b);
                        total = up - down;
                    }
                }
                x = x + total;
            }
            column[i + 1] = std::exp(x);
        }
    });
    return result;
}

}  // namespace engine
}  // namespace quorrin
