#include "host/grid.h"

#include "host/errors.h"

namespace quorrin {

int time_points(int horizon, double delta) {
    const double quotient = static_cast<double>(horizon) / delta;
    const double points = quotient + 1.0;
    // The comparisons are false for NaN, so NaN is refused with the rest.
    if (!(points >= 1.0 && points < 2147483648.0)) {
        throw grid_error(tfm::format(
            "Invalid time grid: horizon = %i and delta = %s give horizon / delta + 1 = %s, "
            "which is not a number of time points from 1 to 2147483647.",
            horizon, format_double(delta), format_double(points)));
    }
    return static_cast<int>(points);
}

}  // namespace quorrin
