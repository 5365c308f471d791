// The conversion of a 64-bit word to the nearest double without a branch,
// and a view of a stream under which Boost.Random's uniforms use it.
//
// A compiler for plain x86-64 converts an unsigned 64-bit integer with a
// branch on its top bit (a signed conversion for half the words, a halved
// one doubled for the other half). Here the word is split into its 32-bit
// halves, each exact as a double, and hi 2^32 (exact too) is added to lo:
// one rounding of the word's exact value, so the same double as the direct
// conversion in every rounding mode.
//
// Which is faster depends on what follows the uniform. Where the first
// comparison of an inversion settles most draws (a Poisson count of a small
// mean is 0 for most), the processor mispredicts the conversion's branch
// on every other word, about half the time of the draw. Where the count
// takes several comparisons, that branch on the top bit, whether u >= 1/2,
// tells the predictor much about the comparisons of u that follow, and
// without it they mispredict more (measured on the benchmark machine with
// Boost's inversion: a Poisson count of mean 1/12 in 2.9 ns against 6.3,
// of mean 1 in 13.7 against 10.8). So the branch-free form is taken where
// the first comparison ends the draw with probability at least 0.7.
#ifndef QUORRIN_STREAMS_WORD_TO_DOUBLE_H
#define QUORRIN_STREAMS_WORD_TO_DOUBLE_H

#include <cstdint>

#include <boost/random/uniform_01.hpp>

#include "streams/stream.h"

namespace quorrin {
namespace streams {

inline double word_to_double(std::uint64_t word) {
    const double hi = static_cast<double>(static_cast<std::uint32_t>(word >> 32));
    const double lo = static_cast<double>(static_cast<std::uint32_t>(word));
    return hi * 0x1.0p32 + lo;
}

// A stream's words, the same ones in the same order, for Boost's laws to
// draw from where their uniforms are to be converted by word_to_double().
class BranchFreeWords {
public:
    using result_type = Engine::result_type;
    static constexpr result_type min() { return Engine::min(); }
    static constexpr result_type max() { return Engine::max(); }
    explicit BranchFreeWords(Engine& engine) : engine_(engine) {}
    result_type operator()() { return engine_(); }

private:
    Engine& engine_;
};

// The least probability of the first comparison ending an inversion for
// which BranchFreeWords is the faster.
constexpr double branch_free_first_exit = 0.7;

}  // namespace streams
}  // namespace quorrin

// Boost's uniform_01<double> under BranchFreeWords: Boost's own steps (the
// word as a double times 1 / 2^64, a result of 1 drawn again) with the
// conversion above.
namespace boost {
namespace random {
namespace detail {

template <>
template <>
inline double new_uniform_01<double>::operator()(quorrin::streams::BranchFreeWords& eng) {
    for (;;) {
        const double result = quorrin::streams::word_to_double(eng()) * 0x1.0p-64;
        if (result < 1.0) return result;
    }
}

}  // namespace detail
}  // namespace random
}  // namespace boost

#endif
