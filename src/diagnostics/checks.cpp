/*
 * Gives R direct access to the vector math and the stream generators, so tests can compare them
 * with known results and benchmarks can time them. The four entry points share one pattern: check
 * the codes and counts, throw invalid_argument on a bad one, make the result, then fill it. The
 * stream functions start a fresh engine from the seed and a scenario number, so equal arguments
 * give equal draws, and the summary sees the very draws that the matrix version returns. Long draw
 * loops report their progress to an interrupt poll.
 */
#include "diagnostics/checks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/random/normal_distribution.hpp>

#include "host/alloc.h"
#include "host/errors.h"
#include "host/interrupt.h"
#include "streams/distributions.h"
#include "streams/ziggurat.h"
#include "vecmath/exp.h"
#include "vecmath/forms.h"
#include "vecmath/log1p_expm1_erfc.h"
#include "walk/inputs.h"

namespace quorrin {
namespace vecmath {

namespace {

// The code is the number of doubles per vector, with 0 for automatic. Other values, 3 for example,
// match no case and reach the throw.
Width read_width(int width) {
    switch (width) {
    case 0: return Width::automatic;
    case 1: return Width::scalar;
    case 2: return Width::sse2;
    case 4: return Width::avx2;
    case 8: return Width::avx512;
    }
    throw std::invalid_argument(
        "Unknown vector width; expected 0 (automatic), 1, 2, 4 or 8 doubles.");
}

using Draw = double (*)(streams::Engine&);

// Boost's normal (a 128-layer ziggurat), the streams' normal of stream
// algorithm 1, for comparison in the benchmarks.
double boost_normal(streams::Engine& engine) {
    // A new distribution object for every draw, so only the engine carries state from one draw to
    // the next.
    return boost::random::normal_distribution<double>()(engine);
}

// The returned pointer also serves as a tag: stream_normals compares it with streams::normal to
// pick a fill instantiation, while the summary calls through it.
Draw read_algorithm(int algorithm) {
    if (algorithm == 0) return &boost_normal;
    if (algorithm == 1) return &streams::normal;
    throw std::invalid_argument(
        "Unknown normal algorithm; expected 0 (Boost's ziggurat) or 1 (256 layers).");
}

// A template on the variate, so that the draw is inlined as in a kernel.
template <Draw draw>
void fill(streams::Engine& stream, double* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = draw(stream);
}

// Zero passes and gives a result without draws.
void check_count(int count) {
    if (count < 0) throw std::invalid_argument("Invalid number of draws; expected at least 0.");
}

}  // namespace

Rcpp::NumericVector vector_math(int width_code, int fn, Rcpp::NumericVector x) {
    const Width width = read_width(width_code);
    if (fn < 0 || fn > 5) {
        throw std::invalid_argument(
            "Unknown function; expected 0 (exp), 1 (log), 2 (the C library's exp), 3 (erfc), "
            "4 (log1p) or 5 (expm1).");
    }
    // Automatic is accepted here because the loop for fn 2 never looks at the width.
    if (fn == 2 && width != Width::automatic && width != Width::scalar) {
        throw std::invalid_argument("The C library's exp has only a scalar version; use width 0 or 1.");
    }
    if (!supported(width)) {
        throw std::invalid_argument(std::string("The ") + width_name(width) +
                                    " version of exp is not available on this machine.");
    }
    // The length is checked as R_xlen_t before the cast to int below, which would not hold a
    // longer one.
    const R_xlen_t n = Rf_xlength(x);
    if (n > 2147483647) throw size_error("At most 2147483647 values per call.");
    // The elements start unset, so every branch below must write all n of them.
    Rcpp::NumericVector out = new_vector(static_cast<int>(n), Fill::none);
    const std::size_t count = static_cast<std::size_t>(n);
    if (fn == 0) {
        exp(x.begin(), out.begin(), count, width);
    } else if (fn == 1) {
        log(x.begin(), out.begin(), count, width);
    } else if (fn == 2) {
        for (R_xlen_t i = 0; i < n; ++i) out[i] = std::exp(x[i]);
    } else if (fn == 3) {
        erfc(x.begin(), out.begin(), count, width);
    } else if (fn == 4) {
        log1p(x.begin(), out.begin(), count, width);
    } else {
        expm1(x.begin(), out.begin(), count, width);
    }
    return out;
}

Rcpp::NumericMatrix stream_normals(double seed_value, int count, int algorithm,
                                   Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_count(count);
    const Draw draw = read_algorithm(algorithm);
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
    Rcpp::NumericMatrix result = new_matrix(count, scenarios.count, Fill::none);
    double* out = result.begin();
    InterruptPoll poll;
    for (int k = 0; k < scenarios.count; ++k) {
        streams::Engine stream = streams::scenario_stream(seed, scenarios.number(k));
        // Column k belongs to scenario number(k), not to scenario k. The cast comes before the
        // product because count * k can exceed an int: 100000 * 30000 is 3e9.
        double* column = out + static_cast<R_xlen_t>(count) * k;
        // The choice is made once per column, outside the loop over draws, so that each
        // instantiation can inline its own normal.
        if (draw == &streams::normal) {
            fill<&streams::normal>(stream, column, count);
        } else {
            fill<&boost_normal>(stream, column, count);
        }
        poll.count(count);
    }
    return result;
}

Rcpp::NumericMatrix stream_normal_summary(double seed_value, int count, int algorithm,
                                          Rcpp::NumericVector thresholds,
                                          Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_count(count);
    const Draw draw = read_algorithm(algorithm);
    const engine::Scenarios scenarios = engine::read_scenarios(scenarios_arg);
    // The product is taken in double, where it cannot overflow as an int would. Exactly 2^30
    // draws, such as 65536 for 16384 scenarios, still pass.
    if (static_cast<double>(count) * scenarios.count > 1073741824.0) {
        throw std::invalid_argument("At most 2^30 draws per call (count times scenarios).");
    }
    const R_xlen_t levels = Rf_xlength(thresholds);
    // Checked before the cast to int, which keeps rows at 1004 or fewer.
    if (levels > 1000) throw std::invalid_argument("At most 1000 thresholds.");
    const int rows = static_cast<int>(levels) + 4;
    Rcpp::NumericMatrix result = new_matrix(rows, scenarios.count);
    const double* t = thresholds.begin();
    for (R_xlen_t j = 0; j < levels; ++j) {
        // The negated comparison also rejects NaN, and equal neighbours fail too. The binary
        // search below relies on this order.
        if (!(t[j] > (j > 0 ? t[j - 1] : R_NegInf))) {
            throw std::invalid_argument("The thresholds must be increasing numbers.");
        }
    }
    // beyond[j]: the draws whose |z| exceeds thresholds 0 to j but not j + 1.
    std::vector<double> beyond(static_cast<std::size_t>(levels));
    InterruptPoll poll;
    for (int k = 0; k < scenarios.count; ++k) {
        streams::Engine stream = streams::scenario_stream(seed, scenarios.number(k));
        double* column = result.begin() + static_cast<R_xlen_t>(rows) * k;
        // The tallies are shared by all scenarios and must restart at zero for each column.
        std::fill(beyond.begin(), beyond.end(), 0.0);
        double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
        int done = 0;
        while (done < count) {
            // Blocks bound the draws between two polls: a count of 150000 runs as 65536, 65536 and
            // 18928.
            const int block = count - done < 65536 ? count - done : 65536;
            for (int i = 0; i < block; ++i) {
                const double z = draw(stream);
                const double z2 = z * z;
                s1 += z;
                s2 += z2;
                s3 += z2 * z;
                s4 += z2 * z2;
                const double a = z < 0.0 ? -z : z;
                // The number of thresholds strictly below |z|. With thresholds 1, 2, 3, a value of
                // 2.5 gives 2 and is tallied in beyond[1]; exactly 2 gives 1, since a draw must
                // exceed a threshold to count. One tally per draw is enough, as the loop after the
                // draws accumulates them.
                const R_xlen_t below = std::lower_bound(t, t + levels, a) - t;
                if (below > 0) beyond[below - 1] += 1.0;
            }
            done += block;
            poll.count(block);
        }
        double total = 0.0;
        // Summing from the top turns the tallies into counts above each threshold: 5, 3, 1 becomes
        // 9, 4, 1.
        for (R_xlen_t j = levels - 1; j >= 0; --j) {
            total += beyond[j];
            column[j] = total;
        }
        column[levels] = s1;
        column[levels + 1] = s2;
        column[levels + 2] = s3;
        column[levels + 3] = s4;
    }
    return result;
}

Rcpp::NumericVector stream_variates(double seed_value, int count, int law, double a,
                                    double b) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_count(count);
    if (law < 0 || law > 3) {
        throw std::invalid_argument(
            "Unknown law; expected 0 (exponential), 1 (gamma), 2 (Poisson) or 3 (binomial).");
    }
    Rcpp::NumericVector out = new_vector(count, Fill::none);
    streams::Engine stream = streams::scenario_stream(seed, 1);
    // Both laws are set up once, ahead of the loop, whichever law was asked for; the one not in
    // use gets a harmless parameter of 0 instead of an a or b meant for another law.
    const streams::BinomialLaws binomials(law == 3 ? b : 0.0, 16);
    const streams::PoissonLaw poisson(law == 2 ? a : 0.0);
    InterruptPoll poll;
    for (int i = 0; i < count; ++i) {
        switch (law) {
        case 0: out[i] = streams::exponential(stream); break;
        case 1: out[i] = streams::gamma(stream, a, b); break;
        case 2: out[i] = poisson(stream); break;
        // Only law 3 arrives here, because the range was checked above.
        default: out[i] = binomials(stream, a); break;
        }
        poll.count(1);
    }
    return out;
}

}  // namespace vecmath
}  // namespace quorrin
