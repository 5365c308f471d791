// G2++ paths under streams, in one pass per scenario and output: each step
// draws z1 then z2 from the scenario's stream (substream 0) and takes the
// exact joint step of models/g2/step.h; r = (x + y) + phi(t). The exact
// deflator's third normal z3 of each step comes from substream 1, so r, x
// and y are the same with or without it. A scenario's paths equal those of
// R's walk (sim_g2() with eps = list(x, y, i)) fed the odd and even normals
// of the scenario's stream (and substream 1's).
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

// A scenario's column of one output: r (0), x (1), y (2) or the deflator
// (3). Each output walks the whole scenario again, which costs less than
// writing the others and splitting them apart, and keeps the memory of a
// call to its result.
struct Walk {
    models::G2Step step;
    models::G2Integral integral;
    double x0, y0;
    const double* phi;
    const double* phi_integral;
    R_xlen_t rows;

    template <int output>
    static double value(double x, double y, double shift) {
        if (output == 0) return (x + y) + shift;
        return output == 1 ? x : y;
    }

    template <int output>
    void column(std::uint64_t seed, std::uint64_t scenario, double* out) const {
        streams::Engine s = streams::scenario_stream(seed, scenario);
        double x = x0, y = y0;
        if (output == 3) {
            streams::Engine s3 = streams::scenario_stream(seed, scenario, 1);
            double d = 1.0;
            out[0] = d;
            for (R_xlen_t i = 1; i < rows; ++i) {
                const double z1 = streams::normal(s);
                const double z2 = streams::normal(s);
                const double z3 = streams::normal(s3);
                const double area = integral.integral(x, y, z1, z2, z3);
                d = d * vecmath::exp_scalar(-(area + phi_integral[i - 1]));
                step.step(x, y, z1, z2);
                out[i] = d;
            }
            return;
        }
        out[0] = value<output>(x, y, phi[0]);
        for (R_xlen_t i = 1; i < rows; ++i) {
            const double z1 = streams::normal(s);
            const double z2 = streams::normal(s);
            step.step(x, y, z1, z2);
            out[i] = value<output>(x, y, phi[i]);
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
    const bool deflated = output == 3;
    if (Rf_xlength(params) != 5) refuse("`params` must hold a, sigma, b, eta and rho.");
    if (Rf_xlength(start) != 2) refuse("`start` must hold x0 and y0.");
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    if (Rf_xlength(phi) != rows) refuse("`phi` must hold one value per time point.");
    if (deflated && Rf_xlength(deflator) != 5 + R_xlen_t(steps)) {
        refuse("`deflator` must hold five constants and one value per step.");
    }
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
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
    const R_xlen_t work = (deflated ? 3 : 2) * rows;
    Rcpp::NumericMatrix result =
        engine::new_result(static_cast<int>(rows), scenarios.count);
    double* out = result.begin();
    engine::for_each_scenario(scenarios.count, work, threads, [&](R_xlen_t k) {
        const std::uint64_t number = scenarios.number(k);
        double* column = out + rows * k;
        switch (output) {
            case 0: walk.column<0>(seed, number, column); break;
            case 1: walk.column<1>(seed, number, column); break;
            case 2: walk.column<2>(seed, number, column); break;
            default: walk.column<3>(seed, number, column); break;
        }
    });
    return result;
}

}  // namespace g2
}  // namespace quorrin
