#' Discount factors of short-rate paths
#'
#' The discount factor of each scenario, `D(t) = exp(-integral of r(s) ds
#' from the first time point to t)`, at every time point of the paths: 1 at
#' the first time point (time 0 for paths as the simulators return them),
#' then the integral over the grid by one of two rules, with `delta` the
#' step of the grid:
#' \describe{
#'   \item{`"trapezoid"` (the default)}{each step adds
#'     `(r(t) + r(t + delta)) delta / 2`; its error shrinks with the square
#'     of the step for smooth rates, and so does the bias of its mean
#'     against the model's continuous bond price: for the Hull-White rate
#'     `sim_ou(..., x0 = 0.02, theta = c(0.003, 0.1, 0.01), curve = )` on a
#'     curve of 3.0% to 3.6% at annual steps, `mean(D)` falls short of the
#'     curve's discount factor by 5.1 bp at 1 year and 6 to 7.5 bp at 2 to 5
#'     years (`bench/deflator.R`). The deflator of a scenario set
#'     ([simulate.quorrin_scenario_model()]) and of `sim_ou(deflator =
#'     TRUE)` have no such bias: they integrate the rate exactly, or fit the
#'     shift to the trapezoid's own mean.}
#'   \item{`"left"`}{each step adds `r(t) delta`, the rate at the start of
#'     the step. It is the rule that matches [sim_gbm()] with the drift
#'     `mu = rates[-nrow(rates), ]` (each step's drift is the rate at its
#'     start): the discounted price is then a martingale exactly, with no
#'     error from the rule.}
#' }
#' The result is a deterministic function of the paths: the same paths give
#' the same discount factors, bit for bit.
#'
#' @param rates Short-rate paths, one row per time point and one column per
#'   scenario: the result of [sim_ou()] or [sim_cir()] (fitted to a curve
#'   or not), or any time series matrix of rates such as
#'   `ts(x, start = 0, deltat = 1/12)`. The step is that of the grid of
#'   `rates`, `deltat(rates)`: paths thinned by [window()] or by taking
#'   every k-th row are integrated over their own, longer step (on the
#'   simulation's own grid the step is the simulators' `delta` exactly).
#' @param rule `"trapezoid"` or `"left"`.
#' @return A time series matrix of the discount factors, with the
#'   dimensions and time points of `rates`.
#' @seealso [bond_prices()] for the model's prices of future cash flows,
#'   [martingale_test()] for deflated prices.
#' @examples
#' set.seed(1)
#' rates <- sim_ou(5000, horizon = 10, delta = 1/12, x0 = 0.03,
#'                 theta = c(0.5 * 0.04, 0.5, 0.01))
#' deflators <- discount_factors(rates)
#' mean(deflators[121, ])  # Monte Carlo price of the bond paying 1 in 10 years
#' bond_prices(rates, 10)[1, 1, 1]  # the model's closed form
#' @export
discount_factors <- function(rates, rule = c("trapezoid", "left")) {
  call <- sys.call()
  rule <- check_choice(rule, "rule", c("trapezoid", "left"), call)
  if (!(stats::is.ts(rates) && is.numeric(rates) && NROW(rates) >= 1)) {
    refuse("rates", paste("short-rate paths made by sim_ou() or sim_cir(), or a time series",
                          "matrix of rates (one row per time point, one column per scenario),",
                          "such as ts(x, start = 0, deltat = 1/12)"), rates, call)
  }
  delta <- grid_step(rates)
  values <- rate_values(rates)
  points <- nrow(values)
  integral <- matrix(0, points, ncol(values))
  for (i in seq_len(points - 1)) {
    step <- if (rule == "left") values[i, ] else (values[i, ] + values[i + 1, ]) / 2
    integral[i + 1, ] <- integral[i, ] + step * delta
  }
  like_time_series(exp(-integral), rates)
}

# The step of the grid of the time series `x`. On the grid the simulator
# made, its `delta` exactly (the frequency of the time series may be that
# step's reciprocal rounded); on a thinned or any other grid, deltat(x).
grid_step <- function(x) {
  step <- stats::deltat(x)
  record <- path_model(x)
  simulated <- inherits(record, "quorrin_model") && is.numeric(record$delta)
  if (simulated && abs(step / record$delta - 1) < getOption("ts.eps", 1e-05)) record$delta else step
}

# A plain matrix with the time points of the time series `x`, as a time
# series matrix (without the column names ts() would invent).
like_time_series <- function(values, x) {
  attr(values, "tsp") <- stats::tsp(x)
  class(values) <- if (ncol(values) > 1) ts_matrix_class() else "ts"
  values
}

# The deflator from the step integrals I (a step-by-scenario matrix) of a
# short rate: D_0 = 1, D_{i+1} = D_i exp(-I_i), with the time points of the
# rate's paths `rates`.
deflator_paths <- function(integrals, rates) {
  steps <- nrow(integrals)
  values <- matrix(1, steps + 1L, ncol(integrals))
  for (i in seq_len(steps)) values[i + 1L, ] <- values[i, ] * exp(-integrals[i, ])
  like_time_series(values, rates)
}

# I_i / delta, I_i = log(D_i / D_{i+1}) the integral of the short rate over
# each step that the deflator D took: the rate the drifts read.
deflator_rate <- function(deflator, delta) {
  values <- unclass(deflator)
  points <- nrow(values)
  log(values[-points, , drop = FALSE] / values[-1L, , drop = FALSE]) / delta
}
