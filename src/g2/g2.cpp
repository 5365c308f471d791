// G2++ paths under streams, in one pass per scenario: each step draws z1
// then z2 from the scenario's stream (substream 0) and takes the exact
// joint step of models/g2.h; r = (x + y) + phi(t). The exact deflator's
// third normal z3 of each step comes from substream 1, so r, x and y are
// the same with or without it. So a scenario's paths equal those of R's
// walk (sim_g2() with eps = list(x, y, i)) fed the odd and even normals of
// the scenario's stream (and substream 1's).
#include "g2/g2.h"

#include <cmath>
#include <stdexcept>

#include "engine/inputs.h"
#include "engine/parallel.h"
#include "models/g2.h"
#include "streams/distributions.h"
#include "streams/stream.h"

namespace quorrin {
namespace g2 {

namespace {

[[noreturn]] void refuse(const char* what) { throw std::invalid_argument(what); }

// A scenario's column: r in rows 0 .. rows - 1, then with `factors` x and
// y, then with `deflated` the deflator, each in the next block of rows.
struct Walk {
    models::G2Step step;
    models::G2Integral integral;
    double x0, y0;
    const double* phi;
    const double* phi_integral;
    R_xlen_t rows;
    bool factors, deflated;

    void column(std::uint64_t seed, std::uint64_t scenario, double* r) const {
        streams::Engine s = streams::scenario_stream(seed, scenario);
        double x = x0, y = y0, d = 1.0;
        double* xs = r + rows;
        double* ys = xs + rows;
        double* ds = factors ? ys + rows : r + rows;
        r[0] = (x + y) + phi[0];
        if (factors) {
            xs[0] = x;
            ys[0] = y;
        }
        if (!deflated) {
            for (R_xlen_t i = 1; i < rows; ++i) {
                const double z1 = streams::normal(s);
                const double z2 = streams::normal(s);
                step.step(x, y, z1, z2);
                r[i] = (x + y) + phi[i];
                if (factors) {
                    xs[i] = x;
                    ys[i] = y;
                }
            }
            return;
        }
        streams::Engine s3 = streams::scenario_stream(seed, scenario, 1);
        ds[0] = d;
        for (R_xlen_t i = 1; i < rows; ++i) {
            const double z1 = streams::normal(s);
            const double z2 = streams::normal(s);
            const double z3 = streams::normal(s3);
            const double area = integral.integral(x, y, z1, z2, z3);
            d = d * std::exp(-(area + phi_integral[i - 1]));
            step.step(x, y, z1, z2);
            r[i] = (x + y) + phi[i];
            if (factors) {
                xs[i] = x;
                ys[i] = y;
            }
            ds[i] = d;
        }
    }
};

}  // namespace

Rcpp::NumericMatrix stream_g2(double seed_value, int steps, double delta, int output,
                              int threads, Rcpp::NumericVector params, Rcpp::NumericVector start,
                              Rcpp::NumericVector phi, Rcpp::NumericVector deflator,
                              Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    engine::check_steps(steps);
    engine::check_threads(threads);
    if (output < 0 || output > 3) refuse("Unknown G2++ output.");
    const bool factors = (output & 1) != 0;
    const bool deflated = (output & 2) != 0;
    if (Rf_xlength(params) != 5) refuse("`params` must hold a, sigma, b, eta and rho.");
    if (Rf_xlength(start) != 2) refuse("`start` must hold x0 and y0.");
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    if (Rf_xlength(phi) != rows) refuse("`phi` must hold one value per time point.");
    if (deflated && Rf_xlength(deflator) != 5 + R_xlen_t(steps)) {
        refuse("`deflator` must hold five constants and one value per step.");
    }
    const R_xlen_t height = rows * (1 + (factors ? 2 : 0) + (deflated ? 1 : 0));
    if (height > 2147483647) refuse("Too many time points for the outputs of G2++.");
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
    const double* p = params.begin();
    const double* q = deflated ? deflator.begin() : nullptr;
    const Walk walk{models::g2_step(p[0], p[1], p[2], p[3], p[4], delta),
                    deflated ? models::G2Integral{q[0], q[1], q[2], q[3], q[4]}
                             : models::G2Integral{0.0, 0.0, 0.0, 0.0, 0.0},
                    start[0],
                    start[1],
                    phi.begin(),
                    deflated ? q + 5 : nullptr,
                    rows,
                    factors,
                    deflated};
    const R_xlen_t work = (deflated ? 3 : 2) * rows;
    Rcpp::NumericMatrix result =
        engine::new_result(static_cast<int>(height), scenarios.count, threads, work);
    double* out = result.begin();
    engine::for_each_scenario(scenarios.count, work, threads, [&](R_xlen_t k) {
        walk.column(seed, scenarios.number(k), out + height * k);
    });
    return result;
}

}  // namespace g2
}  // namespace quorrin
