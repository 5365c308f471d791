#' Time points of a simulation grid
#'
#' The grid on which every simulator of the package reports its paths: time
#' points `0, delta, 2 * delta, ...`, as many as the integer part of
#' `horizon / delta + 1`, computed in double precision and truncated toward
#' zero. The last time point is `horizon` only when `horizon / delta`
#' evaluates to a whole number: with `delta = 1/93` the quotient is
#' `92.99999999999999`, and a horizon of 1 gets 93 points, not 94.
#'
#' Time is measured in whatever unit the model parameters use (years in the
#' examples of this package): `horizon` and `delta` are in that unit, drifts
#' and intensities are per unit and volatilities per square root of a unit.
#'
#' @param horizon Simulation horizon: a whole non-negative number of time
#'   units. A horizon of 0 gives a grid of the single time point 0.
#' @param delta Step length in time units: a positive finite number.
#' @return A numeric vector of the time points; time point `i` (counting
#'   from 0) is `i * delta`. A simulation on this grid has
#'   `length(time_grid(horizon, delta)) - 1` steps.
#' @examples
#' time_grid(1, 0.25)
#' length(time_grid(10, 1/12))  # ten years of monthly steps: 121 points
#' length(time_grid(1, 1/93))   # 93, not 94
#' @export
time_grid <- function(horizon, delta) {
  grid <- grid_of(horizon, delta, sys.call())
  (seq_len(grid$points) - 1) * delta
}

# The checked grid of a call: the horizon as an integer, the step, the
# number of time points by the library's rule and the number of steps.
grid_of <- function(horizon, delta, call) {
  horizon <- check_horizon(horizon, call)
  check_delta(delta, call)
  points <- trunc(horizon / delta + 1)
  if (points > .Machine$integer.max) {
    bad_argument(sprintf(paste("`delta` = %s is too small for `horizon` = %d: the grid would",
                               "have %s time points, more than %d."),
                         format(delta, digits = 15), horizon, format(points, digits = 15),
                         .Machine$integer.max), call)
  }
  list(horizon = horizon, delta = delta, points = as.integer(points),
       steps = as.integer(points) - 1L)
}
