#' Standard normal shocks for a simulation grid
#'
#' Draws the matrix of independent standard normal shocks that drives the
#' simulators: one row per step of the grid of [time_grid()] and one column
#' per scenario. Row `i` moves every scenario from time point `i - 1` to
#' time point `i` (rows and time points counted from 1 and 0 respectively).
#' The draws come from R's own normal generator, column by column and from
#' the first row down, so they follow [set.seed()] and [RNGkind()]: after
#' the same seed, `shocks(n, horizon, delta)` equals
#' `matrix(rnorm(n * steps), steps, n)`.
#'
#' @param n Number of scenarios: a whole number of at least 1.
#' @inheritParams time_grid
#' @return A numeric matrix of `length(time_grid(horizon, delta)) - 1` rows
#'   and `n` columns, in the layout of the `eps` argument of [sim_ou()],
#'   [sim_cir()] and [sim_gbm()].
#' @seealso [correlated_shocks()] for several risk factors driven together.
#' @examples
#' set.seed(1)
#' eps <- shocks(5, horizon = 1, delta = 0.25)
#' dim(eps)  # 4 steps, 5 scenarios
#' @export
shocks <- function(n, horizon, delta) {
  call <- sys.call()
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  draw_shocks(n, grid$steps)
}

draw_shocks <- function(n, steps) {
  .Call(`_Quorrin_rnormQVRcpp`, n, steps)
}
