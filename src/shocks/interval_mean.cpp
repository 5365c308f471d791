#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/alloc.h"
#include "host/errors.h"
#include "host/interrupt.h"
#include "shocks/shocks.h"

namespace quorrin {

namespace {

// Intervals summed together in one pass over the sample.
constexpr int kBlock = 8;
// Sample values scanned between two interrupt polls.
constexpr R_xlen_t kChunk = R_xlen_t(1) << 14;

// The reads of a scan interval by interval, value by value (x[j], then
// lower[i], then upper[i] for each j of interval i) fail first at the first
// read past a vector's end. Only interval 0 can find x short: at j = 0 when
// x is empty, after interval 0's bounds were read at j = 0 when x has fewer
// than nx values. Later intervals can only find their bounds missing, the
// first at the shorter bound vector's length (lower is read first, and
// either way index and extent are that length). Called with nx, nout >= 1.
void check_reads(R_xlen_t x_length, R_xlen_t lower_length, R_xlen_t upper_length, int nx,
                 int nout) {
    if (x_length == 0 || lower_length == 0 || upper_length == 0) throw_index_error(0, 0);
    if (x_length < nx) throw_index_error(x_length, x_length);
    const R_xlen_t bounds = std::min(lower_length, upper_length);
    if (bounds < nout) throw_index_error(bounds, bounds);
}

// v when `in`, +0.0 otherwise, without a branch (which random data would
// mispredict half the time).
inline double kept(double v, bool in) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= -static_cast<std::uint64_t>(in);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// One interval's share of a value. Ordered comparisons: a NaN value or
// bound is never in. Adding +0.0 for a value outside leaves the sum's bits
// alone: it starts at +0 and never becomes -0 (round to nearest gives +0
// for x + -x and for +0 + -0), and a NaN sum stays the same NaN. So the sum
// is that of the values inside, added in increasing j.
inline void take(double v, double lower, double upper, double& sum, int& count) {
    const bool in = (v >= lower) & (upper > v);
    sum = sum + kept(v, in);
    count += in;
}

}  // namespace

Rcpp::NumericVector TAGcorecpp(Rcpp::NumericVector x, Rcpp::NumericVector lower,
                               Rcpp::NumericVector upper, int nx, int nout) {
    // A negative nout is refused here, before anything is read.
    Rcpp::NumericVector means = new_vector(nout, Fill::zeros);
    if (nout <= 0) return means;
    if (nx > 0) check_reads(x.size(), lower.size(), upper.size(), nx, nout);
    const R_xlen_t values = nx > 0 ? nx : 0;

    const double* xs = x.begin();
    const double* lo = lower.begin();
    const double* up = upper.begin();
    double* out = means.begin();
    InterruptPoll poll;
    for (int i0 = 0; i0 < nout; i0 += kBlock) {
        // kBlock intervals share each read of a value and keep independent
        // sums, whose additions overlap in the processor. The order of the
        // loops does not change a bit: each sum is still added in increasing
        // j. Lanes past the last interval get NaN bounds, which take no
        // value, and are discarded.
        const int width = std::min(kBlock, nout - i0);
        double lower_bound[kBlock];
        double upper_bound[kBlock];
        double sum[kBlock];
        int count[kBlock];
        for (int k = 0; k < kBlock; ++k) {
            lower_bound[k] = k < width ? lo[i0 + k] : R_NaN;
            upper_bound[k] = k < width ? up[i0 + k] : R_NaN;
            sum[k] = 0.0;
            count[k] = 0;
        }
        for (R_xlen_t start = 0; start < values; start += kChunk) {
            const R_xlen_t end = std::min(values, start + kChunk);
            for (R_xlen_t j = start; j < end; ++j) {
                const double v = xs[j];
                for (int k = 0; k < kBlock; ++k) {
                    take(v, lower_bound[k], upper_bound[k], sum[k], count[k]);
                }
            }
            poll.count((end - start) * kBlock);
        }
        // An interval that took no value gets 0.0 / 0.0, NaN.
        for (int k = 0; k < width; ++k) out[i0 + k] = sum[k] / static_cast<double>(count[k]);
    }
    return means;
}

}  // namespace quorrin
