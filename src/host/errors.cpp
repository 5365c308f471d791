/*
 * Formats doubles for error messages, naming NaN and the infinities before %.15g applies.
 */
#include "host/errors.h"

#include <cmath>

namespace quorrin {

std::string format_double(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    return tfm::format("%.15g", x);
}

}  // namespace quorrin
