// PTRD Poisson counts (streams/distributions.h) of several lanes at once,
// lane j drawing from its own engine: the lanes' tries go in rounds, and
// the logs of a round's density tests are taken together by the vector log
// and log1p (vecmath/forms.h, the scalar's bits). Each lane draws the words
// of its tries in the scalar's order and takes the scalar's operations, so
// its count is poisson()'s; only the lanes' turns interleave.
#ifndef QUORRIN_STREAMS_POISSON_LANES_H
#define QUORRIN_STREAMS_POISSON_LANES_H

#include "streams/distributions.h"
#include "streams/stream.h"
#include "vecmath/forms.h"

namespace quorrin {
namespace streams {

namespace lanes_detail {

// n rounded up to whole vectors of the widest width (8 doubles), so that
// the vector forms take none of a call's values one at a time.
constexpr int padded(int n) { return (n + 7) / 8 * 8; }

}  // namespace lanes_detail

// count[j] = poisson(*engines[j], mean[j]) for j < n <= MaxLanes, every
// mean in [inversion_below, largest_count].
template <int MaxLanes>
void ptrd_counts(Engine* const* engines, const double* mean, double* count, int n) {
    constexpr int room = lanes_detail::padded(MaxLanes);
    count_detail::PtrdConstants c[MaxLanes];
    // The laws' logs: of 1 / alpha in [0, w), of the mean in [w, 2 w), the
    // padding 1.
    double law_logs[2 * room];
    const int w = lanes_detail::padded(n);
    for (int j = 0; j < 2 * w; ++j) law_logs[j] = 1.0;
    for (int j = 0; j < n; ++j) {
        c[j] = count_detail::ptrd_constants(mean[j]);
        law_logs[j] = count_detail::ptrd_inverse_alpha(c[j]);
        law_logs[w + j] = mean[j];
    }
    vecmath::log(law_logs, law_logs, static_cast<std::size_t>(2 * w));
    int pending[MaxLanes];
    int left = n;
    for (int j = 0; j < n; ++j) pending[j] = j;
    count_detail::PtrdTry tries[MaxLanes];
    int tested[MaxLanes];
    // A round's test logs, t lanes padded to tp: of v in [0, tp), of the
    // hat in [tp, 2 tp), of k in [2 tp, 3 tp); and log1p((k - mu) / mu).
    double logs[3 * room], log1p_gaps[room];
    while (left > 0) {
        int t = 0, still = 0;
        for (int i = 0; i < left; ++i) {
            const int j = pending[i];
            tries[j] = count_detail::ptrd_try(*engines[j], c[j]);
            if (tries[j].verdict == count_detail::PtrdVerdict::accept) {
                count[j] = tries[j].k;
            } else if (tries[j].verdict == count_detail::PtrdVerdict::reject) {
                pending[still++] = j;
            } else {
                tested[t++] = j;
            }
        }
        if (t > 0) {
            const int tp = lanes_detail::padded(t);
            for (int i = t; i < tp; ++i) {
                logs[i] = logs[tp + i] = logs[2 * tp + i] = 1.0;
                log1p_gaps[i] = 0.0;
            }
            for (int i = 0; i < t; ++i) {
                const int j = tested[i];
                logs[i] = tries[j].v;
                logs[tp + i] = count_detail::ptrd_hat(c[j], tries[j].us);
                logs[2 * tp + i] = tries[j].k;
                log1p_gaps[i] = (tries[j].k - mean[j]) / mean[j];
            }
            vecmath::log(logs, logs, static_cast<std::size_t>(3 * tp));
            vecmath::log1p(log1p_gaps, log1p_gaps, static_cast<std::size_t>(tp));
            for (int i = 0; i < t; ++i) {
                const int j = tested[i];
                const double k = tries[j].k;
                const double log_probability =
                    k < 10.0 ? count_detail::log_poisson_probability_small(k, mean[j],
                                                                           law_logs[w + j])
                             : count_detail::log_poisson_probability_of(k, mean[j],
                                                                        log1p_gaps[i],
                                                                        logs[2 * tp + i]);
                if (count_detail::ptrd_accepts(logs[i], law_logs[j], logs[tp + i],
                                               log_probability)) {
                    count[j] = k;
                } else {
                    pending[still++] = j;
                }
            }
        }
        left = still;
    }
}

}  // namespace streams
}  // namespace quorrin

#endif
