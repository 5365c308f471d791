// The fused scenario kernel: reads and checks every input on the main
// thread, allocates the outputs once, then walks the scenarios on the
// threads of walk/parallel.h, each with O(factors + drivers) memory of
// its own.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenario/factor.h"
#include "scenario/scenario.h"
#include "vecmath/exp.h"
#include "walk/inputs.h"
#include "walk/parallel.h"

namespace quorrin {
namespace scenario {

namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

std::vector<std::unique_ptr<Factor>> read_factors(const Rcpp::NumericVector& records, int steps,
                                                  double delta, int drivers) {
    std::vector<std::unique_ptr<Factor>> factors;
    const double* v = records.begin();
    const R_xlen_t size = Rf_xlength(records);
    R_xlen_t at = 0;
    while (at < size) {
        const int number = static_cast<int>(factors.size()) + 1;
        if (size - at < 2) {
            refuse("Factor record " + std::to_string(number) + " lacks its code and length.");
        }
        const double code = v[at], length = v[at + 1];
        const double left = static_cast<double>(size - at - 2);
        if (!(code >= 0 && code <= 1000) || code != std::floor(code) || !(length >= 0) ||
            !(length <= left) || !(length <= 2147483647.0) || length != std::floor(length)) {
            refuse("Factor record " + std::to_string(number) +
                   " must start with a whole kind code and a length within the records.");
        }
        const Payload payload{static_cast<int>(code), v + at + 2, static_cast<int>(length), number};
        const Setup setup{steps, delta, drivers, factors};
        factors.push_back(make_factor(payload, setup));
        at += 2 + static_cast<R_xlen_t>(length);
    }
    if (factors.empty()) refuse("A scenario model needs at least one factor record.");
    return factors;
}

}  // namespace

Rcpp::List stream_scenario(double seed_value, int steps, double delta, int threads, int domestic,
                           int antithetic, Rcpp::NumericMatrix factor,
                           Rcpp::NumericVector records, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    engine::check_steps(steps);
    engine::check_threads(threads);
    if (antithetic != 0 && antithetic != 1) refuse("`antithetic` must be 0 or 1.");
    const int D = factor.nrow();
    if (D < 1 || factor.ncol() != D) {
        refuse("The Cholesky factor must be a square matrix of at least one row.");
    }
    const std::vector<std::unique_ptr<Factor>> factors = read_factors(records, steps, delta, D);
    const int F = static_cast<int>(factors.size());
    if (domestic < 1 || domestic > F || !factors[domestic - 1]->is_rate()) {
        refuse("`domestic` must name a short-rate factor, from 1 to " + std::to_string(F) + ".");
    }
    const int dom = domestic - 1;
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
    std::vector<int> first_output(F);
    int outputs = 0;
    for (int f = 0; f < F; ++f) {
        first_output[f] = outputs;
        outputs += factors[f]->outputs();
    }
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    // A scenario's step costs about a draw per driver and an update per factor.
    const double updates = static_cast<double>(rows) * (D + F + 1.0);
    const R_xlen_t work = updates < 4.0e18 ? static_cast<R_xlen_t>(updates) : R_xlen_t(4.0e18);
    // Every output is made before any is filled; the deflator comes last.
    Rcpp::List result(outputs + 1);
    std::vector<double*> out(outputs + 1);
    for (int o = 0; o <= outputs; ++o) {
        Rcpp::NumericMatrix m = engine::new_result(static_cast<int>(rows), scenarios.count);
        result[o] = m;
        out[o] = m.begin();
    }
    const double* L = factor.begin();
    const bool paired = antithetic == 1;
    engine::for_each_run(scenarios.count, work, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        std::vector<double> z(D), w(D), rbar(F), state(static_cast<std::size_t>(F) * Factor::max_state);
        std::vector<double*> column(outputs + 1);
        for (R_xlen_t k = first; k < end; ++k) {
            const std::uint64_t number = scenarios.number(k);
            const bool negate = paired && number % 2 == 0;
            Draws draws{streams::scenario_stream(seed, negate ? number - 1 : number), negate};
            for (int o = 0; o <= outputs; ++o) column[o] = out[o] + rows * k;
            for (int f = 0; f < F; ++f) {
                factors[f]->start(&state[f * Factor::max_state], &column[first_output[f]], number);
            }
            double* deflator = column[outputs];
            double discount = 1.0;
            deflator[0] = discount;
            Step step{0, w.data(), rbar.data(), draws};
            for (int i = 0; i < steps; ++i) {
                for (int d = 0; d < D; ++d) z[d] = draws.normal();
                // ((L[f,1] Z1 + L[f,2] Z2) + ...) + L[f,f] Zf, as correlated shocks group it.
                for (int f = 0; f < D; ++f) {
                    double s = L[f] * z[0];
                    for (int l = 1; l <= f; ++l) s = s + L[f + R_xlen_t(D) * l] * z[l];
                    w[f] = s;
                }
                step.i = i;
                double domestic_integral = 0.0;
                for (int f = 0; f < F; ++f) {
                    const double integral = factors[f]->step(&state[f * Factor::max_state],
                                                             &column[first_output[f]], step);
                    if (f == dom) domestic_integral = integral;
                    rbar[f] = integral / delta;
                }
                discount = discount * vecmath::exp_scalar(-domestic_integral);
                deflator[i + 1] = discount;
            }
        }
    });
    return result;
}

}  // namespace scenario
}  // namespace quorrin
