# The two-factor Gaussian model G2++: its constructors, its closed forms and
# every method (see model.R for what a model provides).
#
# With x and y two correlated Ornstein-Uhlenbeck factors (Brigo and
# Mercurio, ch. 4),
#   dx = -a x dt + sigma dW1,  dy = -b y dt + eta dW2,  dW1 dW2 = rho dt,
# the short rate is r(t) = x(t) + y(t) + phi(t), with phi fitted to
# today's curve. Writing B_k(tau) = (1 - exp(-k tau)) / k,
#   V(tau) = sigma^2 / a^2 (tau - 2 B_a + B_2a) + eta^2 / b^2 (tau - 2 B_b + B_2b)
#            + 2 rho sigma eta / (a b) (tau - B_a - B_b + B_(a+b)),
# the variance of the integral of x + y over tau, the unshifted model's
# bond price is P_xy(t, t + tau) = exp(V(tau) / 2 - B_a x - B_b y), its
# forward rate today
#   f_xy(0, t) = x0 e^(-a t) + y0 e^(-b t) - sigma^2 B_a^2 / 2
#                - eta^2 B_b^2 / 2 - rho sigma eta B_a B_b,
# and phi(t) = f(0, t) - f_xy(0, t), f the curve's forward rate, makes the
# bond prices at time 0 the curve's:
#   P(t, T) = [P_curve(0, T) / P_curve(0, t)] [P_xy(0, t) / P_xy(0, T)]
#             P_xy(t, T; x(t), y(t)).
# The moments of r(t): mean x0 e^(-a t) + y0 e^(-b t) + phi(t), variance
#   sigma^2 (1 - e^(-2 a t)) / (2 a) + eta^2 (1 - e^(-2 b t)) / (2 b)
#   + 2 rho sigma eta (1 - e^(-(a + b) t)) / (a + b).

g2_class <- c("quorrin_model_g2", "quorrin_model")

#' The declared G2++ model
#'
#' States the two-factor Gaussian short-rate model G2++ once, without a
#' grid, as a factor of [scenario_model()] or for [sim_g2()]:
#' \deqn{r(t) = x(t) + y(t) + \varphi(t),}{r(t) = x(t) + y(t) + phi(t),}
#' with `dx = -a x dt + sigma dW1`, `dy = -b y dt + eta dW2` and
#' `dW1 dW2 = rho dt`, and `phi` fitted so that the model's bond prices at
#' time 0 are those of `curve` for every maturity (see [sim_g2()] for the
#' closed forms).
#'
#' As a factor of [scenario_model()] it has two Brownian drivers,
#' `"<factor>.x"` and `"<factor>.y"`, correlated by `rho`; the scenario set
#' holds `r` as `"<factor>"` and the factors as `"<factor>.x"` and
#' `"<factor>.y"` (so that [bond_prices()] works on the set), under R's
#' generators and under per-scenario streams alike. It is offered under the
#' `"risk_neutral"` measure and for `|rho| < 1`, whose exact step needs an
#' independent normal for `y`; otherwise [simulate()] refuses it with an
#' error of class `"quorrin_bad_argument"`.
#'
#' @param a,b The speeds of mean reversion of `x` and `y`: positive finite
#'   numbers.
#' @param sigma,eta The volatilities of `x` and `y`: non-negative finite
#'   numbers.
#' @param rho The correlation of the two Brownian drivers, in `[-1, 1]`.
#' @param curve Today's curve, made by [zero_curve()].
#' @param x0,y0 The factors at time 0: numbers of at most 1 in absolute
#'   value (0 in the usual form; `phi` absorbs any other value).
#' @return A model object of class `"quorrin_model_g2"` (and
#'   `"quorrin_model"`).
#' @seealso [sim_g2()], [scenario_model()].
#' @examples
#' today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
#' g2_model(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7, curve = today)
#' @export
g2_model <- function(a, sigma, b, eta, rho, curve, x0 = 0, y0 = 0) {
  call <- sys.call()
  parameters <- check_g2_parameters(a, sigma, b, eta, rho, x0, y0, call)
  check_g2_curve(curve, call)
  declared_model("g2", "exact", parameters, list(curve = curve))
}

# The checked model of sim_g2() on the grid of the call; `parameters` as
# sim_g2() takes them, list(a =, sigma =, b =, eta =, rho =, curve =, x0 =,
# y0 =) and its options `factors`, `deflator`, `given` (the shocks given as
# eps), which are read by its plans, not recorded.
g2_on_grid <- function(parameters, grid, n, call) {
  p <- parameters
  checked <- check_g2_parameters(p$a, p$sigma, p$b, p$eta, p$rho, p$x0, p$y0, call)
  check_g2_curve(p$curve, call)
  model <- new_model("g2", "exact", checked, grid$delta, list(curve = p$curve), class = g2_class)
  model$factors <- p$factors
  model$deflator <- p$deflator
  model$given <- p$given
  model
}

check_g2_parameters <- function(a, sigma, b, eta, rho, x0, y0, call) {
  check_positive(a, "a", call)
  check_positive(b, "b", call)
  check_number(sigma, "sigma", "a non-negative finite number", function(v) is.finite(v) && v >= 0,
               call)
  check_number(eta, "eta", "a non-negative finite number", function(v) is.finite(v) && v >= 0,
               call)
  check_number(rho, "rho", "a correlation: a number from -1 to 1", function(v) abs(v) <= 1,
               call)
  # phi absorbs x0 and y0 by cancellation: a larger start would leave its
  # rounding in every rate (all of it, as NaN, from 1e17 on).
  for (name in c("x0", "y0")) {
    check_number(get(name), name, "a number of at most 1 in absolute value",
                 function(v) abs(v) <= 1, call)
  }
  lapply(list(a = a, sigma = sigma, b = b, eta = eta, rho = rho, x0 = x0, y0 = y0), as.double)
}

# The shift phi(t), a step's variances and the law of the step's integral
# (the deflator's) on the grid: volatilities whose squares leave the range
# of doubles make them infinite, and the rates NaN (Inf - Inf).
check_g2_grid <- function(model, grid, call) {
  p <- unclass(model)$parameters
  times <- grid_times(grid)
  law <- g2_law(p, grid$delta)
  finite <- all(is.finite(c(unlist(law), g2_shift(model, times)))) &&
    all(is.finite(c(g2_integral_law(p, law, grid$delta), g2_phi_integrals(model, times))))
  if (!finite) {
    bad_argument(sprintf(paste("The G2++ volatilities sigma = %s and eta = %s (with a = %s,",
                               "b = %s) give variances beyond the range of doubles on this",
                               "grid, and so no rates: take volatilities of rates, a few",
                               "hundredths or less."),
                         format(p$sigma), format(p$eta), format(p$a), format(p$b)), call)
  }
  invisible(model)
}

check_g2_curve <- function(curve, call) {
  if (is.null(curve)) refuse("curve", "a curve made by zero_curve()", curve, call)
  check_curve(curve, call)
}

#' @export
describe_model.quorrin_model_g2 <- function(model, number, full) {
  p <- model$parameters
  sprintf("G2++, exact scheme: a = %s, sigma = %s, b = %s, eta = %s, rho = %s, x0 = %s, y0 = %s",
          number(p$a), number(p$sigma), number(p$b), number(p$eta), number(p$rho),
          number(p$x0), number(p$y0))
}

#' @export
path_record.quorrin_model_g2 <- function(model) {
  model$factors <- NULL
  model$deflator <- NULL
  model$given <- NULL
  model
}

#' @export
as_short_rate.quorrin_model_g2 <- function(model, needed, call) model

#' @export
model_drivers.quorrin_model_g2 <- function(model) c("x", "y")

#' @export
model_correlation.quorrin_model_g2 <- function(model) {
  rho <- unclass(model)$parameters$rho
  matrix(c(1, rho, rho, 1), 2, 2, dimnames = list(c("x", "y"), c("x", "y")))
}

#' @export
factor_role.quorrin_model_g2 <- function(model) "rate"

# B_k(tau) = (1 - exp(-k tau)) / k and the variance V(tau) of the integral
# of x + y, with the series of vasicek_g() near 0 for the one-factor parts.
g2_b <- function(k, tau) tau * vasicek_g(k * tau)$g1

g2_variance <- function(p, tau) {
  cross <- if (p$rho == 0 || p$sigma == 0 || p$eta == 0) 0 else {
    2 * p$rho * p$sigma * p$eta / (p$a * p$b) *
      (tau - g2_b(p$a, tau) - g2_b(p$b, tau) + g2_b(p$a + p$b, tau))
  }
  p$sigma^2 * tau^3 * vasicek_g(p$a * tau)$g3 + p$eta^2 * tau^3 * vasicek_g(p$b * tau)$g3 + cross
}

# log P_xy(0, t) of the unshifted model started at (x0, y0).
g2_log_discount <- function(p, t) {
  -p$x0 * g2_b(p$a, t) - p$y0 * g2_b(p$b, t) + g2_variance(p, t) / 2
}

# f_xy(0, t), the unshifted model's forward rate today.
g2_forward <- function(p, t) {
  ba <- g2_b(p$a, t)
  bb <- g2_b(p$b, t)
  p$x0 * exp(-p$a * t) + p$y0 * exp(-p$b * t) - p$sigma^2 * ba^2 / 2 - p$eta^2 * bb^2 / 2 -
    p$rho * p$sigma * p$eta * ba * bb
}

# phi(t) = f(0, t) - f_xy(0, t) at the times `t`.
g2_shift <- function(model, t) {
  m <- unclass(model)
  fitted <- unclass(shift_fitted(m))
  if (!is.null(m$shift$at)) t <- t + m$shift$at
  forward(m$shift$curve, t) - g2_forward(fitted$parameters, t)
}

# The mean and variance of r(t), for the tests of the laws and for users
# who check a simulation.
g2_moments <- function(model, t) {
  p <- unclass(model)$parameters
  mean <- p$x0 * exp(-p$a * t) + p$y0 * exp(-p$b * t) + g2_shift(model, t)
  variance <- p$sigma^2 * g2_b(2 * p$a, t) + p$eta^2 * g2_b(2 * p$b, t) +
    2 * p$rho * p$sigma * p$eta * g2_b(p$a + p$b, t)
  list(mean = mean, variance = variance)
}

# The constants of a step of length delta, by the operations of
# g2_step() in src/models/g2.h, so that R's walk and the stream kernel
# round alike.
g2_law <- function(p, delta) {
  kx <- exp(-(p$a * delta))
  ky <- exp(-(p$b * delta))
  vx <- (p$sigma * p$sigma) * (-expm1(-(2 * p$a * delta)) / (2 * p$a))
  vy <- (p$eta * p$eta) * (-expm1(-(2 * p$b * delta)) / (2 * p$b))
  ab <- p$a + p$b
  cxy <- ((p$rho * p$sigma) * p$eta) * (-expm1(-(ab * delta)) / ab)
  sx <- sqrt(vx)
  l21 <- if (isTRUE(sx > 0)) cxy / sx else 0
  rest <- vy - l21 * l21
  list(kx = kx, ky = ky, sx = sx, l21 = l21, l22 = if (isTRUE(rest > 0)) sqrt(rest) else 0)
}

# The constants of the integral of x + y over a step (G2Integral in
# src/models/g2.h): B_a, B_b and the last row of the Cholesky factor of the
# covariance of (x', y', I), whose entries are
#   Var I = V(delta),
#   Cov(x', I) = sigma^2 B_a^2 / 2 + rho sigma eta (B_a - B_(a+b)) / b,
#   Cov(y', I) = eta^2 B_b^2 / 2 + rho sigma eta (B_b - B_(a+b)) / a;
# then the integral of phi over each step of the grid, from the curve and
# the unshifted model's log discount.
g2_integral_law <- function(p, law, delta) {
  ba <- g2_b(p$a, delta)
  bb <- g2_b(p$b, delta)
  bab <- g2_b(p$a + p$b, delta)
  cross <- p$rho * p$sigma * p$eta
  cxi <- p$sigma^2 * ba^2 / 2 + cross * (ba - bab) / p$b
  cyi <- p$eta^2 * bb^2 / 2 + cross * (bb - bab) / p$a
  c31 <- if (law$sx > 0) cxi / law$sx else 0
  c32 <- if (law$l22 > 0) (cyi - law$l21 * c31) / law$l22 else 0
  rest <- g2_variance(p, delta) - c31^2 - c32^2
  c(ba, bb, c31, c32, if (isTRUE(rest > 0)) sqrt(rest) else 0)
}

g2_phi_integrals <- function(model, times) {
  m <- unclass(model)
  fitted <- unclass(shift_fitted(m))
  if (!is.null(m$shift$at)) times <- times + m$shift$at
  level <- log(discount(m$shift$curve, times)) - g2_log_discount(fitted$parameters, times)
  -diff(level)
}

# R's walk of a block of n scenarios from the independent normals zx, zy
# (and zi for the deflator; step x scenario): r, then with `factors` x and
# y, then with a deflator law `integral` the deflator, stacked in each
# column, which g2_set() splits.
g2_walk <- function(law, p, phi, zx, zy, factors, integral = NULL, zi = NULL) {
  n <- ncol(zx)
  rows <- nrow(zx) + 1L
  deflated <- !is.null(integral)
  x <- rep(p$x0, n)
  y <- rep(p$y0, n)
  d <- rep(1, n)
  r <- matrix(0, rows * (1L + 2L * factors + deflated), n)
  at <- function(block, i) block * rows + i
  r[1, ] <- (x + y) + phi[1]
  if (factors) {
    r[at(1L, 1L), ] <- x
    r[at(2L, 1L), ] <- y
  }
  deflator <- 1L + 2L * factors
  if (deflated) {
    r[at(deflator, 1L), ] <- d
    k <- integral$constants
  }
  for (i in seq_len(rows - 1L)) {
    z1 <- zx[i, ]
    z2 <- zy[i, ]
    if (deflated) {
      area <- (x * k[1] + y * k[2]) + (k[3] * z1 + k[4] * z2) + k[5] * zi[i, ]
      d <- d * exp(-(area + integral$phi[i]))
      r[at(deflator, i + 1L), ] <- d
    }
    x <- x * law$kx + law$sx * z1
    y <- (y * law$ky + law$l21 * z1) + law$l22 * z2
    r[i + 1L, ] <- (x + y) + phi[i + 1L]
    if (factors) {
      r[at(1L, i + 1L), ] <- x
      r[at(2L, i + 1L), ] <- y
    }
  }
  r
}

#' @export
r_plan.quorrin_model_g2 <- function(model, grid, eps, call) {
  m <- unclass(model)
  p <- m$parameters
  times <- grid_times(grid)
  law <- g2_law(p, grid$delta)
  integral <- if (isTRUE(m$deflator)) {
    list(constants = g2_integral_law(p, law, grid$delta), phi = g2_phi_integrals(model, times))
  }
  shared <- list(law = law, p = p, phi = g2_shift(model, times), steps = grid$steps,
                 factors = isTRUE(m$factors), integral = integral)
  list(kernel = g2_kernel, shared = shared,
       columns = list(x = m$given$x, y = m$given$y, i = m$given$i),
       record = path_record(model))
}

# Under R's generators a block draws, when no shocks are given, all its x
# normals (as shocks() draws them: scenario by scenario, step by step),
# then all its y normals, then with the deflator all its integral normals.
g2_kernel <- function(n, shared, columns) {
  zx <- columns$x
  zy <- columns$y
  zi <- columns$i
  if (is.null(zx)) {
    zx <- draw_shocks(n, shared$steps)
    zy <- draw_shocks(n, shared$steps)
    if (!is.null(shared$integral)) zi <- draw_shocks(n, shared$steps)
  }
  g2_walk(shared$law, shared$p, shared$phi, zx, zy, shared$factors, shared$integral, zi)
}

#' @export
stream_kernel.quorrin_model_g2 <- function(model, grid, seed) {
  m <- unclass(model)
  p <- m$parameters
  steps <- grid$steps
  delta <- grid$delta
  params <- as.double(c(p$a, p$sigma, p$b, p$eta, p$rho))
  start <- as.double(c(p$x0, p$y0))
  times <- grid_times(grid)
  phi <- as.double(g2_shift(model, times))
  factors <- as.integer(isTRUE(m$factors))
  deflated <- as.integer(isTRUE(m$deflator))
  deflator <- if (deflated) {
    as.double(c(g2_integral_law(p, g2_law(p, delta), delta), g2_phi_integrals(model, times)))
  } else {
    numeric(0)
  }
  # r alone as a matrix; with x and y or the deflator, the list of r and
  # those, all from one walk of each scenario (g2_streamed_set()).
  if (!(factors || deflated)) {
    return(function(scenarios, threads) {
      .Call(`_Quorrin_streamG2`, seed, steps, delta, 0L, threads, params, start, phi,
            deflator, scenarios)
    })
  }
  function(scenarios, threads) {
    .Call(`_Quorrin_streamG2Outputs`, seed, steps, delta, factors, deflated, threads, params,
          start, phi, deflator, scenarios)
  }
}

# The set of sim_g2(factors = TRUE or deflator = TRUE) under streams: r
# with the model's record (the streams and the scenario numbers too), x, y
# and the deflator without one, each the kernel's matrix with its
# attributes set in place.
g2_streamed_set <- function(source, model, grid) {
  model <- with_double_parameters(model)
  run <- unclass(source)$run
  values <- run_streams(stream_kernel(model, grid, run$rng$seed), run)
  m <- unclass(model)
  names(values) <- c("r", if (isTRUE(m$factors)) c("x", "y"), if (isTRUE(m$deflator)) "deflator")
  values$r <- streamed_paths(values$r, run, path_record(model))
  for (name in names(values)[-1]) values[[name]] <- as_paths(values[[name]], grid$delta)
  do.call(scenario_set, values)
}

# The time points of a grid.
grid_times <- function(grid) (0:grid$steps) * grid$delta

# The bond prices of G2++ need both factors at each point: `rates` must be
# the set of sim_g2(factors = TRUE), or a scenario set whose first factor
# is the rate with its ".x" and ".y", held in bonds$set.
#' @export
bond_exponents.quorrin_model_g2 <- function(model, bonds, call) {
  state <- g2_state(bonds, call)
  p <- unclass(model)$parameters
  times <- bonds$times
  function(block) {
    maturities <- bonds$maturities[block]
    ends <- as.vector(outer(times, maturities, "+"))
    initial <- shifted_log_discount(model, ends)
    level <- initial - shifted_log_discount(model, times) + g2_log_discount(p, times) -
      g2_log_discount(p, ends) +
      rep(g2_variance(p, maturities) / 2, each = length(times))
    dim(initial) <- dim(level) <- c(length(times), length(maturities))
    ba <- g2_b(p$a, maturities)
    bb <- g2_b(p$b, maturities)
    list(initial = initial,
         log_price = function(j) level[, j] - ba[j] * state$x - bb[j] * state$y)
  }
}

#' @export
rate_is_volatile.quorrin_model_g2 <- function(model) {
  p <- unclass(model)$parameters
  p$sigma > 0 || p$eta > 0
}

#' @export
forward_variance.quorrin_model_g2 <- function(rate_model, scenario, asset, T) {
  p <- unclass(rate_model)$parameters
  sigma <- unclass(scenario$factors[[asset]])$parameters$sigma
  rho <- scenario$cor[asset, paste0(scenario$domestic, c(".x", ".y"))]
  g2_v(p$a, p$sigma, p$b, p$eta, p$rho, T) +
    2 * sigma * (rho[1] * p$sigma * vasicek_b_integral(p$a, T) +
                   rho[2] * p$eta * vasicek_b_integral(p$b, T))
}

#' @export
bond_state_outputs.quorrin_model_g2 <- function(model) c(".x", ".y")

g2_state <- function(bonds, call) {
  set <- bonds$set
  # x and y, or "<rate>.x" and "<rate>.y" beside the rate of a scenario set.
  prefix <- if (!is.null(set) && !is.null(set[[paste0(names(set)[1], ".x")]])) {
    paste0(names(set)[1], ".")
  } else {
    ""
  }
  values <- function(name) {
    x <- set[[paste0(prefix, name)]]
    if (is.null(x)) NULL else rate_values(x)
  }
  x <- values("x")
  y <- values("y")
  if (is.null(x) || is.null(y) || !identical(dim(x), dim(bonds$values)) ||
      !identical(dim(y), dim(bonds$values))) {
    unknown_model(paste("G2++ bond prices need both factors x and y at each point: pass the",
                        "set that sim_g2(..., factors = TRUE) returns, whose r, x and y",
                        "have the same dimensions, not the short rate alone."), call)
  }
  list(x = x, y = y)
}

# As a factor of a scenario: the shocks of its drivers x and y come
# correlated by rho, and are made independent again for the exact joint
# step, which has its own correlation over a step.
#' @export
simulate_factor.quorrin_model_g2 <- function(model, name, context) {
  p <- unclass(model)$parameters
  check_g2_factor(model, name, context$measure, NULL)
  zx <- context$shocks$x
  zy <- (context$shocks$y - p$rho * zx) / sqrt(1 - p$rho^2)
  domestic <- is_domestic(name, context)
  n <- context$n
  grid <- context$grid
  # The domestic rate's exact deflator: the normals of its integrals drawn
  # after the correlated shocks, as shocks() draws them.
  given <- if (domestic) {
    list(i = shocks(n, context$horizon, context$delta, chunk_size = context$chunk_size),
         x = zx, y = zy)
  } else {
    list(x = zx, y = zy)
  }
  on_grid <- g2_on_grid(list(a = p$a, sigma = p$sigma, b = p$b, eta = p$eta, rho = p$rho,
                             curve = unclass(model)$shift$curve, x0 = p$x0, y0 = p$y0,
                             factors = TRUE, deflator = domestic, given = given), grid, n, NULL)
  check_g2_grid(on_grid, grid, NULL)
  source <- random_source(on_grid, NULL, NULL, n, NULL, context$chunk_size, NULL, grid, NULL)
  set <- g2_set(simulate_on(source, on_grid, grid, NULL), grid, TRUE, domestic)
  structure(list(with_declared_record(set$r, model), .x = set$x, .y = set$y),
            deflator = set$deflator)
}

# The set of r and the other outputs from paths whose columns stack them
# (R's walk makes them all at once).
g2_set <- function(stacked, grid, factors, deflator) {
  record <- path_model(stacked)
  rows <- grid$points
  values <- unclass(stacked)
  attributes(values) <- list(dim = dim(stacked))
  part <- function(k, record = NULL) {
    as_paths(values[seq.int(k * rows + 1L, (k + 1L) * rows), , drop = FALSE], grid$delta,
             record)
  }
  parts <- list(r = part(0L, record))
  if (factors) parts <- c(parts, list(x = part(1L), y = part(2L)))
  if (deflator) parts$deflator <- part(if (factors) 3L else 1L)
  do.call(scenario_set, parts)
}

# The exact integral of x + y: the mean of its deflator is the unshifted
# model's bond price.
#' @export
deflator_log_mean.quorrin_model_g2 <- function(model, delta, steps) {
  g2_log_discount(unclass(model)$parameters, (0:steps) * delta)
}

#' @export
deflator_mean.quorrin_model_g2 <- function(model, times) {
  short_rate_deflator_mean(model, times, "today's curve: the exact integral of the shifted rate")
}


# What a G2++ factor of a scenario model needs under either random source:
# the risk-neutral measure, and |rho| < 1 for the independent normals of its
# exact step.
check_g2_factor <- function(model, name, measure, call) {
  p <- unclass(model)$parameters
  if (!identical(measure, "risk_neutral")) {
    bad_argument(sprintf(paste("The G2++ factor \"%s\" has no real-world form: declare the",
                               "scenario model with measure = \"risk_neutral\"."), name), call)
  }
  if (abs(p$rho) == 1) {
    bad_argument(sprintf(paste("The G2++ factor \"%s\" has rho = %s: its exact step over a",
                               "step of time needs a second independent normal, which",
                               "perfectly correlated drivers do not hold; take |rho| < 1."),
                         name, format(p$rho)), call)
  }
}

# As a factor of scenario_model() under streams: r with x and y as
# "<name>.x" and "<name>.y" (without a record, as under R's generators),
# phi at the grid points.
#' @export
fused_factor.quorrin_model_g2 <- function(model, name, context) {
  check_g2_factor(model, name, context$measure, context$call)
  p <- unclass(model)$parameters
  grid <- context$grid
  check_g2_grid(model, grid, context$call)
  drivers <- context$driver(paste0(name, ".", model_drivers(model)))
  times <- grid_times(grid)
  # The domestic rate's exact integral (kind 1 of StepIntegral in
  # src/scenario/factor.h), its z3 the step's further draw.
  rule <- if (identical(name, context$domestic)) {
    c(1, g2_integral_law(p, g2_law(p, grid$delta), grid$delta), g2_phi_integrals(model, times))
  } else {
    0
  }
  payload <- c(drivers, p$a, p$sigma, p$b, p$eta, p$rho, p$x0, p$y0, rule,
               g2_shift(model, times))
  others <- lapply(paste0(name, c(".x", ".y")), function(output) list(output = output,
                                                                      paths = NULL))
  list(fused_part(4, payload, name, model, grid, others))
}

# Closed-form prices of instruments
# Swaptions by Brigo and Mercurio's one-dimensional integral, caps as bond
# puts (price-g2.R), discounted on the model's curve.
#' @export
model_price.quorrin_model_g2 <- function(model, quotes, ...) {
  m <- unclass(model)
  p <- m$parameters
  g2_quote_prices(p$a, p$sigma, p$b, p$eta, p$rho, m$shift$curve, quotes, sys.call())
}

# The five volatility parameters; x0 and y0, which the shift absorbs, are
# held. The model is symmetric under (a, sigma) <-> (b, eta): a fit may
# land on either labelling.
#' @export
calibration_terms.quorrin_model_g2 <- function(model) {
  p <- unclass(model)$parameters
  names <- c("a", "sigma", "b", "eta", "rho", "x0", "y0")
  kinds <- list(a = "positive", sigma = "positive", b = "positive", eta = "positive",
                rho = "correlation", x0 = "real", y0 = "real")
  # The shift absorbs the start values: freed, they leave the fit undetermined.
  list(values = vapply(names, function(name) p[[name]], 0), kinds = kinds, held = c("x0", "y0"),
       rebuild = function(v) {
         for (name in names) model$parameters[[name]] <- v[[name]]
         model
       })
}

# As a factor of scenario_model(): validation (see validate.R), the mean and
# variance of r(t) in closed form.
#' @export
factor_moments.quorrin_model_g2 <- function(model, times) {
  moments <- g2_moments(model, times)
  list(mean = moments$mean, variance = moments$variance, kurtosis = rep(3, length(times)),
       note = "the exact joint transition's closed form")
}

# Its dynamics are the declared ones: G2++ is risk-neutral only (see
# check_g2_factor()).
#' @export
factor_dynamics.quorrin_model_g2 <- function(model, name, scenario) list()

# The drivers' increments, backed out of x and y exactly (to rounding) by
# inverting the exact step: z1 from x, z2 from y given z1, and the drivers'
# correlated shocks e_x = z1, e_y = rho z1 + sqrt(1 - rho^2) z2, as
# simulate_factor() made z2 of them. None without x and y in the set.
#' @export
driver_shocks.quorrin_model_g2 <- function(model, name, context) {
  p <- unclass(model)$parameters
  x <- context$set[[paste0(name, ".x")]]
  y <- context$set[[paste0(name, ".y")]]
  law <- g2_law(p, context$delta)
  if (is.null(x) || is.null(y) || !(law$sx > 0 && law$l22 > 0)) return(NULL)
  x <- unclass(x)
  y <- unclass(y)
  k <- nrow(x)
  z1 <- (x[-1, , drop = FALSE] - x[-k, , drop = FALSE] * law$kx) / law$sx
  z2 <- (y[-1, , drop = FALSE] - (y[-k, , drop = FALSE] * law$ky + law$l21 * z1)) / law$l22
  list(x = exact_increments(z1), y = exact_increments(p$rho * z1 + sqrt(1 - p$rho^2) * z2))
}

# Its start: r(0) = x0 + y0 + phi(0), and x0 and y0 where the set has them.
#' @export
factor_start.quorrin_model_g2 <- function(model, name, context) {
  p <- unclass(model)$parameters
  stats::setNames(list(g2_moments(model, context$times[1])$mean, p$x0, p$y0),
                  paste0(name, c("", ".x", ".y")))
}

# Started from an outer scenario's state (see R/scenario-nested.R).
#' @export
unshifted_log_discount.quorrin_model_g2 <- function(model, t) {
  g2_log_discount(unclass(model)$parameters, t)
}

# Started from an outer scenario's state (see R/nested-state.R): x and y
# ("<name>.x", "<name>.y") at `at`, the shift moved to `at`. Under R's
# generators sim_g2() fits the shift to the start it is given, not to the
# declared one, so a started G2++ rate runs on streams only.
#' @export
factor_state.quorrin_model_g2 <- function(model, name, set, row, streams, call) {
  if (!streams) {
    not_startable(sprintf(paste("the G2++ factor `%s` is started from a state under streams",
                                "only (give rng = streams(seed))"), name), call)
  }
  list(x0 = outer_values(set, paste0(name, ".x"), row, call),
       y0 = outer_values(set, paste0(name, ".y"), row, call))
}

#' @export
start_from.quorrin_model_g2 <- function(model, state, start) {
  m <- unclass(with_parameters(model, state))
  m$shift <- moved_shift(model, start)
  structure(m, class = class(model))
}
