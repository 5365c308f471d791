// Whether every value of a result is finite: the test of the overflow rule
// (R/overflow.R) in one pass of integer operations on the exponent bits,
// with no rounding to reason about (R's sum() in extended precision took
// about 1.3 ns a value, more than some kernels).
#include <cstdint>
#include <cstring>

#include "host/interrupt.h"
#include "scenario/scenario.h"

namespace quorrin {
namespace scenario {

namespace {

constexpr std::uint64_t exponent_bits = 0x7ff0000000000000ULL;

// 1 when v is Inf, -Inf or NaN (all exponent bits set), else 0.
inline std::uint64_t not_finite(const double* v) {
    std::uint64_t bits;
    std::memcpy(&bits, v, sizeof bits);
    return (bits & exponent_bits) == exponent_bits;
}

}  // namespace

bool all_finite(const double* v, R_xlen_t n) {
    constexpr R_xlen_t block = R_xlen_t(1) << 16;
    InterruptPoll poll(R_xlen_t(1) << 22);
    for (R_xlen_t first = 0; first < n; first += block) {
        const R_xlen_t end = first + block < n ? first + block : n;
        std::uint64_t a = 0, b = 0, c = 0, d = 0;
        R_xlen_t i = first;
        for (; i + 4 <= end; i += 4) {
            a |= not_finite(v + i);
            b |= not_finite(v + i + 1);
            c |= not_finite(v + i + 2);
            d |= not_finite(v + i + 3);
        }
        for (; i < end; ++i) a |= not_finite(v + i);
        if ((a | b | c | d) != 0) return false;
        poll.count(end - first);
    }
    return true;
}

}  // namespace scenario
}  // namespace quorrin
