#' Simulate Black-Karasinski short-rate paths
#'
#' Simulates `n` scenarios of the Black-Karasinski short rate `r = exp(X)`,
#' whose log is the Ornstein-Uhlenbeck process
#' \deqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3\,dW_t,\qquad X_0 = \log r_0,}{dX = (theta[1] - theta[2] X) dt + theta[3] dW,   X(0) = log(r0),}
#' a log-normal rate that reverts towards `exp(theta[1] / theta[2])` and is
#' never negative.
#'
#' `X` is stepped by the schemes of [sim_ou()], `"exact"` (its exact
#' transition law, with the same route for `|theta[2] delta| < 1e-6`) or
#' `"euler"`, from `log(r0)`, and each time point reports `exp(X)`; row 1
#' (time 0) holds `r0` itself. Under R's generators the log and the exp are
#' the C library's, so that after the same seed, or with the same `eps`,
#' the rows after the first are exactly `exp()` of those of
#' `sim_ou(n, horizon, delta, x0 = log(r0), theta, eps, method)`. Under
#' per-scenario streams each step draws its shock from the scenario's
#' stream, as [sim_ou()] does, and the log and the exp are the package's
#' portable ones (the same on every machine): the rows after the first are
#' the portable `exp()` of the Ornstein-Uhlenbeck stream path started at
#' the portable `log(r0)`. Neither scheme draws anything but its shocks.
#'
#' The model has no bond prices in closed form: [bond_prices()] and
#' [zero_yields()] refuse its paths (class `"quorrin_unknown_model"`), and
#' there is no `curve` argument (see [bk_model()]). A huge drift or
#' volatility can carry `exp(X)` to `Inf` (IEEE overflow; the paths are
#' then returned with a warning of class `"quorrin_overflow"`) or down to 0
#' (underflow).
#'
#' @inheritParams shocks
#' @param r0 The rate at time 0: a positive finite number for every
#'   scenario, or a vector of `n` of them, one per scenario (and under
#'   streams with `scenarios`, also one per listed scenario), read as the
#'   `x0` of [sim_ou()].
#' @param theta The three parameters of `log r`, finite numbers: `theta[1]`,
#'   the constant part of its drift; `theta[2]`, its speed of mean
#'   reversion; `theta[3]`, its volatility (non-negative). The exact scheme
#'   needs a non-zero `theta[2]` unless `theta[1]` is 0 too.
#' @param eps Standard normal shocks, one row per step and one column per
#'   scenario, as [shocks()] or [correlated_shocks()] return them; `NULL`
#'   (the default) draws them with [shocks()].
#' @param method The scheme of `log r`: `"exact"` or `"euler"`.
#' @return A time series matrix ([ts()]) of `length(time_grid(horizon,
#'   delta))` rows, one per time point, and `n` columns, one per scenario,
#'   starting at time 0 with `deltat = delta`.
#' @seealso [bk_model()] for the rate as a factor of a scenario model,
#'   [sim_ou()], [sim_cir()].
#' @examples
#' set.seed(1)
#' rates <- sim_bk(1000, horizon = 5, delta = 1/12, r0 = 0.02,
#'                 theta = c(0.5 * log(0.03), 0.5, 0.2))
#' range(rates)  # never negative
#'
#' # The log of the rate is the Ornstein-Uhlenbeck process from log(r0)
#' set.seed(1)
#' x <- sim_ou(1000, 5, 1/12, x0 = log(0.02), theta = c(0.5 * log(0.03), 0.5, 0.2))
#' identical(unclass(rates)[-1, ], exp(unclass(x)[-1, ]))
#' @export
sim_bk <- function(n, horizon, delta, r0, theta, eps = NULL, method = c("exact", "euler"),
                   chunk_size = NULL, rng = NULL, scenarios = NULL, threads = NULL) {
  simulate_call(bk_on_grid, list(r0 = r0, theta = theta, method = method), n, horizon, delta,
                list(eps = eps, chunk_size = chunk_size, rng = rng, scenarios = scenarios,
                     threads = threads),
                bk_start_rule, sys.call())
}
