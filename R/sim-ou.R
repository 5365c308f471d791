#' Simulate Ornstein-Uhlenbeck paths
#'
#' Simulates `n` scenarios of the Ornstein-Uhlenbeck process
#' \deqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3\,dW_t,\qquad X_0 = x_0,}
#' the Vasicek model of a short rate when \eqn{X} is a rate: it reverts to
#' the long-run level \eqn{\theta_1 / \theta_2} at speed \eqn{\theta_2}, and
#' can become negative.
#'
#' Two schemes step from one time point to the next with the shock
#' \eqn{Z} of that step and scenario:
#' \describe{
#'   \item{`"exact"` (the default)}{the exact transition law:
#'     \eqn{X_{t+\Delta} = X_t k + (\theta_1/\theta_2)(1 - k) + \theta_3
#'     \sqrt{(1 - e^{-2\theta_2\Delta}) / (2\theta_2)}\, Z} with
#'     \eqn{k = e^{-\theta_2 \Delta}}. There is no discretisation error,
#'     whatever the step. With \eqn{\theta_1 = \theta_2 = 0} it is the
#'     Brownian motion \eqn{X_t + \theta_3 \sqrt{\Delta} Z}.}
#'   \item{`"euler"`}{the Euler scheme
#'     \eqn{X_{t+\Delta} = X_t + (\theta_1 - \theta_2 X_t)\Delta + \theta_3
#'     \sqrt{\Delta}\, Z}, accurate only for steps short against
#'     \eqn{1/\theta_2}.}
#' }
#' Neither scheme draws random numbers of its own: all randomness is in
#' `eps`.
#'
#' @inheritParams shocks
#' @param x0 Value of every scenario at time 0: a finite number.
#' @param theta The three model parameters: \eqn{\theta_1}, the constant part
#'   of the drift (per time unit); \eqn{\theta_2}, the speed of mean
#'   reversion (per time unit); \eqn{\theta_3}, the volatility (per square
#'   root of a time unit, non-negative). The exact scheme needs
#'   \eqn{\theta_2 \neq 0} unless \eqn{\theta_1 = 0}; for a Brownian motion
#'   with drift (\eqn{\theta_2 = 0}) the Euler scheme is exact.
#' @param eps Standard normal shocks, one row per step and one column per
#'   scenario, as [shocks()] or [correlated_shocks()] return them; `NULL`
#'   (the default) draws them with [shocks()].
#' @param method The scheme: `"exact"` or `"euler"`.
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
sim_ou <- function(n, horizon, delta, x0, theta, eps = NULL, method = c("exact", "euler")) {
  call <- sys.call()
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
  eps <- shocks_for(eps, n, grid, call)
  routine <- if (method == "exact") `_Quorrin_rOUQVRcppexact` else `_Quorrin_rOUQVRcpp`
  as_paths(.Call(routine, n, grid$horizon, delta, x0, theta, eps), delta)
}
