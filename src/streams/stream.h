// The per-scenario random streams: one xoshiro256++ generator (dqrng's)
// per scenario, its 256-bit state filled by SplitMix64 (dqrng's seeding of
// xoshiro) from a 64-bit start derived from the stream seed, the scenario
// number and a substream number:
//   start = mix(mix(seed) XOR substream) + scenario  (mod 2^64),
// with mix the SplitMix64 output function. For one seed and substream the
// starts of different scenarios differ by less than 2^53, so no two
// scenarios share a state word (SplitMix64 steps its state by an odd
// constant larger than that). Every scenario is addressed in O(1), and no
// scenario's draws depend on which others are simulated, in which order or
// on which thread. The period of each stream is 2^256 - 1.
#ifndef QUORRIN_STREAMS_STREAM_H
#define QUORRIN_STREAMS_STREAM_H

#include <cstdint>
#include <stdexcept>


namespace quorrin {
namespace streams {

// xoshiro256++ (Blackman and Vigna), the same generator as dqrng's
// xoshiro256plusplus, seeded as dqrng seeds it: its four state words are the
// first four outputs of SplitMix64 started at `start`. Written out here
// because dqrng's class fills its state through a std::function and calls
// its step through a virtual table (a stream's set-up took about 20 ns that
// way, 5 ns inline); the states and outputs are the same word for word.
class Engine {
public:
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT64_MAX; }

    explicit Engine(std::uint64_t start)
        : s0_(splitmix(start, 1)), s1_(splitmix(start, 2)), s2_(splitmix(start, 3)),
          s3_(splitmix(start, 4)) {}

    result_type operator()() {
        const result_type result = peek();
        advance();
        return result;
    }

    // The word the next call returns, and the step past it, apart: a draw
    // that tries a fast path on the next word can leave the stream as it
    // was when the fast path fails.
    result_type peek() const { return rotl(s0_ + s3_, 23) + s0_; }
    void advance() {
        const std::uint64_t t = s1_ << 17;
        s2_ ^= s0_;
        s3_ ^= s1_;
        s1_ ^= s2_;
        s0_ ^= s3_;
        s2_ ^= t;
        s3_ = rotl(s3_, 45);
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    // Output n of SplitMix64 started at `start`. The four words are named
    // members, not an array, so that a stream local to a loop can live in
    // registers.
    static std::uint64_t splitmix(std::uint64_t start, std::uint64_t n) {
        std::uint64_t z = start + n * 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t s0_, s1_, s2_, s3_;
};

// SplitMix64's output function (Steele, Lea and Flood), a bijection of the
// 64-bit words.
inline std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The stream of scenario `scenario` (numbered from 1, as in R) under `seed`;
// substream 0 is the one every simulator draws from, substream f - 1 the
// independent normals of risk factor f in correlated shocks.
inline Engine scenario_stream(std::uint64_t seed, std::uint64_t scenario,
                              std::uint64_t substream = 0) {
    return Engine(mix(mix(seed) ^ substream) + scenario);
}

// A stream seed given from R as a double: a whole number from 0 to 2^53 - 1
// (every such number is exact in a double). Throws std::invalid_argument
// for anything else.
inline std::uint64_t stream_seed(double seed) {
    // The comparisons are false for NaN, which is refused with the rest; the
    // conversion is only made for a value in range.
    if (!(seed >= 0.0 && seed < 9007199254740992.0) ||
        seed != static_cast<double>(static_cast<std::uint64_t>(seed))) {
        throw std::invalid_argument(
            "Invalid stream seed; expected a whole number from 0 to 2^53 - 1.");
    }
    return static_cast<std::uint64_t>(seed);
}

}  // namespace streams
}  // namespace quorrin

#endif
