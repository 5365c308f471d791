// G2++ paths under streams, in one pass per scenario: each step draws z1
// then z2 from the scenario's stream (substream 0) and takes the exact
// joint step of models/g2.h; r = (x + y) + phi(t). So a scenario's r, x
// and y equal those of R's walk (sim_g2() with eps = list(x, y)) fed the
// odd and even normals of the scenario's stream.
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
// y in the next two blocks of rows.
struct Walk {
    models::G2Step step;
    double x0, y0;
    const double* phi;
    R_xlen_t rows;
    bool factors;

    void column(streams::Engine& s, double* r) const {
        double x = x0, y = y0;
        double* xs = r + rows;
        double* ys = xs + rows;
        r[0] = (x + y) + phi[0];
        if (factors) {
            xs[0] = x;
            ys[0] = y;
        }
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
    }
};

}  // namespace

Rcpp::NumericMatrix stream_g2(double seed_value, int steps, double delta, int output,
                              int threads, Rcpp::NumericVector params, Rcpp::NumericVector start,
                              Rcpp::NumericVector phi, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    engine::check_steps(steps);
    engine::check_threads(threads);
    if (output != 0 && output != 1) refuse("Unknown G2++ output.");
    if (Rf_xlength(params) != 5) refuse("`params` must hold a, sigma, b, eta and rho.");
    if (Rf_xlength(start) != 2) refuse("`start` must hold x0 and y0.");
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    if (Rf_xlength(phi) != rows) refuse("`phi` must hold one value per time point.");
    const R_xlen_t height = output == 1 ? 3 * rows : rows;
    if (height > 2147483647) refuse("Too many time points for the factors of G2++.");
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
    const double* p = params.begin();
    const Walk walk{models::g2_step(p[0], p[1], p[2], p[3], p[4], delta), start[0], start[1],
                    phi.begin(), rows, output == 1};
    Rcpp::NumericMatrix result =
        engine::new_result(static_cast<int>(height), scenarios.count, threads, 2 * rows);
    double* out = result.begin();
    engine::for_each_scenario(scenarios.count, 2 * rows, threads, [&](R_xlen_t k) {
        streams::Engine s = streams::scenario_stream(seed, scenarios.number(k));
        walk.column(s, out + height * k);
    });
    return result;
}

}  // namespace g2
}  // namespace quorrin
