#' Simulate Ornstein-Uhlenbeck paths
#'
#' Simulates `n` scenarios of the Ornstein-Uhlenbeck process
#' \deqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3\,dW_t,\qquad X_0 = x_0,}{dX = (theta[1] - theta[2] X) dt + theta[3] dW,   X(0) = x0,}
#' the Vasicek model of a short rate when `X` is a rate: it reverts to the
#' long-run level `theta[1] / theta[2]` at speed `theta[2]`, and can become
#' negative.
#'
#' Two schemes step from time `t` to `t + delta`, with the shock `Z` of that
#' step and scenario:
#' \describe{
#'   \item{`"exact"` (the default)}{the exact transition law,
#'     `X(t + delta) = X(t) k + (theta[1] / theta[2]) (1 - k) + theta[3]
#'     sqrt((1 - exp(-2 theta[2] delta)) / (2 theta[2])) Z` with
#'     `k = exp(-theta[2] delta)`. There is no discretisation error, whatever
#'     the step. With `theta[1] = theta[2] = 0` it is the Brownian motion
#'     `X(t) + theta[3] sqrt(delta) Z`.}
#'   \item{`"euler"`}{the Euler scheme, `X(t + delta) = X(t) + (theta[1] -
#'     theta[2] X(t)) delta + theta[3] sqrt(delta) Z`, accurate only for
#'     steps short against `1 / theta[2]`.}
#' }
#' Neither scheme draws random numbers of its own: all randomness is in
#' `eps`.
#'
#' @inheritParams shocks
#' @param x0 Value of every scenario at time 0: a finite number.
#' @param theta The three model parameters, finite numbers: `theta[1]`, the
#'   constant part of the drift (per time unit); `theta[2]`, the speed of
#'   mean reversion (per time unit); `theta[3]`, the volatility (per square
#'   root of a time unit, non-negative). The exact scheme needs a non-zero
#'   `theta[2]` unless `theta[1]` is 0 too; for a Brownian motion with drift
#'   (`theta[2] = 0`) the Euler scheme is exact.
#' @param eps Standard normal shocks, one row per step and one column per
#'   scenario, as [shocks()] or [correlated_shocks()] return them; `NULL`
#'   (the default) draws them with [shocks()].
#' @param method The scheme: `"exact"` or `"euler"`.
#' @param curve `NULL`, or today's yield curve to fit the short rate to.
#' @return A time series matrix ([ts()]) of `length(time_grid(horizon,
#'   delta))` rows, one per time point, and `n` columns, one per scenario,
#'   starting at time 0 with `deltat = delta`.
#' @seealso [sim_cir()] for a mean-reverting process that stays non-negative.
#' @examples
#' set.seed(1)
#' rates <- sim_ou(1000, horizon = 5, delta = 1/12, x0 = 0.03,
#'                 theta = c(0.5 * 0.04, 0.5, 0.01))
#' dim(rates)
#' mean(rates[nrow(rates), ])  # near 0.04 + (0.03 - 0.04) * exp(-2.5)
#' @export
sim_ou <- function(n, horizon, delta, x0, theta, eps = NULL, method = c("exact", "euler"),
                   chunk_size = NULL, curve = NULL, rng = NULL, scenarios = NULL,
                   threads = NULL) {
  call <- sys.call()
  if (!is.null(rng) || !is.null(scenarios)) {
    return(engine_ou(n, horizon, delta, x0, theta, eps, method, chunk_size, curve, rng,
                     scenarios, threads, call))
  }
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  check_finite(x0, "x0", call)
  theta <- check_theta(theta, call)
  method <- check_choice(method, "method", c("exact", "euler"), call)
  if (method == "exact" && theta[2] == 0 && theta[1] != 0) {
    bad_argument(paste("`theta[2]`, the speed of mean reversion, must not be 0 in the exact",
                       "scheme unless `theta[1]` is 0 too; the Euler scheme",
                       "(`method = \"euler\"`) is exact for a Brownian motion with drift."),
                 call)
  }
  if (!is.null(eps)) check_step_matrix(eps, "eps", grid$steps, n, call)
  chunk_size <- check_chunk_size(chunk_size, call)
  shared <- list(grid = grid, x0 = x0, theta = theta, method = method)
  record <- model_record("ou", method, list(x0 = x0, theta = theta), delta)
  paths <- as_paths(run_blocks(ou_kernel, n, chunk_size, shared, list(eps = eps)), delta, record)
  shift_by_curve(paths, curve, call)
}

ou_kernel <- function(n, shared, columns) {
  eps <- columns$eps
  if (is.null(eps)) eps <- draw_shocks(n, shared$grid$steps)
  routine <- if (shared$method == "exact") `_Quorrin_rOUQVRcppexact` else `_Quorrin_rOUQVRcpp`
  grid <- shared$grid
  keep_points(.Call(routine, n, grid$horizon, grid$delta, shared$x0, shared$theta,
                    pad_steps(eps, grid)), grid)
}
