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
#'     `X(t) + theta[3] sqrt(delta) Z`. When `|theta[2] delta|` is below
#'     `1e-6`, where `1 - k` computed directly loses its digits, the same law
#'     is stepped with its constants from [expm1()]:
#'     `X(t + delta) = X(t) + (theta[1] g1 - ((1 - k) / delta) X(t)) delta +
#'     theta[3] sqrt(g2) sqrt(delta) Z`, `g1 = (1 - k) / (theta[2] delta)`,
#'     `g2 = (1 - k^2) / (2 theta[2] delta)`, which has the rounding of the
#'     Euler recursion.}
#'   \item{`"euler"`}{the Euler scheme, `X(t + delta) = X(t) + (theta[1] -
#'     theta[2] X(t)) delta + theta[3] sqrt(delta) Z`, accurate only for
#'     steps short against `1 / theta[2]`.}
#' }
#' Neither scheme draws random numbers of its own (but the normals of the
#' exact deflator, see "The deflator"): all randomness is in `eps`.
#'
#' @section Fitted to today's curve:
#' With a `curve`, the result is the short rate of the shifted model
#' \deqn{r(t) = X(t) + \varphi(t),\qquad \varphi(t) = f(0, t) - f_X(0, t),}{r(t) = X(t) + phi(t),   phi(t) = f(0, t) - f_X(0, t),}
#' where `f(0, t)` is the curve's instantaneous forward rate ([forward()])
#' and `f_X(0, t)` that of the unshifted model started at `x0`, in closed
#' form. The shift is deterministic: the same shocks give the same `X` with
#' or without a curve, and the curve only adds `phi` at each time point.
#' The model's zero-coupon bond prices at time 0 are then the curve's for
#' every maturity (analytically, and in [bond_prices()] to rounding), and
#' `r(0)` is the curve's short rate `f(0, 0)`, whatever `x0`. For
#' Ornstein-Uhlenbeck paths this is the Vasicek model shifted to the curve,
#' the Hull-White model with constant parameters; for [sim_cir()] it is the
#' CIR++ model. The shift is kept in the paths' record ([path_model()]), so
#' [bond_prices()] and [zero_yields()] use the shifted model's closed form.
#' Beyond the curve's last maturity its forward rate is held flat (see
#' [zero_curve()]): a simulation that runs past it warns once, with class
#' `"quorrin_curve_extrapolated"` (so do [sim_cir()], [sim_g2()] and
#' [simulate()] of a scenario model with a shifted rate).
#'
#' @section The deflator:
#' With `deflator = TRUE` the result is a scenario set of `r` and
#' `"deflator"`, `D(0) = 1`, `D(t + delta) = D(t) exp(-I(t))`, `I(t)` the
#' integral of `r` over the step. With the exact scheme it is drawn jointly
#' with the step, by the exact Gaussian transition of `(X, integral of X)`
#' (Glasserman, Monte Carlo Methods in Financial Engineering, section 3.3):
#' given `X(t)`, its mean is `X(t) b + theta[1] (delta - b) / theta[2]`,
#' `b = (1 - k) / theta[2]`, its variance
#' `theta[3]^2 (delta - 2 b + (1 - k^2) / (2 theta[2])) / theta[2]^2` and
#' its covariance with `X(t + delta)` `theta[3]^2 b^2 / 2` (their limits at
#' `theta[2] = 0`); `I` is its
#' conditional mean given `X(t + delta)` (that is, given the step's shock
#' `Z`) plus a further independent standard normal times its conditional
#' standard deviation. With a `curve` the integral of `phi` over the step is
#' added in closed form, so that `E[D(t)] = P(0, t)`, the curve's, at every
#' time point whatever the step (and the unshifted model's bond price
#' without a curve). With the Euler scheme `I` is the trapezoid
#' `(X(t) + X(t + delta)) delta / 2` plus, with a curve, the step's part of
#' `Phi(t_k) = L_k - log P(0, t_k)`, `L_k` the log of the mean of the
#' trapezoid deflator of `X` in closed form (the Gaussian Euler
#' recursion), so that its mean is the curve's too. The paths of `r` are
#' those of the same call without `deflator`. Under R's generators the
#' integral normals of a block (see `chunk_size`) are drawn after all its
#' shocks (drawn or given as `eps`), as [shocks()] draws them. Under
#' per-scenario streams each step draws its shock, then the integral
#' normal, from the scenario's stream (the set is then that of
#' [simulate()] of a scenario model of this one rate, whose draws these
#' are; its `r` differs from the call without `deflator`), and `x0` must
#' be one value.
#'
#' @inheritParams shocks
#' @param x0 Value at time 0: a finite number for every scenario, or a
#'   vector of `n` of them, one per scenario (as nested simulation needs).
#'   Under R's generators the scenarios are then simulated in groups of
#'   equal start value, so column `j` is the path a call with `x0[j]` alone
#'   gives it for the same shocks.
#'   Under per-scenario streams (`rng = streams(...)`) with `scenarios`,
#'   also one value per listed scenario, in their order (`length(scenarios)`
#'   values); a vector of `n` is then one per scenario of the set, from which
#'   the listed ones are taken (so when `scenarios` lists all `n`, a vector of
#'   `n` is read this way). Both give the listed scenarios' columns of the
#'   full set; the model record holds the values as given.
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
#' @param curve `NULL`, or today's curve made by [zero_curve()], to fit the
#'   short rate to (see "Fitted to today's curve").
#' @param deflator `TRUE` to return the set of `r` and its deflator (see
#'   "The deflator").
#' @return A time series matrix ([ts()]) of `length(time_grid(horizon,
#'   delta))` rows, one per time point, and `n` columns, one per scenario,
#'   starting at time 0 with `deltat = delta`; with `deflator = TRUE` a
#'   scenario set ([scenario_set()]) of those paths as `r` and the deflator
#'   as `deflator`.
#' @seealso [sim_cir()] for a mean-reverting process that stays non-negative.
#' @examples
#' set.seed(1)
#' rates <- sim_ou(1000, horizon = 5, delta = 1/12, x0 = 0.03,
#'                 theta = c(0.5 * 0.04, 0.5, 0.01))
#' dim(rates)
#' mean(rates[nrow(rates), ])  # near 0.04 + (0.03 - 0.04) * exp(-2.5)
#'
#' # Fitted to today's curve: the bond prices at time 0 are the curve's
#' curve <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
#' fitted <- sim_ou(1000, horizon = 5, delta = 1/12, x0 = 0.03,
#'                  theta = c(0.5 * 0.04, 0.5, 0.01), curve = curve)
#' bond_prices(fitted, c(1, 5, 10))[1, 1, ]
#' discount(curve, c(1, 5, 10))
#' @export
sim_ou <- function(n, horizon, delta, x0, theta, eps = NULL, method = c("exact", "euler"),
                   chunk_size = NULL, curve = NULL, rng = NULL, scenarios = NULL,
                   threads = NULL, deflator = FALSE) {
  call <- sys.call()
  spread <- if (!is.null(rng)) {
    spread_start_values(x0, "x0", n, rng, scenarios, "a finite number", is.finite, call)
  }
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  if (!isTRUE(deflator) && !isFALSE(deflator)) {
    refuse("deflator", "TRUE or FALSE", deflator, call)
  }
  model <- ou_on_grid(if (is.null(spread)) x0 else spread, theta, method, delta, n, call)
  if (deflator) model$deflator <- TRUE
  source <- random_source(model, rng, scenarios, n, threads, chunk_size, eps, grid, call)
  if (!is.null(curve)) check_curve(curve, call, unclass(model)$parameters$x0)
  if (deflator) {
    return(warn_if_overflowed(ou_with_deflator(source, model, grid, curve, spread, x0, call),
                              call))
  }
  paths <- simulate_shifted_on(source, model, grid, curve, call)
  # Start values spread over the set are recorded as given.
  warn_if_overflowed(if (is.null(spread)) paths else with_start_record(paths, "x0", x0), call)
}

# The set of r and the exact (or, for the Euler scheme, the curve-fitted
# trapezoid) deflator of sim_ou(deflator = TRUE).
ou_with_deflator <- function(source, model, grid, curve, spread, x0, call) {
  if (inherits(source, "quorrin_source_streams") && length(unclass(model)$parameters$x0) > 1) {
    bad_argument(paste("sim_ou(deflator = TRUE) under per-scenario streams takes one start",
                       "value `x0` for all scenarios; simulate groups of equal start value",
                       "with one call each."), call)
  }
  record <- path_record(model)
  if (!is.null(curve)) record$shift <- list(curve = curve)
  made <- ou_deflated(source, model, grid,
                      deflator_step_shifts(record, grid$delta, grid$steps), call)
  r <- shift_by_curve(made$x, curve, call)
  if (!is.null(spread)) r <- with_start_record(r, "x0", x0)
  scenario_set(r = r, deflator = made$deflator)
}
