#' Simulate G2++ short-rate paths
#'
#' Simulates `n` scenarios of the two-factor Gaussian short rate G2++
#' (Brigo and Mercurio, ch. 4),
#' \deqn{r(t) = x(t) + y(t) + \varphi(t),\quad dx = -a x\,dt + \sigma\,dW_1,\quad dy = -b y\,dt + \eta\,dW_2,\quad dW_1 dW_2 = \rho\,dt,}{r(t) = x(t) + y(t) + phi(t),  dx = -a x dt + sigma dW1,  dy = -b y dt + eta dW2,  dW1 dW2 = rho dt,}
#' with `x(0) = x0`, `y(0) = y0` and `phi` fitted so that the model's
#' zero-coupon bond prices at time 0 equal `curve`'s for every maturity.
#'
#' @section The step:
#' `(x, y)` is stepped by its exact joint Gaussian transition, so there is
#' no discretisation error whatever the step: over a step of length
#' `delta`, given `(x, y)`, the pair is Gaussian with means `x exp(-a
#' delta)`, `y exp(-b delta)`, variances `vx = sigma^2 (1 - exp(-2 a
#' delta)) / (2 a)`, `vy = eta^2 (1 - exp(-2 b delta)) / (2 b)` and
#' covariance `cxy = rho sigma eta (1 - exp(-(a + b) delta)) / (a + b)`,
#' drawn from two independent standard normals `z1`, `z2` as
#' `x' = x exp(-a delta) + sqrt(vx) z1`,
#' `y' = y exp(-b delta) + (cxy / sqrt(vx)) z1 + sqrt(vy - cxy^2 / vx) z2`.
#' The discount factors of the paths ([discount_factors()]) integrate `r`
#' on the grid; with `deflator = TRUE` the set also holds the exact
#' deflator `D(t) = exp(-integral of r from 0 to t)`: the integral `I` of
#' `x + y` over each step is drawn jointly with the step's `(x', y')`
#' (mean `x B_a(delta) + y B_b(delta)`, variance `V(delta)`, covariances
#' `Cov(x', I) = sigma^2 B_a^2 / 2 + rho sigma eta (B_a - B_(a+b)) / b` and
#' `Cov(y', I) = eta^2 B_b^2 / 2 + rho sigma eta (B_b - B_(a+b)) / a`, by
#' the Cholesky factor of the three, from a third independent normal `z3`)
#' and the integral of `phi` is added in closed form, so that
#' `E[D(T)] = P(0, T)` exactly, whatever the step.
#'
#' @section Closed forms:
#' With `B_k(tau) = (1 - exp(-k tau)) / k` and
#' `V(tau) = sigma^2 / a^2 (tau - 2 B_a + B_2a) + eta^2 / b^2 (tau - 2 B_b +
#' B_2b) + 2 rho sigma eta / (a b) (tau - B_a - B_b + B_(a+b))`, the
#' variance of the integral of `x + y` over `tau`:
#' \describe{
#'   \item{shift}{`phi(t) = f(0, t) - x0 exp(-a t) - y0 exp(-b t) +
#'     sigma^2 B_a(t)^2 / 2 + eta^2 B_b(t)^2 / 2 + rho sigma eta B_a(t)
#'     B_b(t)`, `f` the curve's forward rate ([forward()]);}
#'   \item{bond prices}{`P(t, T) = [P(0, T) / P(0, t)] exp((V(T - t) -
#'     V(T) + V(t)) / 2 - B_a(T - t) x(t) - B_b(T - t) y(t))` for
#'     `x0 = y0 = 0` (in general the unshifted model's prices at time 0
#'     take the place of `exp(-V / 2)`), `P(0, .)` the curve's;}
#'   \item{moments of r(t)}{mean `x0 exp(-a t) + y0 exp(-b t) + phi(t)`,
#'     variance `sigma^2 B_2a(t) + eta^2 B_2b(t) + 2 rho sigma eta
#'     B_(a+b)(t)`.}
#' }
#' [bond_prices()] and [zero_yields()] use these; they need both factors
#' at each point, so they take the set returned with `factors = TRUE`.
#'
#' @section Random numbers:
#' Under R's generators (`rng = NULL`), a block of scenarios (see
#' `chunk_size`) draws, unless `eps` is given, all its `x` normals as
#' [shocks()] draws them (scenario by scenario, step by step), then all
#' its `y` normals in the same order; `eps = list(x = zx, y = zy)` gives
#' them instead (`z1` and `z2` above: independent standard normals, not
#' the correlated drivers). Under per-scenario streams (`rng =
#' streams(seed)`) each step of a scenario draws `z1` then `z2` from its
#' stream, and with `deflator = TRUE` `z3` from a second stream of the
#' scenario (so `r`, `x` and `y` are the same with or without it); a
#' scenario's paths depend only on the seed, its number and the model,
#' whatever the threads, chunks, workers or subsets of scenarios. Under
#' R's generators the deflator's normals are drawn after the `y` normals of
#' the block, or given as `eps$i`.
#'
#' @inheritParams g2_model
#' @inheritParams sim_ou
#' @param x0,y0 The factors at time 0: numbers of at most 1 in absolute
#'   value (0 in the usual form; `phi` absorbs any other value).
#' @param eps `NULL`, or (under R's generators) the independent standard
#'   normals `list(x = , y = )` of the two factors, each a matrix with one
#'   row per step and one column per scenario; with `deflator = TRUE` also
#'   `i`, those of the integrals.
#' @param factors `FALSE` for the short-rate paths `r` alone; `TRUE` for a
#'   scenario set ([scenario_set()]) of `r`, `x` and `y`, the form that
#'   [bond_prices()] and [zero_yields()] take.
#' @param deflator `TRUE` to add the exact deflator (see "The step") to the
#'   set, as `"deflator"`.
#' @return Without `factors` or `deflator`, the paths of `r`: a time series
#'   matrix of one row per time point and `n` columns, carrying the model's
#'   record ([path_model()]). Otherwise a scenario set of `r` (with the
#'   record), with `factors` `x` and `y`, with `deflator` `deflator`.
#' @seealso [g2_model()] for the declared model, [sim_ou()] for one factor.
#' @examples
#' today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
#' set.seed(1)
#' set <- sim_g2(1000, horizon = 10, delta = 1/12, a = 0.5, sigma = 0.01,
#'               b = 0.05, eta = 0.008, rho = -0.7, curve = today, factors = TRUE)
#' bond_prices(set, c(1, 5, 10))[1, 1, ]     # the curve's prices at time 0
#' discount(today, c(1, 5, 10))
#' rates <- sim_g2(1000, 10, 1/12, a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008,
#'                 rho = -0.7, curve = today, rng = streams(7), threads = 2)
#' @export
sim_g2 <- function(n, horizon, delta, a, sigma, b, eta, rho, curve, x0 = 0, y0 = 0,
                   eps = NULL, factors = FALSE, deflator = FALSE, chunk_size = NULL,
                   rng = NULL, scenarios = NULL, threads = NULL) {
  call <- sys.call()
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  if (!isTRUE(factors) && !isFALSE(factors)) refuse("factors", "TRUE or FALSE", factors, call)
  if (!isTRUE(deflator) && !isFALSE(deflator)) {
    refuse("deflator", "TRUE or FALSE", deflator, call)
  }
  streamed <- !is.null(rng) || !is.null(scenarios)
  given <- if (!streamed) check_g2_shocks(eps, grid$steps, n, deflator, call)
  model <- g2_on_grid(list(a = a, sigma = sigma, b = b, eta = eta, rho = rho, curve = curve,
                           x0 = x0, y0 = y0, factors = factors, deflator = deflator,
                           given = given), grid, n, call)
  check_g2_grid(model, grid, call)
  warn_if_beyond_curve(list(curve), grid$steps * grid$delta, call)
  # The shocks given are the model's (a list of matrices), checked above.
  source <- random_source(model, rng, scenarios, n, threads, chunk_size,
                          if (streamed) eps, grid, call)
  if (!(factors || deflator)) {
    return(warn_if_overflowed(simulate_on(source, model, grid, call), call))
  }
  # Under streams one walk of each scenario writes every output.
  set <- if (streamed) {
    g2_streamed_set(source, model, grid)
  } else {
    g2_set(simulate_on(source, model, grid, call), grid, factors, deflator)
  }
  warn_if_overflowed(set, call)
}

check_g2_shocks <- function(eps, steps, n, deflator, call) {
  if (is.null(eps)) return(NULL)
  names <- if (deflator) c("i", "x", "y") else c("x", "y")
  if (!is.list(eps) || !identical(sort(names(eps)), names)) {
    refuse("eps", sprintf("NULL or a list of shock matrices named %s",
                          paste(names, collapse = ", ")), eps, call)
  }
  for (name in names) check_step_matrix(eps[[name]], paste0("eps$", name), steps, n, call)
  eps[names]
}
