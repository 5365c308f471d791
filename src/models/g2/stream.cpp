// G2++ paths under streams, every output asked for in one pass per
// scenario: each step draws z1 then z2 from the scenario's stream
// (substream 0) and takes the exact joint step of models/g2/step.h;
// r = (x + y) + phi(t). The exact deflator's third normal z3 of each step
// comes from substream 1, so r, x and y are the same with or without it,
// and each output is the same whichever others are written beside it. A
// scenario's paths equal those of R's walk (sim_g2() with eps = list(x, y,
// i)) fed the odd and even normals of the scenario's stream (and
// substream 1's).
#include "models/g2/routines.h"

#include <cmath>
#include <stdexcept>

#include "models/g2/step.h"
#include "streams/distributions.h"
#include "streams/stream.h"
#include "vecmath/exp.h"
#include "walk/inputs.h"
#include "walk/parallel.h"

namespace quorrin {
namespace g2 {

namespace {

[[noreturn]] void refuse(const char* what) { throw std::invalid_argument(what); }

// The outputs of a walk, as bits of a mask and as places in the array of
// their columns.
enum Output { r_output = 0, x_output = 1, y_output = 2, deflator_output = 3, output_count = 4 };
constexpr unsigned bit(Output o) { return 1u << o; }

struct Walk {
    models::G2Step step;
    models::G2Integral integral;
    double x0, y0;
    const double* phi;
    const double* phi_integral;
    R_xlen_t rows;

    // A scenario's columns of the outputs in `mask`, out[o] that of output o.
    template <unsigned mask>
    void columns(std::uint64_t seed, std::uint64_t scenario, double* const* out) const {
        constexpr bool with_r = (mask & bit(r_output)) != 0;
        constexpr bool with_x = (mask & bit(x_output)) != 0;
        constexpr bool with_y = (mask & bit(y_output)) != 0;
        constexpr bool deflated = (mask & bit(deflator_output)) != 0;
        double* const r = out[r_output];
        double* const xs = out[x_output];
        double* const ys = out[y_output];
        double* const ds = out[deflator_output];
        streams::Engine s = streams::scenario_stream(seed, scenario);
        // The integrals' own stream, drawn only with the deflator.
        streams::Engine s3 = deflated ? streams::scenario_stream(seed, scenario, 1) : s;
        double x = x0, y = y0, d = 1.0;
        if (with_r) r[0] = (x + y) + phi[0];
        if (with_x) xs[0] = x;
        if (with_y) ys[0] = y;
        if (deflated) ds[0] = d;
        for (R_xlen_t i = 1; i < rows; ++i) {
            const double z1 = streams::normal(s);
            const double z2 = streams::normal(s);
            if (deflated) {
                const double z3 = streams::normal(s3);
                ds[i] = -(integral.integral(x, y, z1, z2, z3) + phi_integral[i - 1]);
            }
            step.step(x, y, z1, z2);
            if (with_r) r[i] = (x + y) + phi[i];
            if (with_x) xs[i] = x;
            if (with_y) ys[i] = y;
        }
        if (deflated) {
            // D' = D exp(-(I + phi_i)): the column's exponents at once (the
            // vector exp has the scalar's bits), then their running product.
            vecmath::exp(ds + 1, ds + 1, static_cast<std::size_t>(rows - 1));
            for (R_xlen_t i = 1; i < rows; ++i) {
                d = d * ds[i];
                ds[i] = d;
            }
        }
    }
};

// The checked inputs of a call: the walk and the scenarios.
struct Call {
    Walk walk;
    engine::Scenarios scenarios;
};

Call read_call(double delta, int steps, int threads, bool deflated,
               const Rcpp::NumericVector& params, const Rcpp::NumericVector& start,
               const Rcpp::NumericVector& phi, const Rcpp::NumericVector& deflator,
               const Rcpp::NumericVector& scenarios) {
    engine::check_steps(steps);
    engine::check_threads(threads);
    if (Rf_xlength(params) != 5) refuse("`params` must hold a, sigma, b, eta and rho.");
    if (Rf_xlength(start) != 2) refuse("`start` must hold x0 and y0.");
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    if (Rf_xlength(phi) != rows) refuse("`phi` must hold one value per time point.");
    if (deflated && Rf_xlength(deflator) != 5 + R_xlen_t(steps)) {
        refuse("`deflator` must hold five constants and one value per step.");
    }
    const engine::Scenarios read = engine::read_scenarios(scenarios);
    const double* p = params.begin();
    const double* q = deflated ? deflator.begin() : nullptr;
    const Walk walk{models::g2_step<models::PortableMath>(p[0], p[1], p[2], p[3], p[4], delta),
                    deflated ? models::G2Integral{q[0], q[1], q[2], q[3], q[4]}
                             : models::G2Integral{0.0, 0.0, 0.0, 0.0, 0.0},
                    start[0],
                    start[1],
                    phi.begin(),
                    deflated ? q + 5 : nullptr,
                    rows};
    return Call{walk, read};
}

// Walks every scenario of the call once, writing the outputs of `mask`
// into out[o] (a matrix of rows x scenarios each).
template <unsigned mask>
void walk_scenarios(const Call& call, std::uint64_t seed, int threads, double* const* out) {
    const R_xlen_t rows = call.walk.rows;
    // A step costs about its draws and a write per output.
    const R_xlen_t draws = (mask & bit(deflator_output)) != 0 ? 3 : 2;
    const R_xlen_t writes = ((mask >> 0) & 1u) + ((mask >> 1) & 1u) + ((mask >> 2) & 1u) +
                            ((mask >> 3) & 1u);
    const R_xlen_t work = (draws + writes - 1) * rows;
    engine::for_each_scenario(call.scenarios.count, work, threads, [&](R_xlen_t k) {
        double* column[output_count];
        for (int o = 0; o < output_count; ++o) {
            column[o] = out[o] != nullptr ? out[o] + rows * k : nullptr;
        }
        call.walk.columns<mask>(seed, call.scenarios.number(k), column);
    });
}

// The walk of the outputs `mask` names: the masks the routines ask for.
void walk_outputs(unsigned mask, const Call& call, std::uint64_t seed, int threads,
                  double* const* out) {
    switch (mask) {
        case bit(r_output): walk_scenarios<bit(r_output)>(call, seed, threads, out); break;
        case bit(x_output): walk_scenarios<bit(x_output)>(call, seed, threads, out); break;
        case bit(y_output): walk_scenarios<bit(y_output)>(call, seed, threads, out); break;
        case bit(deflator_output):
            walk_scenarios<bit(deflator_output)>(call, seed, threads, out);
            break;
        case bit(r_output) | bit(x_output) | bit(y_output):
            walk_scenarios<bit(r_output) | bit(x_output) | bit(y_output)>(call, seed, threads,
                                                                          out);
            break;
        case bit(r_output) | bit(deflator_output):
            walk_scenarios<bit(r_output) | bit(deflator_output)>(call, seed, threads, out);
            break;
        default:
            walk_scenarios<bit(r_output) | bit(x_output) | bit(y_output) |
                           bit(deflator_output)>(call, seed, threads, out);
            break;
    }
}

}  // namespace

Rcpp::NumericMatrix stream_g2(double seed_value, int steps, double delta, int output,
                              int threads, Rcpp::NumericVector params, Rcpp::NumericVector start,
                              Rcpp::NumericVector phi, Rcpp::NumericVector deflator,
                              Rcpp::NumericVector scenarios) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    engine::check_steps(steps);
    engine::check_threads(threads);
    if (output < 0 || output > 3) refuse("Unknown G2++ output.");
    const Call call = read_call(delta, steps, threads, output == deflator_output, params, start,
                                phi, deflator, scenarios);
    Rcpp::NumericMatrix result =
        engine::new_result(static_cast<int>(call.walk.rows), call.scenarios.count);
    double* out[output_count] = {nullptr, nullptr, nullptr, nullptr};
    out[output] = result.begin();
    walk_outputs(1u << output, call, seed, threads, out);
    return result;
}

Rcpp::List stream_g2_outputs(double seed_value, int steps, double delta, int factors,
                             int deflated, int threads, Rcpp::NumericVector params,
                             Rcpp::NumericVector start, Rcpp::NumericVector phi,
                             Rcpp::NumericVector deflator, Rcpp::NumericVector scenarios) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    if (factors != 0 && factors != 1) refuse("`factors` must be 0 or 1.");
    if (deflated != 0 && deflated != 1) refuse("`deflated` must be 0 or 1.");
    const Call call =
        read_call(delta, steps, threads, deflated == 1, params, start, phi, deflator, scenarios);
    unsigned mask = bit(r_output);
    if (factors == 1) mask |= bit(x_output) | bit(y_output);
    if (deflated == 1) mask |= bit(deflator_output);
    // Every output is made before any is filled, in the order r, x, y,
    // the deflator.
    Rcpp::List result(1 + 2 * factors + deflated);
    double* out[output_count] = {nullptr, nullptr, nullptr, nullptr};
    int made = 0;
    for (int o = 0; o < output_count; ++o) {
        if ((mask & (1u << o)) == 0) continue;
        Rcpp::NumericMatrix m =
            engine::new_result(static_cast<int>(call.walk.rows), call.scenarios.count);
        result[made++] = m;
        out[o] = m.begin();
    }
    walk_outputs(mask, call, seed, threads, out);
    return result;
}

}  // namespace g2
}  // namespace quorrin
