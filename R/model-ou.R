# The Ornstein-Uhlenbeck (Vasicek) model: its constructor and every method
# (see model.R for what a model provides).

# The checked model of sim_ou() on `grid`: start values (one, or one per
# scenario of n), parameters, scheme and its rule; `parameters` as sim_ou()
# takes them, list(x0 =, theta =, method =, deflator =), `deflator` TRUE
# for the set of the rate and its deflator (read by the plans, not
# recorded).
ou_class <- c("quorrin_model_ou", "quorrin_model")

ou_schemes <- c("exact", "euler")

ou_start_rule <- list(name = "x0", single_check = check_finite, expected = "a finite number",
                      ok = is.finite)

ou_on_grid <- function(parameters, grid, n, call) {
  deflator <- parameters$deflator
  # TRUE or FALSE, in primitives alone (every call checks it).
  if (!(is.logical(deflator) && length(deflator) == 1L && !is.na(deflator))) {
    refuse("deflator", "TRUE or FALSE", deflator, call)
  }
  x0 <- check_start_rule(ou_start_rule, parameters$x0, n, call)
  theta <- check_theta(parameters$theta, call)
  method <- check_choice(parameters$method, "method", ou_schemes, call)
  check_ou_scheme(theta, method, call)
  model <- new_model("ou", method, list(x0 = x0, theta = theta), grid$delta, class = ou_class)
  if (deflator) model$deflator <- TRUE
  model
}

#' Declared models of a short rate
#'
#' State a short-rate model once, without a grid, as a factor of
#' [scenario_model()]: the Ornstein-Uhlenbeck (Vasicek) model of [sim_ou()]
#' or the Cox-Ingersoll-Ross model of [sim_cir()], with the same `theta`,
#' start value and schemes, optionally fitted to today's `curve` (the
#' Vasicek++ and CIR++ forms). The grid, the number of scenarios and the
#' random source are chosen when the model is simulated.
#'
#' Under the real-world measure the short rate takes a constant market price
#' of risk `premium` (lambda): the Vasicek drift becomes
#' `theta[1] + lambda theta[3] - theta[2] x` (so `theta[1]` grows by
#' `lambda theta[3]`), the CIR drift
#' `theta[1] - (theta[2] - lambda theta[3]) x` (the speed falls by
#' `lambda theta[3]`), the forms that keep each model in its family. Under
#' the risk-neutral measure `premium` is not used.
#'
#' @param theta The three parameters `c(theta1, kappa, sigma)` of the drift
#'   `theta1 - kappa x` and the volatility, as in [sim_ou()] and [sim_cir()].
#' @param x0 The start value: one finite number (non-negative for CIR).
#' @param curve `NULL`, or today's zero curve made by [zero_curve()], to
#'   which the model is fitted by a deterministic shift.
#' @param method The simulation scheme, as in [sim_ou()] and [sim_cir()].
#' @param premium The real-world market price of risk: a finite number.
#' @return A model object of class `"quorrin_model_ou"` or
#'   `"quorrin_model_cir"` (and `"quorrin_model"`).
#' @seealso [scenario_model()], [gbm_model()], [fx_model()].
#' @examples
#' today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
#' ou_model(c(0.02 * 0.3, 0.3, 0.01), x0 = 0.02, curve = today)
#' cir_model(c(0.03 * 0.4, 0.4, 0.08), x0 = 0.02, method = "qe")
#' @export
ou_model <- function(theta, x0, curve = NULL, method = c("exact", "euler"), premium = 0) {
  call <- sys.call()
  check_finite(x0, "x0", call)
  theta <- check_theta(theta, call)
  method <- check_choice(method, "method", ou_schemes, call)
  check_ou_scheme(theta, method, call)
  declared_model("ou", method, list(x0 = as.double(x0), theta = theta),
                 declared_shift(curve, x0, call), premium = check_premium(premium, call))
}

# The parameter rule of a scheme.
check_ou_scheme <- function(theta, method, call) {
  if (method == "exact" && theta[2] == 0 && theta[1] != 0) {
    bad_argument(paste("`theta[2]`, the speed of mean reversion, must not be 0 in the exact",
                       "scheme unless `theta[1]` is 0 too; the Euler scheme",
                       "(`method = \"euler\"`) is exact for a Brownian motion with drift."),
                 call)
  }
  invisible(theta)
}

#' @export
describe_model.quorrin_model_ou <- function(model, number, full) {
  p <- model$parameters
  sprintf("Ornstein-Uhlenbeck, %s scheme: %s, theta = (%s)", model$scheme,
          describe_values(p$x0, "x0", "scenario", number, full),
          describe_numbers(p$theta, number))
}

#' @export
as_short_rate.quorrin_model_ou <- function(model, needed, call) model

#' @export
affine_terms.quorrin_model_ou <- function(model, tau) vasicek_terms(model$parameters$theta, tau)

#' @export
r_plan.quorrin_model_ou <- function(model, grid, eps, call) {
  # Fields read from the unclassed model: `$` on a classed one looks for a method.
  m <- unclass(model)
  theta <- m$parameters$theta
  x0 <- m$parameters$x0
  route <- ou_route(theta, m$scheme, m$delta)
  # With `deflator` the exact scheme's kernel also returns the integral of x
  # over each step (see ou_deflated()).
  integral <- if (isTRUE(m$deflator) && m$scheme == "exact") ou_integral_law(theta, m$delta)
  list(kernel = ou_kernel,
       shared = list(grid = grid, x0 = if (length(x0) == 1) x0, route = route$scheme,
                     theta = route$theta, integral = integral),
       columns = list(eps = eps, x0 = start_columns(x0)), record = path_record(model))
}

# `deflator` and `step_shifts` are read by the plans of
# sim_ou(deflator = TRUE), not recorded.
#' @export
path_record.quorrin_model_ou <- function(model) {
  # The common model has neither, and is its own record.
  if (is.null(.subset2(model, "deflator")) && is.null(.subset2(model, "step_shifts"))) {
    return(model)
  }
  model$deflator <- NULL
  model$step_shifts <- NULL
  model
}

# The constants of the integral I of x over a step of length delta, jointly
# Gaussian with the step's x' (OuIntegral in src/models/ou.h): with u =
# theta[2] delta and the g of vasicek_g() (their series for a small or no
# speed), b = delta g1(u) = (1 - exp(-u)) / theta[2], the mean of I given x
# is x b + theta[1] delta^2 g2(u), Var I = theta[3]^2 delta^3 g3(u),
# Var x' = theta[3]^2 delta g1(2 u) and Cov(x', I) = theta[3]^2 b^2 / 2;
# returns c(b, m, ce, c) with ce = Cov(x', I) / sd(x') and c = sqrt(Var I -
# ce^2), the conditional standard deviation given x'.
ou_integral_law <- function(theta, delta) {
  u <- theta[2] * delta
  g <- vasicek_g(u)
  s2 <- theta[3] * theta[3]
  b <- delta * g$g1
  variance_x <- s2 * delta * vasicek_g(2 * u)$g1
  covariance <- s2 * b * b / 2
  ce <- if (isTRUE(variance_x > 0)) covariance / sqrt(variance_x) else 0
  rest <- s2 * delta^3 * g$g3 - ce * ce
  c(b, theta[1] * delta * delta * g$g2, ce, if (isTRUE(rest > 0)) sqrt(rest) else 0)
}

# The deflator's step integral as the stream kernels read it (StepIntegral
# in src/scenario/factor.h): the exact scheme's exact integral (kind 1), the
# Euler scheme's trapezoid of x plus the shift integrals (kind 2).
ou_step_rule <- function(scheme, theta, delta, shifts) {
  if (scheme == "exact") c(1, ou_integral_law(theta, delta), shifts) else c(2, shifts)
}

# The exact scheme's deflator integrates x exactly: its mean is the model's
# bond price; the Euler scheme's takes the trapezoid sum, whose mean is the
# Euler recursion's own (ou_euler_trapezoid_log_mean()).
#' @export
deflator_log_mean.quorrin_model_ou <- function(model, delta, steps) {
  m <- unclass(model)
  if (m$scheme == "exact") return(model_log_discount(model, (0:steps) * delta))
  ou_euler_trapezoid_log_mean(m$parameters$x0, m$parameters$theta, delta, steps)
}

#' @export
deflator_mean.quorrin_model_ou <- function(model, times) {
  m <- unclass(model)
  exact <- m$scheme == "exact"
  note <- if (!is.null(m$shift)) {
    if (exact) "today's curve: the exact integral of the shifted rate" else
      "today's curve: the shift is fitted to the trapezoid deflator's mean on the grid"
  } else if (exact) {
    "the model's bond prices: the exact integral of the rate"
  } else {
    paste("the trapezoid deflator's own mean on the grid (Euler recursion), which differs",
          "from the model's bond price by the trapezoid's error")
  }
  short_rate_deflator_mean(model, times, note)
}

# The routine's scheme and parameters, the same on both sources: a tiny
# speed takes the exact law through the Euler recursion, with the constants
# of ou_exact_as_euler().
ou_route <- function(theta, method, delta) {
  if (method == "exact" && theta[2] != 0 && abs(theta[2] * delta) < 1e-6) {
    return(list(scheme = "euler", theta = ou_exact_as_euler(theta, delta)))
  }
  list(scheme = method, theta = theta)
}

ou_kernel <- function(n, shared, columns) {
  eps <- columns$eps
  if (is.null(eps)) eps <- draw_shocks(n, shared$grid$steps)
  routine <- ou_routine(shared$route)
  grid <- shared$grid
  walk <- function(m, start, shocks) {
    keep_points(routine(m, grid$horizon, grid$delta, start, shared$theta,
                        pad_steps(shocks, grid)), grid)
  }
  x0 <- if (is.null(columns$x0)) shared$x0 else as.vector(columns$x0)
  # A single start value needs no grouping (by_start_value() would only call walk()).
  x <- if (length(x0) == 1) walk(n, x0, eps) else by_start_value(n, x0, eps, walk)
  if (is.null(shared$integral)) return(x)
  # The integrals of x below its points, from the block's further normals,
  # drawn after all of its shocks (OuIntegral in src/models/ou.h).
  k <- shared$integral
  z <- draw_shocks(n, grid$steps)
  rbind(x, ((x[-grid$points, , drop = FALSE] * k[1] + k[2]) + eps * k[3]) + z * k[4])
}

# The routine of a route on R's generators, as a function whose .Call names
# its registered symbol (R CMD check cannot follow a symbol held in a
# variable).
ou_routine <- function(route) {
  if (route == "exact") {
    function(n, horizon, delta, x0, theta, eps) {
      .Call(`_Quorrin_rOUQVRcppexact`, n, horizon, delta, x0, theta, eps)
    }
  } else {
    function(n, horizon, delta, x0, theta, eps) {
      .Call(`_Quorrin_rOUQVRcpp`, n, horizon, delta, x0, theta, eps)
    }
  }
}

# The parameters for which the Euler recursion is the exact transition of a
# step of length delta: drift theta[1] g1, speed (1 - k) / delta and
# volatility theta[3] sqrt(g2), with 1 - k, g1 and g2 by expm1 (see
# speed_factor()), so no digit is lost for a small speed.
ou_exact_as_euler <- function(theta, delta) {
  a <- -theta[2] * delta
  c(theta[1] * speed_factor(a), -expm1(a) / delta, theta[3] * sqrt(speed_factor(2 * a)))
}

#' @export
stream_kernel.quorrin_model_ou <- function(model, grid, seed) {
  model <- unclass(model)
  steps <- grid$steps
  delta <- model$delta
  route <- ou_route(model$parameters$theta, model$scheme, delta)
  code <- match(route$scheme, c("exact", "euler")) - 1L
  x0 <- model$parameters$x0
  theta <- as.double(route$theta)
  if (isTRUE(model$deflator)) {
    # The fused scenario kernel of this one rate as the domestic one: its
    # deflator's further normal is drawn from the scenario's stream after
    # each step's shock (see sim_ou()).
    rule <- ou_step_rule(model$scheme, model$parameters$theta, delta, model$step_shifts)
    payload <- c(1, code, x0, theta, rule)
    records <- as.double(c(1, length(payload), payload))
    # Both outputs, x and the deflator, from one pass.
    return(function(scenarios, threads) {
      .Call(`_Quorrin_streamScenario`, seed, steps, delta, threads, 1L, 0L, matrix(1), records,
            scenarios)
    })
  }
  function(scenarios, threads) {
    .Call(`_Quorrin_streamOU`, seed, steps, delta, code, threads, x0, theta, scenarios)
  }
}

# Vasicek, written with u = kappa tau as
#   b = tau g1(u),  integral of b = tau^2 g2(u),  integral of b^2 = tau^3 g3(u),
#   log_a = -theta1 tau^2 g2(u) + sigma^2 tau^3 g3(u) / 2,
# where the g are smooth in u and equal to their series near 0, so that a
# slow or absent mean reversion (theta2 = 0: Brownian motion with drift)
# loses no digits. A CIR model without volatility is deterministic and has
# the same bond prices.
vasicek_terms <- function(theta, tau) {
  u <- theta[2] * tau
  g <- vasicek_g(u)
  list(log_a = -theta[1] * tau^2 * g$g2 + theta[3]^2 * tau^3 * g$g3 / 2,
       b = tau * g$g1, db = exp(-u),
       convexity = vasicek_convexity(theta[3], tau * g$g1))
}

# sigma^2 b^2 / 2, which is 0 at b = 0 also when sigma^2 overflows.
vasicek_convexity <- function(sigma, b) {
  convexity <- sigma^2 * b^2 / 2
  convexity[b == 0] <- 0
  convexity
}

# The integral of B(s) = (1 - exp(-k s)) / k over (0, T).
vasicek_b_integral <- function(k, T) T^2 * vasicek_g(k * T)$g2

vasicek_g <- function(u) {
  near <- abs(u) < 0.5
  g1 <- -expm1(-u) / u
  g2 <- (u + expm1(-u)) / u^2
  g3 <- (u + 2 * expm1(-u) - expm1(-2 * u) / 2) / u^3
  if (any(near)) {
    v <- u[near]
    n <- 0:19
    powers <- outer(v, n, `^`)
    # (1 - exp(-v))^2 = sum over j >= 2 of c_j v^j
    c_j <- ((-2)^(n + 2) - 2 * (-1)^(n + 2)) / factorial(n + 2)
    g1[near] <- powers %*% ((-1)^n / factorial(n + 1))
    g2[near] <- powers %*% ((-1)^n / factorial(n + 2))
    g3[near] <- powers %*% (c_j / (n + 3))
  }
  list(g1 = g1, g2 = g2, g3 = g3)
}


# As a fitted model (see fit_kind() in fit-class.R).
#' @export
fit_title.quorrin_fit_ou <- function(kind, object) "Ornstein-Uhlenbeck process"

#' @export
coefficients_heading.quorrin_fit_ou <- function(kind, object) {
  "theta, as sim_ou() takes it (kappa * mean, kappa, sigma):\n"
}

#' @export
fit_mean_level.quorrin_fit_ou <- function(kind, object) mean_level_table(object)

#' @export
fit_start_name.quorrin_fit_ou <- function(kind) "x0"

#' @export
simulate_fit.quorrin_fit_ou <- function(kind, object, n, horizon, delta, start, given, call) {
  args <- fit_arguments(given, c("method", "curve", "deflator"), call)
  parameters <- list(x0 = start, theta = object$theta,
                     method = if ("method" %in% names(args)) args$method else ou_schemes,
                     deflator = if ("deflator" %in% names(args)) args$deflator else FALSE)
  simulate_call(ou_on_grid, parameters, n, horizon, delta, args, ou_start_rule, call)
}

#' @export
factor_role.quorrin_model_ou <- function(model) "rate"

# Under the real-world measure the market price of risk raises theta[1].
#' @export
factor_dynamics.quorrin_model_ou <- function(model, name, scenario) {
  m <- unclass(model)
  theta <- m$parameters$theta
  if (scenario$measure == "real_world") theta[1] <- theta[1] + m$premium * theta[3]
  list(theta = theta)
}

# As a factor of scenario_model() under streams: the domestic rate with its
# deflator's step integral, any other with the trapezoid of its values.
#' @export
fused_factor.quorrin_model_ou <- function(model, name, context) {
  theta <- factor_dynamics(model, name, context$scenario)$theta
  grid <- context$grid
  rule <- if (identical(name, context$domestic)) {
    ou_step_rule(unclass(model)$scheme, theta, grid$delta,
                 deflator_step_shifts(model, grid$delta, grid$steps))
  } else {
    0
  }
  list(fused_ou(model, name, context$driver(name), theta, rule, context))
}

# An OU short rate (also the foreign rate of fx_model()) with the drift
# `theta` of the measure and the step integral `rule`, checked on the grid
# and routed as sim_ou() routes it.
fused_ou <- function(model, output, driver, theta, rule, context) {
  m <- unclass(model)
  grid <- context$grid
  x0 <- m$parameters$x0
  ou_on_grid(list(x0 = x0, theta = theta, method = m$scheme, deflator = FALSE), grid, 1,
             context$call)
  route <- ou_route(theta, m$scheme, grid$delta)
  code <- match(route$scheme, c("exact", "euler")) - 1
  fused_part(1, c(driver, code, x0, route$theta, rule, fused_shift(model, grid)), output, model,
             grid)
}

# As a factor of scenario_model() under R's generators; the domestic rate
# also gives its deflator, as sim_ou(deflator = TRUE) makes it.
#' @export
simulate_factor.quorrin_model_ou <- function(model, name, context) {
  m <- unclass(model)
  theta <- factor_dynamics(model, name, context$scenario)$theta
  parameters <- list(x0 = m$parameters$x0, theta = theta, method = m$scheme, deflator = FALSE)
  eps <- context$shocks[[1]]
  if (!is_domestic(name, context)) {
    return(main_output(as_declared(factor_paths(ou_on_grid, parameters, eps, context), model)))
  }
  grid <- context$grid
  parameters$deflator <- TRUE
  on_grid <- ou_on_grid(parameters, grid, context$n, NULL)
  source <- random_source(on_grid, NULL, NULL, context$n, NULL, context$chunk_size, eps, grid,
                          NULL)
  made <- ou_deflated(source, on_grid, grid, deflator_step_shifts(model, grid$delta, grid$steps),
                      NULL)
  structure(main_output(as_declared(made$x, model)), deflator = made$deflator)
}

# The set of r and the exact (or, for the Euler scheme, the curve-fitted
# trapezoid) deflator of sim_ou(deflator = TRUE).
#' @export
deflated_paths.quorrin_model_ou <- function(model, source, grid, curve, call) {
  if (inherits(source, "quorrin_source_streams") && length(unclass(model)$parameters$x0) > 1) {
    bad_argument(paste("sim_ou(deflator = TRUE) under per-scenario streams takes one start",
                       "value `x0` for all scenarios; simulate groups of equal start value",
                       "with one call each."), call)
  }
  record <- path_record(model)
  if (!is.null(curve)) record$shift <- list(curve = curve)
  made <- ou_deflated(source, model, grid,
                      deflator_step_shifts(record, grid$delta, grid$steps), call)
  scenario_set(r = shift_by_curve(made$x, curve, call), deflator = made$deflator)
}

# The unshifted paths x of an OU model made with `deflator` and the deflator
# of x plus the shift integrals `shifts`: under R's generators from the
# exact scheme's stacked integrals (ou_kernel()) or the trapezoid of x;
# under streams from one pass of the fused kernel, which makes both.
ou_deflated <- function(source, model, grid, shifts, call) {
  if (inherits(source, "quorrin_source_streams")) {
    model$step_shifts <- shifts
    model <- with_double_parameters(model)
    run <- unclass(source)$run
    made <- run_streams(stream_kernel(model, grid, run$rng$seed), run)
    return(list(x = streamed_paths(made[[1]], run, path_record(model)),
                deflator = as_paths(made[[2]], grid$delta)))
  }
  made <- simulate_on(source, model, grid, call)
  values <- unclass(made)
  points <- grid$points
  if (unclass(model)$scheme == "exact") {
    integrals <- values[points + seq_len(grid$steps), , drop = FALSE]
    values <- values[seq_len(points), , drop = FALSE]
  } else {
    attributes(values) <- list(dim = dim(made))
    integrals <- step_average(values) * grid$delta
  }
  x <- as_paths(values, grid$delta, path_model(made))
  list(x = x, deflator = deflator_paths(integrals + shifts, x))
}

# Closed-form prices of instruments
#' @export
model_price.quorrin_model_ou <- function(model, quotes, ...) {
  check_short_rate_record(model, "ou_model()", sys.call())
  pricer <- short_rate_pricer(model, vasicek_bond_call(model), -Inf)
  short_rate_quote_prices(pricer, quotes, sys.call())
}

#' @export
calibration_terms.quorrin_model_ou <- function(model) {
  call <- sys.call(-1)
  one_factor_calibration_terms(model, "real", "ou_model()", call)
}

#' @export
rate_is_volatile.quorrin_model_ou <- function(model) unclass(model)$parameters$theta[3] > 0

#' @export
forward_variance.quorrin_model_ou <- function(rate_model, scenario, asset, T) {
  theta <- unclass(rate_model)$parameters$theta
  sigma <- unclass(scenario$factors[[asset]])$parameters$sigma
  theta[3]^2 * T^3 * vasicek_g(theta[2] * T)$g3 +
    2 * sigma * scenario$cor[asset, scenario$domestic] * theta[3] *
      vasicek_b_integral(theta[2], T)
}


# As a factor of scenario_model(): validation (see validate.R). The
# increments are exact: the exact transition is the Euler recursion with the
# constants of ou_exact_as_euler().
#' @export
driver_shocks.quorrin_model_ou <- function(model, name, context) {
  theta <- model$parameters$theta
  delta <- context$delta
  if (model$scheme == "exact" && theta[2] != 0) theta <- ou_exact_as_euler(theta, delta)
  if (theta[3] == 0) return(NULL)
  x <- unclass(context$set[[name]]) - curve_shift(model, context$times)
  k <- nrow(x)
  now <- x[-k, , drop = FALSE]
  values <- (x[-1, , drop = FALSE] - now - (theta[1] - theta[2] * now) * delta) /
    (theta[3] * sqrt(delta))
  structure(list(exact_increments(values)), names = "")
}

#' @export
factor_moments.quorrin_model_ou <- function(model, times) {
  theta <- model$parameters$theta
  x0 <- model$parameters$x0
  if (model$scheme == "exact") {
    mean <- x0 * exp(-theta[2] * times) + theta[1] * times * growth_factor(theta[2] * times)
    variance <- theta[3]^2 * times * growth_factor(2 * theta[2] * times)
  } else {
    # The Euler recursion's own moments, step by step.
    a <- 1 - theta[2] * model$delta
    mean <- variance <- numeric(length(times))
    mean[1] <- x0
    for (i in seq_along(times)[-1]) {
      mean[i] <- a * mean[i - 1] + theta[1] * model$delta
      variance[i] <- a^2 * variance[i - 1] + theta[3]^2 * model$delta
    }
  }
  # Both schemes are Gaussian: kurtosis 3.
  list(mean = mean + curve_shift(model, times), variance = variance,
       kurtosis = rep(3, length(times)), note = paste(model$scheme, "scheme's closed form"))
}

# (1 - exp(-u)) / u, 1 at u = 0, by expm1.
growth_factor <- function(u) ifelse(u == 0, 1, -expm1(-u) / u)

# Its start as the set makes it: x0 plus the curve's shift at time 0.
#' @export
factor_start.quorrin_model_ou <- function(model, name, context) {
  stats::setNames(list(model$parameters$x0 + curve_shift(model, context$times[1])), name)
}

# Started from an outer scenario's state (see R/nested-state.R): the short
# rate r at `at`, from which x0 = r - phi(at) and the shift moved to `at`.
#' @export
factor_state.quorrin_model_ou <- function(model, name, set, row, streams, call) {
  list(r = outer_values(set, name, row, call))
}

#' @export
start_from.quorrin_model_ou <- function(model, state, start) started_rate(model, state$r, start)

# The Ornstein-Uhlenbeck stream kernel with a curve's shift added in the
# kernel (Hull-White under streams): the paths of stream_kernel()'s kernel,
# each row plus its phi.

#' @export
shifted_stream_kernel.quorrin_model_ou <- function(model, grid, seed, phi) {
  model <- unclass(model)
  if (isTRUE(model$deflator)) return(NULL)
  steps <- grid$steps
  delta <- model$delta
  route <- ou_route(model$parameters$theta, model$scheme, delta)
  code <- match(route$scheme, c("exact", "euler")) - 1L
  x0 <- model$parameters$x0
  theta <- as.double(route$theta)
  shift <- as.double(phi)
  function(scenarios, threads) {
    .Call(`_Quorrin_streamOUShifted`, seed, steps, delta, code, threads, x0, theta, shift,
          scenarios)
  }
}

# As the nominal or real rate of inflation's closed forms (R/price-inflation.R):
# its speed, volatility and today's discount.
#' @export
gaussian_rate_terms.quorrin_model_ou <- function(model) {
  m <- unclass(model)
  curve <- m$shift$curve
  today <- if (is.null(curve)) {
    function(t) exp(model_log_discount(model, t))
  } else {
    function(t) curve_discount(curve, t)
  }
  list(kappa = m$parameters$theta[2], sigma = m$parameters$theta[3], today = today)
}
