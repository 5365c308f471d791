// The fused scenario kernel: reads and checks every input on the main
// thread, allocates the outputs once, then walks the scenarios on the
// threads of walk/parallel.h, each with O(factors + drivers) memory of
// its own.
#include <algorithm>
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

// Each record becomes a Factor, and every scenario is stepped through the factors in record order,
// so a factor can read in rbar the step means that earlier short rates have just written.
// Scenarios advance in groups of up to Factor::lanes, and each group starts its factors, takes all
// its steps, then finishes its columns. Threads share the factors and the table of output pointers
// without changing them, and each scenario writes only its own column of each output. The
// deflator's column is scratch space for negated integrals until its group's last step.
[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

// Walks the flat vector with a cursor: records of 6 and 7 payload values fill 17 entries, and `at`
// goes 0, 8, 17. Payloads point into `records` rather than copying it, and a factor may keep such
// a pointer (its shift, for one), so `records` must outlive the factors.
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
        // The comparisons are negated so that a NaN fails them. They also come before the casts to
        // int below, which are undefined for a double out of range. A length of 0 passes here and
        // is left to the factory to judge.
        if (!(code >= 0 && code <= 1000) || code != std::floor(code) || !(length >= 0) ||
            !(length <= left) || !(length <= 2147483647.0) || length != std::floor(length)) {
            refuse("Factor record " + std::to_string(number) +
                   " must start with a whole kind code and a length within the records.");
        }
        const Payload payload{static_cast<int>(code), v + at + 2, static_cast<int>(length), number};
        // Setup carries the factors made so far, which is why a record can take its drift only
        // from a factor listed before it.
        const Setup setup{steps, delta, drivers, factors};
        factors.push_back(make_factor(payload, setup));
        at += 2 + static_cast<R_xlen_t>(length);
    }
    if (factors.empty()) refuse("A scenario model needs at least one factor record.");
    return factors;
}

}  // namespace

// The arguments are checked and the factors built before any output is allocated, so a bad record
// costs no large matrix. A scenario's stream comes from the seed and its own number, so neither
// the thread count nor its place in the list chooses its draws.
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
    // The range is tested first because is_rate() is reached through the index domestic - 1.
    if (domestic < 1 || domestic > F || !factors[domestic - 1]->is_rate()) {
        refuse("`domestic` must name a short-rate factor, from 1 to " + std::to_string(F) + ".");
    }
    const int dom = domestic - 1;
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
    std::vector<int> first_output(F);
    std::vector<char> is_rate(F);
    for (int f = 0; f < F; ++f) is_rate[f] = factors[f]->is_rate();
    // A running total gives each factor its first matrix: factors with 1, 2 and 1 outputs start at
    // 0, 1 and 3, and the deflator takes index 4.
    int outputs = 0;
    for (int f = 0; f < F; ++f) {
        first_output[f] = outputs;
        outputs += factors[f]->outputs();
    }
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    // A scenario's step costs about a draw per driver and an update per factor.
    const double updates = static_cast<double>(rows) * (D + F + 1.0);
    // The cap keeps the conversion defined, since 4.0e18 is below the largest 64-bit integer,
    // about 9.2e18.
    const R_xlen_t work = updates < 4.0e18 ? static_cast<R_xlen_t>(updates) : R_xlen_t(4.0e18);
    // Every output is made before any is filled; the deflator comes last.
    Rcpp::List result(outputs + 1);
    std::vector<double*> out(outputs + 1);
    // R's allocator must not be called from worker threads, so the matrices are made here and the
    // threads see only raw pointers. `result` keeps the matrices protected meanwhile.
    for (int o = 0; o <= outputs; ++o) {
        Rcpp::NumericMatrix m = engine::new_result(static_cast<int>(rows), scenarios.count);
        result[o] = m;
        out[o] = m.begin();
    }
    const double* L = factor.begin();
    const bool paired = antithetic == 1;
    constexpr int lanes = Factor::lanes;
    // Runs of neighbouring scenarios whose columns span about 2 MiB of each
    // output, so that the threads first touch pages of their own.
    engine::for_each_run(scenarios.count, work, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        const std::size_t per_lane_state = static_cast<std::size_t>(F) * Factor::max_state;
        // One set of buffers serves a whole run. They must not be resized after this, because the
        // tables below hold addresses inside them.
        std::vector<double> z(D), w(lanes * D), rbar(lanes * F), integral(lanes),
            state(lanes * per_lane_state);
        std::vector<double*> column(lanes * (outputs + 1));
        // Lane j's state and columns of factor f, as step_lanes() takes them.
        std::vector<double*> factor_state(lanes * F);
        std::vector<double* const*> factor_column(lanes * F);
        for (int j = 0; j < lanes; ++j) {
            for (int f = 0; f < F; ++f) {
                // State is laid out by lane but the pointers are grouped by factor, so one
                // factor's pointers for all lanes are adjacent, as step_lanes() needs.
                factor_state[f * lanes + j] = &state[j * per_lane_state + f * Factor::max_state];
                // This is the address of a slot in `column`, not of the data. Each group refills
                // the slots with its own columns, and these addresses stay valid.
                factor_column[f * lanes + j] = &column[j * (outputs + 1) + first_output[f]];
            }
        }
        std::vector<Draws> draws(lanes, Draws{streams::Engine(0), false});
        std::vector<Step> step;
        step.reserve(lanes);
        for (int j = 0; j < lanes; ++j) step.push_back(Step{0, &w[j * D], &rbar[j * F], draws[j]});
        for (R_xlen_t k = first; k < end; k += lanes) {
            // The last group of a run may be short, and its unused lanes are then neither started
            // nor stepped.
            const int count = static_cast<int>(std::min<R_xlen_t>(lanes, end - k));
            for (int j = 0; j < count; ++j) {
                const std::uint64_t number = scenarios.number(k + j);
                // Scenarios pair as (1, 2), (3, 4) and so on: number 4 takes stream 3 with the
                // negate flag set. Only the number decides this, so it holds even when the partner
                // is not listed.
                const bool negate = paired && number % 2 == 0;
                draws[j] = Draws{streams::scenario_stream(seed, negate ? number - 1 : number),
                                 negate};
                double** c = &column[j * (outputs + 1)];
                // Matrices are stored by column, so scenario k + j begins rows * (k + j) values
                // in. This must precede start(), which writes row 0.
                for (int o = 0; o <= outputs; ++o) c[o] = out[o] + rows * (k + j);
                for (int f = 0; f < F; ++f) {
                    factors[f]->start(factor_state[f * lanes + j], factor_column[f * lanes + j],
                                      number);
                }
                c[outputs][0] = 1.0;
            }
            for (int i = 0; i < steps; ++i) {
                for (int j = 0; j < count; ++j) {
                    double* wj = &w[j * D];
                    // All D normals of a lane are drawn before any factor takes this step.
                    // Changing that order would change the results.
                    for (int d = 0; d < D; ++d) z[d] = draws[j].normal();
                    // ((L[f,1] Z1 + L[f,2] Z2) + ...) + L[f,f] Zf, as correlated shocks group it.
                    for (int f = 0; f < D; ++f) {
                        double s = L[f] * z[0];
                        // L is stored by column, so row f, column l is L[f + D * l]; for D = 2 the
                        // second shock is L[1] z[0] + L[3] z[1]. Entries above the diagonal are
                        // not read, and the index is widened so that D * l cannot overflow an int.
                        for (int l = 1; l <= f; ++l) s = s + L[f + R_xlen_t(D) * l] * z[l];
                        wj[f] = s;
                    }
                    step[j].i = i;
                }
                for (int f = 0; f < F; ++f) {
                    // `integral` is shared by all factors, so the mean and the deflator entry must
                    // be taken from it before the next factor steps.
                    factors[f]->step_lanes(count, &factor_state[f * lanes],
                                           &factor_column[f * lanes], step.data(),
                                           integral.data());
                    // Only a short rate's mean is read.
                    if (is_rate[f]) {
                        for (int j = 0; j < count; ++j) rbar[j * F + f] = integral[j] / delta;
                    }
                    // The deflator's column holds -I until the walk's end.
                    if (f == dom) {
                        for (int j = 0; j < count; ++j) {
                            column[j * (outputs + 1) + outputs][i + 1] = -integral[j];
                        }
                    }
                }
            }
            for (int j = 0; j < count; ++j) {
                for (int f = 0; f < F; ++f) factors[f]->finish(factor_column[f * lanes + j], steps);
                // D_{i+1} = D_i exp(-I_i), D_0 = 1.
                double* deflator = column[j * (outputs + 1) + outputs];
                // Works in place from row 1, leaving the 1 in row 0. Integrals 0.01 and 0.02 are
                // stored as -0.01 and -0.02, become 0.99005 and 0.98020, and the running product
                // below turns them into 0.99005 and 0.97045.
                vecmath::exp(deflator + 1, deflator + 1, static_cast<std::size_t>(steps));
                double discount = 1.0;
                for (int i = 1; i <= steps; ++i) {
                    discount = discount * deflator[i];
                    deflator[i] = discount;
                }
            }
        }
    }, rows);
    return result;
}

}  // namespace scenario
}  // namespace quorrin
