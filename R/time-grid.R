#' Time points of a simulation grid
#'
#' The grid on which every simulator of the package reports its paths: time
#' points `0, delta, 2 * delta, ...`.
#'
#' * A whole `horizon` keeps the package's original rule, so that results
#'   stay as they were: as many points as the integer part of
#'   `horizon / delta + 1`, computed in double precision and truncated
#'   toward zero. The last time point is `horizon` only when
#'   `horizon / delta` evaluates to a whole number: with `delta = 1/93` the
#'   quotient is `92.99999999999999`, and a horizon of 1 gets 93 points, not
#'   94.
#' * A horizon that is not a whole number (half a year of monthly steps,
#'   2.5 years of daily steps) must be a whole multiple of `delta`:
#'   `horizon / delta` within a relative `1e-9` of a whole number `m`. The
#'   grid then has the `m + 1` points `0, delta, ..., m * delta`, and ends
#'   at the horizon. Any other horizon is refused with an error of class
#'   `"quorrin_bad_argument"` instead of a grid that would end before it.
#'   The same holds for a whole horizon: `time_grid(5, 2)` is refused, not
#'   cut short at 4.
#'
#' Time is measured in whatever unit the model parameters use (years in the
#' examples of this package): `horizon` and `delta` are in that unit, drifts
#' and intensities are per unit and volatilities per square root of a unit.
#'
#' @param horizon Simulation horizon: a non-negative number of time units,
#'   whole or a whole multiple of `delta`. A horizon of 0 gives a grid of the
#'   single time point 0.
#' @param delta Step length in time units: a positive finite number.
#' @return A numeric vector of the time points; time point `i` (counting
#'   from 0) is `i * delta`. A simulation on this grid has
#'   `length(time_grid(horizon, delta)) - 1` steps.
#' @examples
#' time_grid(1, 0.25)
#' length(time_grid(10, 1/12))  # ten years of monthly steps: 121 points
#' length(time_grid(1, 1/93))   # 93, not 94
#' length(time_grid(0.5, 1/12)) # half a year of monthly steps: 7 points
#' @export
time_grid <- function(horizon, delta) {
  grid <- grid_of(horizon, delta, sys.call())
  (seq_len(grid$points) - 1) * delta
}

# The checked grid of a call: the step, the number of time points and of
# steps, and the integer horizon that the routines of R's path are given.
# For a whole horizon that is the horizon itself. For a fractional one it is
# a whole horizon past it, whose grid (by the routines' truncating rule)
# holds every point of this one: the simulators of R's path pad their
# step-by-scenario inputs to `routine_steps` rows (pad_steps()), run the
# routine there and keep the first `points` rows (keep_points()). Every
# step only reads earlier ones, so the rows kept are those of a routine
# that stopped at the horizon; draws of the padded steps come after all
# draws of the kept ones.
grid_of <- function(horizon, delta, call) {
  # The common case first, in primitives alone (every simulator call makes
  # a grid): a whole horizon, a step that divides it exactly and a grid of
  # at most .Machine$integer.max points, which the checks below accept with
  # this same grid.
  if (is.double(horizon) && length(horizon) == 1L && is.null(attributes(horizon)) &&
      is.double(delta) && length(delta) == 1L && is.null(attributes(delta)) &&
      !is.na(horizon) && !is.na(delta) && horizon >= 0 && horizon <= 2147483647 &&
      horizon == trunc(horizon) && delta > 0 && delta < Inf) {
    quotient <- horizon / delta
    points <- trunc(quotient + 1)
    if (quotient == round(quotient) && points <= 2147483647 && 1 / delta < Inf) {
      steps <- as.integer(points) - 1L
      return(list(horizon = as.integer(horizon), delta = delta, points = steps + 1L,
                  steps = steps, routine_steps = steps))
    }
  }
  if (!is_fractional_horizon(horizon)) {
    grid <- whole_grid(horizon, delta, call)
    check_grid_reaches(horizon, delta, call)
    return(grid)
  }
  check_delta(delta, call)
  check_grid_reaches(horizon, delta, call)
  m <- round(horizon / delta)
  if (m + 1 > .Machine$integer.max) {
    bad_argument(sprintf(paste("`delta` = %s is too small for `horizon` = %s: the grid would",
                               "have %s time points, more than %d."),
                         format(delta, digits = 15), format(horizon, digits = 15),
                         format(m + 1, digits = 15), .Machine$integer.max), call)
  }
  routine <- whole_grid(ceiling(horizon) + 1, delta, call)
  list(horizon = routine$horizon, delta = delta, points = as.integer(m) + 1L,
       steps = as.integer(m), routine_steps = routine$steps)
}

# Relative tolerance of horizon / delta against a whole number of steps.
grid_tolerance <- 1e-9

# A horizon must be a whole multiple of the step (within the tolerance), so
# that the grid reaches it instead of ending before it.
check_grid_reaches <- function(horizon, delta, call) {
  quotient <- horizon / delta
  m <- round(quotient)
  if (abs(quotient - m) > grid_tolerance * max(m, 1)) {
    bad_argument(sprintf(paste(
      "`horizon` = %s is not a whole multiple of `delta` = %s: horizon / delta = %s, so the",
      "grid would end at %s, before the horizon. Choose a step that divides the horizon."),
      format(horizon, digits = 15), format(delta, digits = 15), format(quotient, digits = 15),
      format(floor(quotient) * delta, digits = 15)), call)
  }
  invisible(NULL)
}

is_fractional_horizon <- function(horizon) {
  is_number(horizon) && is.finite(horizon) && horizon >= 0 &&
    horizon < .Machine$integer.max && horizon != trunc(horizon)
}

whole_grid <- function(horizon, delta, call) {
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
       steps = as.integer(points) - 1L, routine_steps = as.integer(points) - 1L)
}

# A step-by-scenario matrix or a per-step vector of the grid's steps,
# padded with zeros to the steps of the routine's grid (see grid_of()).
pad_steps <- function(x, grid) {
  extra <- grid$routine_steps - grid$steps
  if (extra == 0) return(x)
  if (is.matrix(x)) {
    if (nrow(x) != grid$steps) return(x)
    return(rbind(x, matrix(0, extra, ncol(x))))
  }
  if (length(x) == grid$steps) c(x, numeric(extra)) else x
}

# The rows of a routine's result that belong to the grid.
keep_points <- function(x, grid) {
  if (grid$routine_steps == grid$steps) return(x)
  x[seq_len(grid$points), , drop = FALSE]
}
