# The Black-Karasinski model: its constructor and every method (see model.R
# for what a model provides). The short rate is r = exp(x), its log x the
# Ornstein-Uhlenbeck process of sim_ou() started at log(r0): the schemes,
# their routes and theta are those of x, so a path is exp() of the
# Ornstein-Uhlenbeck path of log(r0) with the same shocks.

bk_class <- c("quorrin_model_bk", "quorrin_model")
bk_schemes <- c("exact", "euler")

# The checked model of sim_bk() on `grid`: `parameters` holds r0 (one, or
# one per scenario of n), theta and method, as the user function took them.
bk_start_rule <- list(name = "r0", single_check = check_positive,
                      expected = "a positive finite number", ok = function(v) is.finite(v) & v > 0)

bk_on_grid <- function(parameters, grid, n, call) {
  r0 <- check_start_rule(bk_start_rule, parameters$r0, n, call)
  theta <- check_theta(parameters$theta, call)
  method <- check_choice(parameters$method, "method", bk_schemes, call)
  check_ou_scheme(theta, method, call)
  new_model("bk", method, list(r0 = r0, theta = theta), grid$delta, class = bk_class)
}

#' Declared Black-Karasinski short rate
#'
#' States the Black-Karasinski short rate of [sim_bk()] once, without a
#' grid, as a factor of [scenario_model()]: `log r` is the
#' Ornstein-Uhlenbeck process with the same `theta` and schemes as
#' [sim_ou()], started at `log(r0)`. The grid, the number of scenarios and
#' the random source are chosen when the model is simulated.
#'
#' There is no `curve`: the model is not fitted to today's curve (a shift
#' added to the rate would take it below zero; the fit of this model moves
#' `theta[1]` with time, which is not offered). Under the real-world
#' measure the market price of risk `premium` (lambda) raises the drift of
#' `log r` to `theta[1] + lambda theta[3] - theta[2] log r`.
#'
#' As the domestic rate of a scenario set its deflator takes the trapezoid
#' `(r(t) + r(t + delta)) delta / 2` of the rate over each step, under both
#' random sources. The model has no bond prices in closed form:
#' [bond_prices()] and [zero_yields()] refuse its paths, and [validate()]
#' of a set whose domestic rate it is has no deflator row and takes
#' `maturities = NULL` (its bond rows refuse with class
#' `"quorrin_unknown_model"`).
#'
#' @param theta The three parameters `c(theta1, kappa, sigma)` of the drift
#'   `theta1 - kappa log r` and the volatility of `log r`, as in [sim_bk()].
#' @param r0 The start rate: one positive finite number.
#' @param method The simulation scheme of `log r`, `"exact"` or `"euler"`.
#' @param premium The real-world market price of risk: a finite number.
#' @return A model object of class `"quorrin_model_bk"` (and
#'   `"quorrin_model"`).
#' @seealso [sim_bk()], [scenario_model()], [ou_model()].
#' @examples
#' rate <- bk_model(c(0.5 * log(0.03), 0.5, 0.2), r0 = 0.02)
#' set <- simulate(scenario_model(r = rate), 100, seed = 1, horizon = 5, delta = 1/12)
#' range(set$r)  # never negative
#' @export
bk_model <- function(theta, r0, method = c("exact", "euler"), premium = 0) {
  call <- sys.call()
  check_positive(r0, "r0", call)
  theta <- check_theta(theta, call)
  method <- check_choice(method, "method", bk_schemes, call)
  check_ou_scheme(theta, method, call)
  declared_model("bk", method, list(r0 = as.double(r0), theta = theta),
                 premium = check_premium(premium, call))
}

#' @export
describe_model.quorrin_model_bk <- function(model, number, full) {
  p <- model$parameters
  sprintf("Black-Karasinski (log r Ornstein-Uhlenbeck), %s scheme: %s, theta = (%s)",
          model$scheme, describe_values(p$r0, "r0", "scenario", number, full),
          describe_numbers(p$theta, number))
}

#' @export
as_short_rate.quorrin_model_bk <- function(model, needed, call) {
  unknown_model(paste0(needed, "; Black-Karasinski paths have no bond prices in closed form,",
                       " so bond_prices() and zero_yields() do not take them."), call)
}

# validate()'s bond rows read the closed form of the domestic rate.
#' @export
bond_exponents.quorrin_model_bk <- function(model, bonds, call) {
  unknown_model(paste("A Black-Karasinski short rate has no bond prices in closed form, so",
                      "validate() has no bond rows for it: pass `maturities = NULL`."), call)
}

#' @export
r_plan.quorrin_model_bk <- function(model, grid, eps, call) {
  # Fields read from the unclassed model: `$` on a classed one looks for a method.
  m <- unclass(model)
  r0 <- m$parameters$r0
  route <- ou_route(m$parameters$theta, m$scheme, m$delta)
  list(kernel = bk_kernel,
       shared = list(grid = grid, r0 = if (length(r0) == 1) r0,
                     code = match(route$scheme, bk_schemes) - 1L, theta = route$theta),
       columns = list(eps = eps, r0 = start_columns(r0)), record = model)
}

bk_kernel <- function(n, shared, columns) {
  eps <- columns$eps
  if (is.null(eps)) eps <- draw_shocks(n, shared$grid$steps)
  grid <- shared$grid
  walk <- function(m, start, shocks) {
    keep_points(.Call(`_Quorrin_rBK`, m, grid$horizon, grid$delta, start, shared$code,
                      shared$theta, pad_steps(shocks, grid)), grid)
  }
  r0 <- if (is.null(columns$r0)) shared$r0 else as.vector(columns$r0)
  if (length(r0) == 1) walk(n, r0, eps) else by_start_value(n, r0, eps, walk)
}

#' @export
stream_kernel.quorrin_model_bk <- function(model, grid, seed) {
  model <- unclass(model)
  steps <- grid$steps
  delta <- model$delta
  route <- ou_route(model$parameters$theta, model$scheme, delta)
  code <- match(route$scheme, bk_schemes) - 1L
  r0 <- model$parameters$r0
  theta <- as.double(route$theta)
  function(scenarios, threads) {
    .Call(`_Quorrin_streamBK`, seed, steps, delta, code, threads, r0, theta, scenarios)
  }
}

#' @export
factor_role.quorrin_model_bk <- function(model) "rate"

# Under the real-world measure the market price of risk raises theta[1], the
# drift of log r, as for ou_model().
#' @export
factor_dynamics.quorrin_model_bk <- function(model, name, scenario) {
  m <- unclass(model)
  theta <- m$parameters$theta
  if (scenario$measure == "real_world") theta[1] <- theta[1] + m$premium * theta[3]
  list(theta = theta)
}

# The on-grid model of a declared one under the drift `theta` of the measure.
bk_factor_on_grid <- function(model, theta, grid, n, call) {
  m <- unclass(model)
  bk_on_grid(list(r0 = m$parameters$r0, theta = theta, method = m$scheme), grid, n, call)
}

# As a factor of scenario_model() under streams: kind 6 of the fused kernel
# (src/models/bk/factor.cpp), its step integral the trapezoid of r (kind 0
# of StepIntegral), whether domestic or not.
#' @export
fused_factor.quorrin_model_bk <- function(model, name, context) {
  grid <- context$grid
  theta <- factor_dynamics(model, name, context$scenario)$theta
  on_grid <- unclass(bk_factor_on_grid(model, theta, grid, 1, context$call))
  route <- ou_route(theta, on_grid$scheme, grid$delta)
  code <- match(route$scheme, bk_schemes) - 1
  list(fused_part(6, c(context$driver(name), code, on_grid$parameters$r0, route$theta, 0),
                  name, model, grid))
}

# As a factor of scenario_model() under R's generators, from its driver's
# shocks; the domestic rate's deflator takes the trapezoid of r.
#' @export
simulate_factor.quorrin_model_bk <- function(model, name, context) {
  grid <- context$grid
  theta <- factor_dynamics(model, name, context$scenario)$theta
  on_grid <- bk_factor_on_grid(model, theta, grid, context$n, NULL)
  source <- random_source(on_grid, NULL, NULL, context$n, NULL, context$chunk_size,
                          context$shocks[[1]], grid, NULL)
  paths <- simulate_on(source, on_grid, grid, NULL)
  made <- main_output(as_declared(paths, model))
  if (!is_domestic(name, context)) return(made)
  integrals <- step_average(paths) * grid$delta
  structure(made, deflator = deflator_paths(integrals, made[[1]]))
}

# As a factor of scenario_model(): validation (see validate.R), through the
# Ornstein-Uhlenbeck model of log r.
bk_log_model <- function(model) {
  m <- unclass(model)
  new_model("ou", m$scheme, list(x0 = log(m$parameters$r0), theta = m$parameters$theta),
            m$delta, class = ou_class)
}

#' @export
driver_shocks.quorrin_model_bk <- function(model, name, context) {
  context$set <- stats::setNames(list(log(unclass(context$set[[name]]))), name)
  driver_shocks(bk_log_model(model), name, context)
}

# r is log-normal with the closed-form mean m and variance v of its log:
# E r = exp(m + v / 2), Var r = (exp(v) - 1) exp(2 m + v), kurtosis
# exp(4 v) + 2 exp(3 v) + 3 exp(2 v) - 3.
#' @export
factor_moments.quorrin_model_bk <- function(model, times) {
  log_moments <- factor_moments(bk_log_model(model), times)
  m <- log_moments$mean
  v <- log_moments$variance
  list(mean = exp(m + v / 2), variance = expm1(v) * exp(2 * m + v),
       kurtosis = exp(4 * v) + 2 * exp(3 * v) + 3 * exp(2 * v) - 3,
       note = paste(unclass(model)$scheme, "scheme's closed form (log-normal)"))
}

#' @export
factor_start.quorrin_model_bk <- function(model, name, context) {
  stats::setNames(list(model$parameters$r0), name)
}

#' @export
factor_state.quorrin_model_bk <- function(model, name, set, row, streams, call) {
  list(r = outer_values(set, name, row, call))
}

# No shift to move: the inner rate starts at the outer one, which is positive.
#' @export
start_from.quorrin_model_bk <- function(model, state, start) {
  with_parameters(model, list(r0 = state$r))
}
