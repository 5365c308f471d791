// Independent and correlated standard normal shocks under streams.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "shocks/stream.h"
#include "host/alloc.h"
#include "streams/distributions.h"
#include "walk/inputs.h"
#include "walk/parallel.h"

namespace quorrin {
namespace engine {

Rcpp::NumericMatrix stream_shocks(double seed_value, int steps, int threads,
                                  Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_steps(steps);
    check_threads(threads);
    const Scenarios scenarios = read_scenarios(scenarios_arg);
    Rcpp::NumericMatrix result = new_result(steps, scenarios.count);
    double* out = result.begin();
    const R_xlen_t rows = steps;
    for_each_scenario(scenarios.count, rows, threads, [&](R_xlen_t k) {
        streams::Engine stream = streams::scenario_stream(seed, scenarios.number(k));
        double* column = out + rows * k;
        for (int i = 0; i < steps; ++i) column[i] = streams::normal(stream);
    });
    return result;
}

Rcpp::List stream_correlated(double seed_value, int steps, int threads,
                             Rcpp::NumericMatrix factor, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_steps(steps);
    check_threads(threads);
    const int k = factor.nrow();
    if (k < 1 || factor.ncol() != k) {
        throw std::invalid_argument("The Cholesky factor must be a square matrix of at least one row.");
    }
    const Scenarios scenarios = read_scenarios(scenarios_arg);
    const R_xlen_t rows = steps;
    // A scenario costs about k (k + 1) / 2 updates per step and factor.
    // Counted in double, which cannot overflow; the slice size needs no more.
    const double updates = static_cast<double>(rows) * k * (k + 1.0) / 2.0;
    const R_xlen_t work = updates < 4.0e18 ? static_cast<R_xlen_t>(updates) : R_xlen_t(4.0e18);
    // Every factor's matrix is made before any is filled.
    Rcpp::List result(k);
    std::vector<double*> out(k);
    for (int f = 0; f < k; ++f) {
        Rcpp::NumericMatrix m = new_result(steps, scenarios.count);
        result[f] = m;
        out[f] = m.begin();
    }
    const double* L = factor.begin();
    // One step-long sum per thread, made here on the main thread; no more
    // threads than scenarios, so the sums are never larger than a factor's
    // matrix.
    const int used = planned_threads(threads, scenarios.count, work);
    std::vector<double> sums(scenarios.count > 0 ? static_cast<std::size_t>(rows) * used : 0);
    for_each_run(scenarios.count, work, used, [&](R_xlen_t first, R_xlen_t end, int member) {
        for (R_xlen_t s = first; s < end; ++s) {
            const std::uint64_t number = scenarios.number(s);
            for (int f = 0; f < k; ++f) {
                streams::Engine stream = streams::scenario_stream(seed, number, f);
                double* column = out[f] + rows * s;
                for (int i = 0; i < steps; ++i) column[i] = streams::normal(stream);
            }
            // Factor f combines the independent draws 1 to f only: from the last
            // factor to the first, each result replaces its own draw, with the
            // grouping ((L[f,1] Z1 + L[f,2] Z2) + ...) in every element, summed
            // a whole column at a time.
            double* sum = sums.data() + rows * member;
            for (int f = k - 1; f >= 0; --f) {
                const double* z0 = out[0] + rows * s;
                for (int i = 0; i < steps; ++i) sum[i] = L[f] * z0[i];
                for (int l = 1; l <= f; ++l) {
                    const double weight = L[f + R_xlen_t(k) * l];
                    const double* z = out[l] + rows * s;
                    for (int i = 0; i < steps; ++i) sum[i] = sum[i] + weight * z[i];
                }
                double* column = out[f] + rows * s;
                for (int i = 0; i < steps; ++i) column[i] = sum[i];
            }
        }
    });
    return result;
}

}  // namespace engine
}  // namespace quorrin
