// The time grid shared by every path routine.
#ifndef QUORRIN_HOST_GRID_H
#define QUORRIN_HOST_GRID_H

namespace quorrin {

// Number of time points 0, delta, 2 delta, ... of a grid over `horizon`:
// horizon / delta + 1 in double precision, truncated toward zero (so a
// quotient just below a whole number loses a point: 1 / (1/93) gives 93).
// Throws grid_error when that value is NaN, infinite, outside the 32-bit
// range or below 1, since a grid without row 0 has nowhere to start.
int time_points(int horizon, double delta);

}  // namespace quorrin

#endif
