#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The bounds cut the line into elementary segments [b(k-1), b(k)) between
// consecutive distinct bound values, and every interval either holds a whole
// segment or none of it: it holds segment k exactly when it holds the point
// b(k-1). A value's intervals are then found by one binary search, and the
// scan visits each value once, adding it to each of its intervals in turn,
// so every interval's sum is still added in increasing j. The segments'
// interval lists can be much larger than the sample when many intervals
// overlap; then the plain scan is used instead.
class Segments {
public:
    // False when the lists would exceed `budget` entries.
    bool build(const double* lower, const double* upper, int nout, R_xlen_t budget) {
        for (int i = 0; i < nout; ++i) {
            // An interval whose bounds hold no number (lower >= upper, or a
            // NaN bound) takes no value and is left out.
            if (lower[i] < upper[i]) {
                points_.push_back(lower[i]);
                points_.push_back(upper[i]);
            }
        }
        std::sort(points_.begin(), points_.end());
        points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
        const size_t segments = points_.size();
        // Entries per segment: an interval holds segments index(lower) + 1
        // to index(upper), counted as differences and summed.
        std::vector<R_xlen_t> starts(segments + 2, 0);
        for (int i = 0; i < nout; ++i) {
            if (!(lower[i] < upper[i])) continue;
            starts[index_of(lower[i]) + 1] += 1;
            starts[index_of(upper[i]) + 1] -= 1;
        }
        R_xlen_t running = 0;
        R_xlen_t total = 0;
        for (size_t k = 0; k <= segments; ++k) {
            running += starts[k];
            starts[k] = total;
            total += running;
            if (total > budget) return false;
        }
        starts[segments + 1] = total;
        first_ = starts;
        members_.assign(static_cast<size_t>(total), 0);
        std::vector<R_xlen_t> next(first_.begin(), first_.end() - 1);
        for (int i = 0; i < nout; ++i) {
            if (!(lower[i] < upper[i])) continue;
            const size_t from = index_of(lower[i]) + 1;
            const size_t to = index_of(upper[i]) + 1;
            for (size_t k = from; k < to; ++k) members_[next[k]++] = i;
        }
        return true;
    }

    // Segment of a value: the number of bound points at or below it, so 0
    // for a value below every bound.
    size_t segment_of(double v) const {
        return static_cast<size_t>(std::upper_bound(points_.begin(), points_.end(), v) -
                                   points_.begin());
    }
    const int* begin(size_t k) const { return members_.data() + first_[k]; }
    const int* end(size_t k) const { return members_.data() + first_[k + 1]; }

private:
    size_t index_of(double point) const {
        return static_cast<size_t>(std::lower_bound(points_.begin(), points_.end(), point) -
                                   points_.begin());
    }
    std::vector<double> points_;
    std::vector<R_xlen_t> first_;
    std::vector<int> members_;
};

// The scan by segments: each value once, into the sums of its intervals.
void scan_by_segment(const Segments& segments, const double* xs, R_xlen_t values, int nout,
                     double* out) {
    std::vector<double> sum(static_cast<size_t>(nout), 0.0);
    std::vector<int> count(static_cast<size_t>(nout), 0);
    InterruptPoll poll;
    for (R_xlen_t start = 0; start < values; start += kChunk) {
        const R_xlen_t end = std::min(values, start + kChunk);
        for (R_xlen_t j = start; j < end; ++j) {
            const double v = xs[j];
            // A NaN value is in no interval.
            if (std::isnan(v)) continue;
            const size_t k = segments.segment_of(v);
            for (const int* i = segments.begin(k); i != segments.end(k); ++i) {
                sum[*i] = sum[*i] + v;
                count[*i] += 1;
            }
        }
        poll.count(end - start);
    }
    for (int i = 0; i < nout; ++i) out[i] = sum[i] / static_cast<double>(count[i]);
}

}  // namespace

Rcpp::NumericVector TAGcorecpp(Rcpp::NumericVector x, Rcpp::NumericVector lower,
                               Rcpp::NumericVector upper, int nx, int nout) {
    // A negative nout is refused here, before anything is read.
    Rcpp::NumericVector means = new_vector(nout, Fill::zeros);
    if (nout <= 0) return means;
    if (nx <= 0) {
        // No value is scanned, so no bound is read (the vectors may be shorter
        // than nout) and every interval's mean is 0.0 / 0.0. The division is
        // made at run time, as for an interval that took no value: folded by
        // the compiler it can give a NaN of the other sign.
        volatile double no_sum = 0.0;
        const double empty_mean = no_sum / 0.0;
        std::fill(means.begin(), means.end(), empty_mean);
        return means;
    }
    check_reads(x.size(), lower.size(), upper.size(), nx, nout);
    const R_xlen_t values = nx;

    const double* xs = x.begin();
    const double* lo = lower.begin();
    const double* up = upper.begin();
    double* out = means.begin();
    // Segment lists of up to a few entries per value cost less than
    // comparing every value with every interval.
    const R_xlen_t budget = 4 * (values + nout);
    Segments segments;
    if (segments.build(lo, up, nout, budget)) {
        scan_by_segment(segments, xs, values, nout, out);
        return means;
    }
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
