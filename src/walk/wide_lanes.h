// Scenarios of a run stepped side by side in blocks wider than the four of
// walk/lanes.h: a walk with a member constant `lanes` (8 or 16) and
// next_lanes(x, s) replacing x[j] by the state after one step from it
// drawn from s[j], j < lanes (the same states as next() lane by lane), so
// that the divisions and square roots of a block fill whole vectors. The
// scenarios left after the last whole block are walked by walk_lanes()
// with the scalar walk `rest`, which takes the same draws and operations.
#ifndef QUORRIN_WALK_WIDE_LANES_H
#define QUORRIN_WALK_WIDE_LANES_H

#include <Rcpp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "streams/stream.h"
#include "walk/inputs.h"
#include "walk/lanes.h"

namespace quorrin {
namespace engine {

namespace detail {

template <class Stream, std::size_t... J>
std::array<streams::Engine, sizeof...(J)> engines_from(const Stream& stream, R_xlen_t k,
                                                       std::index_sequence<J...>) {
    return {{stream(k + static_cast<R_xlen_t>(J))...}};
}

}  // namespace detail

// walk_lanes() of `walk` in blocks of Walk::lanes, the rest by `rest`.
template <class Walk, class Rest>
void walk_wide_lanes(R_xlen_t first, R_xlen_t end, R_xlen_t rows, double* out,
                     std::uint64_t seed, const Scenarios& scenarios, const PerScenario& starts,
                     const Walk& walk, const Rest& rest) {
    constexpr int lanes = Walk::lanes;
    const auto stream = [&](R_xlen_t k) {
        return streams::scenario_stream(seed, scenarios.number(k));
    };
    const int steps = static_cast<int>(rows - 1);
    R_xlen_t k = first;
    for (; k + lanes <= end; k += lanes) {
        std::array<streams::Engine, lanes> s =
            detail::engines_from(stream, k, std::make_index_sequence<lanes>());
        double* c[lanes];
        double x[lanes];
        for (int j = 0; j < lanes; ++j) {
            c[j] = out + rows * (k + j);
            const double a = starts.of(scenarios.number(k + j));
            c[j][0] = a;
            x[j] = walk.start(a);
        }
        for (int i = 1; i <= steps; ++i) {
            walk.next_lanes(x, s.data());
            for (int j = 0; j < lanes; ++j) c[j][i] = walk.value(x[j]);
        }
    }
    if (k < end) walk_lanes(k, end, rows, out, seed, scenarios, starts, rest);
}

}  // namespace engine
}  // namespace quorrin

#endif
