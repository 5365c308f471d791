// Ornstein-Uhlenbeck (exact, Euler) and Cox-Ingersoll-Ross (exact, QE,
// full-truncation Euler) paths under streams. The updates are those of the routines of R's path, with
// the same forms and the same grouping, so a stream's paths equal those
// routines fed the stream's shocks wherever the scheme draws nothing else.
#include <cmath>

#include "engine/engine.h"
#include "engine/inputs.h"
#include "engine/lanes.h"
#include "engine/parallel.h"
#include "host/alloc.h"
#include "meanrev/cir_sound_step.h"
#include "meanrev/common.h"
#include "streams/distributions.h"

namespace quorrin {
namespace engine {

namespace {

using meanrev::Theta;

// One OU update, x -> next(x, z), in the form and grouping of R's path.
struct OuUpdate {
    meanrev::Form form;
    bool exact;
    double a, b, c, s;  // the form's constants, named as below
    double next(double x, double z) const {
        if (form == meanrev::Form::pure_diffusion) return x + z * s;
        if (exact) {
            // a = k, b = m, s = sd.
            if (form == meanrev::Form::general) return (x * a + b) + z * s;
            return x * a + z * s;
        }
        // Euler: a = theta[0], b = theta[1], c = delta (general) or
        // a = 1 - theta[1] delta (no drift).
        if (form == meanrev::Form::general) {
            const double p = b * x;
            const double q = a - p;
            const double r = q * c;
            const double u = x + r;
            return u + z * s;
        }
        return x * a + z * s;
    }
};

OuUpdate ou_update(const Theta& t, double delta, bool exact) {
    const meanrev::Form form = meanrev::choose_form(t);
    OuUpdate u{form, exact, 0, 0, 0, t.t2 * std::sqrt(delta)};
    if (form == meanrev::Form::pure_diffusion) return u;
    if (exact) {
        const double e2 = std::exp((-2.0 * t.t1) * delta);
        const double v = (1.0 - e2) / (t.t1 + t.t1);
        u.s = t.t2 * std::sqrt(v);
        u.a = std::exp((-t.t1) * delta);
        if (form == meanrev::Form::general) u.b = (t.t0 / t.t1) * (1.0 - u.a);
    } else if (form == meanrev::Form::general) {
        u.a = t.t0;
        u.b = t.t1;
        u.c = delta;
    } else {
        u.a = 1.0 - t.t1 * delta;
    }
    return u;
}

}  // namespace

Rcpp::NumericMatrix stream_ou(double seed_value, int steps, double delta, int method,
                              int threads, Rcpp::NumericVector x0_arg,
                              Rcpp::NumericVector theta, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_steps(steps);
    check_threads(threads);
    if (method != 0 && method != 1) throw std::invalid_argument("Unknown OU method.");
    const Theta t = meanrev::read_theta(theta);
    const Scenarios scenarios = read_scenarios(scenarios_arg);
    const PerScenario x0 = read_per_scenario(x0_arg, scenarios, "x0");
    const OuUpdate update = ou_update(t, delta, method == 0);
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    Rcpp::NumericMatrix result = new_result(static_cast<int>(rows), scenarios.count, threads);
    double* out = result.begin();
    for_each_run(scenarios.count, rows, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        walk_lanes(first, end, rows, out, seed, scenarios, x0,
                   [&](double x, streams::Engine& s) { return update.next(x, streams::normal(s)); },
                   [](double x) { return x; });
    });
    return result;
}

Rcpp::NumericMatrix stream_cir(double seed_value, int steps, double delta, int method,
                               int threads, Rcpp::NumericVector x0_arg,
                               Rcpp::NumericVector params, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_steps(steps);
    check_threads(threads);
    if (method < 0 || method > 2) throw std::invalid_argument("Unknown CIR method.");
    // Exact: (k, c, d) of the transition law; QE and Euler: theta.
    const Theta p = meanrev::read_theta(params);
    const Scenarios scenarios = read_scenarios(scenarios_arg);
    const PerScenario x0 = read_per_scenario(x0_arg, scenarios, "x0");
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    Rcpp::NumericMatrix result = new_result(static_cast<int>(rows), scenarios.count, threads);
    double* out = result.begin();
    const double k = p.t0, c = p.t1, df = p.t2;
    // Strictly greater: df == 1 and a NaN df take the Poisson mixture.
    const bool shifted = df > 1.0;
    // The chi-square with d - 1 degrees of freedom of the shifted method.
    const double shape = (df - 1.0) * 0.5;
    // Set up once when usable; an infinite shape takes gamma()'s NaN.
    const bool fixed_law = shifted && std::isfinite(shape);
    const streams::GammaLaw chi_square_law(fixed_law ? shape : 1.0, 2.0);
    const auto chi_square = [&](streams::Engine& s) {
        return fixed_law ? chi_square_law(s) : streams::gamma(s, shape, 2.0);
    };
    const CirQeConstants qe = cir_qe_constants(p.t0, p.t1, p.t2, delta);
    const auto same = [](double x) { return x; };
    for_each_run(scenarios.count, rows, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        if (method == 1) {
            walk_lanes(first, end, rows, out, seed, scenarios, x0,
                       [&](double x, streams::Engine& s) {
                           return cir_qe_step(x, qe, streams::normal(s));
                       },
                       same);
        } else if (method == 2) {
            walk_lanes(first, end, rows, out, seed, scenarios, x0,
                       [&](double x, streams::Engine& s) {
                           return cir_truncated_euler_step(x, p.t0, p.t1, p.t2, delta,
                                                           streams::normal(s));
                       },
                       [](double x) { return cir_truncated_euler_value(x); });
        } else if (shifted) {
            walk_lanes(first, end, rows, out, seed, scenarios, x0,
                       [&](double x, streams::Engine& s) {
                           const double lambda = (x * k) / c;
                           const double z = streams::normal(s);
                           const double chisq = chi_square(s);
                           // A negative lambda gives a NaN root and a NaN value.
                           const double r = z + std::sqrt(lambda);
                           return (r * r + chisq) * c;
                       },
                       same);
        } else {
            walk_lanes(first, end, rows, out, seed, scenarios, x0,
                       [&](double x, streams::Engine& s) {
                           const double lambda = (x * k) / c;
                           const double count = streams::poisson(s, lambda * 0.5);
                           const double d = 2.0 * count + df;
                           return streams::gamma(s, d * 0.5, 2.0) * c;
                       },
                       same);
        }
    });
    return result;
}

}  // namespace engine
}  // namespace quorrin
