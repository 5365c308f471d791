// The conversion of a 64-bit word to the nearest double without a branch.
//
// A compiler for plain x86-64 converts an unsigned 64-bit integer with a
// branch on its top bit (a signed conversion for half the words, a halved
// one doubled for the other half), which the processor mispredicts on
// every other random word: about half the time of a Boost Poisson draw on
// the benchmark machine. Here the word is split into its 32-bit halves,
// each exact as a double, and hi 2^32 (exact too) is added to lo: one
// rounding of the word's exact value, so the same double as the direct
// conversion in every rounding mode.
#ifndef QUORRIN_STREAMS_WORD_TO_DOUBLE_H
#define QUORRIN_STREAMS_WORD_TO_DOUBLE_H

#include <cstdint>

namespace quorrin {
namespace streams {

inline double word_to_double(std::uint64_t word) {
    const double hi = static_cast<double>(static_cast<std::uint32_t>(word >> 32));
    const double lo = static_cast<double>(static_cast<std::uint32_t>(word));
    return hi * 0x1.0p32 + lo;
}

}  // namespace streams
}  // namespace quorrin

#endif
