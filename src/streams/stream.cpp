#include "streams/stream.h"

#include <stdexcept>
#include <string>

#include "host/errors.h"

namespace quorrin {
namespace streams {

std::uint64_t stream_seed(double seed) {
    // The comparisons are false for NaN, which is refused with the rest.
    if (!(seed >= 0.0 && seed < 9007199254740992.0) || seed != static_cast<double>(
            static_cast<std::uint64_t>(seed))) {
        throw std::invalid_argument("Invalid stream seed: " + format_double(seed) +
                                    "; expected a whole number from 0 to 2^53 - 1.");
    }
    return static_cast<std::uint64_t>(seed);
}

}  // namespace streams
}  // namespace quorrin
