# The Cox-Ingersoll-Ross model: its constructor and every method (see
# model.R for what a model provides).

cir_schemes <- c("exact", "qe", "euler", "sqrt_euler")

# The checked model of sim_cir() on `grid` (the exact scheme's law must stay
# in double range over it): start values (one, or one per scenario of n),
# parameters, scheme and its rules; `parameters` as sim_cir() takes them,
# list(x0 =, theta =, method =).
cir_class <- c("quorrin_model_cir", "quorrin_model")

cir_start_rule <- list(name = "x0", single_check = check_non_negative,
                       expected = "a non-negative finite number",
                       ok = function(v) is.finite(v) & v >= 0)

cir_on_grid <- function(parameters, grid, n, call) {
  x0 <- check_start_rule(cir_start_rule, parameters$x0, n, call)
  theta <- check_theta(parameters$theta, call)
  method <- check_choice(parameters$method, "method", cir_schemes, call)
  check_cir_scheme(theta, method, x0, grid, call)
  if (method == "sqrt_euler" && any(x0 == 0)) {
    refuse("x0", paste("positive in the square-root Euler scheme, which divides by its",
                       "square root"), x0[x0 == 0][1], call)
  }
  new_model("cir", method, list(x0 = x0, theta = theta), grid$delta, class = cir_class)
}

#' @rdname ou_model
#' @export
cir_model <- function(theta, x0, curve = NULL, method = c("exact", "qe", "euler", "sqrt_euler"),
                      premium = 0) {
  call <- sys.call()
  check_non_negative(x0, "x0", call)
  theta <- check_theta(theta, call)
  method <- check_choice(method, "method", cir_schemes, call)
  # The exact law's range is checked on the grid.
  check_cir_parameters(theta, method, call)
  declared_model("cir", method, list(x0 = as.double(x0), theta = theta),
                 declared_shift(curve, x0, call), premium = check_premium(premium, call))
}

# The rules of a scheme on the parameters alone.
check_cir_parameters <- function(theta, method, call) {
  if (theta[1] < 0) {
    refuse("theta[1]", "non-negative for a Cox-Ingersoll-Ross process", theta[1], call)
  }
  if (method != "exact") {
    if (theta[3] > 1e100) {
      refuse("theta[3]", paste("a volatility of at most 1e100 (beyond it the steps leave",
                               "double range)"), theta[3], call)
    }
    return(invisible())
  }
  if (theta[2] == 0) {
    refuse("theta[2]", "a non-zero speed of mean reversion in the exact scheme", theta[2], call)
  }
  if (theta[3] == 0) {
    refuse("theta[3]", "a positive volatility in the exact scheme", theta[3], call)
  }
  invisible()
}

# The parameter rules of a scheme; for the exact scheme its transition law
# (NULL for the others), checked to stay in double range from the largest
# start value over the grid.
check_cir_scheme <- function(theta, method, x0, grid, call) {
  check_cir_parameters(theta, method, call)
  if (method != "exact") return(NULL)
  law <- cir_exact_law(theta, grid$delta)
  check_cir_exact_range(law, max(x0), theta, grid$steps * grid$delta, call)
  law
}


#' @export
describe_model.quorrin_model_cir <- function(model, number, full) {
  p <- model$parameters
  sprintf("Cox-Ingersoll-Ross, %s scheme: %s, theta = (%s)", model$scheme,
          describe_values(p$x0, "x0", "scenario", number, full),
          describe_numbers(p$theta, number))
}

#' @export
as_short_rate.quorrin_model_cir <- function(model, needed, call) model

#' @export
affine_terms.quorrin_model_cir <- function(model, tau) {
  theta <- model$parameters$theta
  # A volatility whose square underflows leaves a deterministic model.
  if (theta[3]^2 > 0) cir_terms(theta, tau) else vasicek_terms(theta, tau)
}

# The exact scheme reads shocks only when it shifts a normal variate, for
# more than 1 degree of freedom; the grouping is the routine's own, so the
# choice here is the one the routine makes.
cir_reads_shocks <- function(model) {
  theta <- model$parameters$theta
  model$scheme != "exact" || (theta[1] * 4) / (theta[3] * theta[3]) > 1
}

#' @export
check_on_streams.quorrin_model_cir <- function(model, call) {
  if (model$scheme == "sqrt_euler") {
    stop(errorCondition(paste(
      "Under per-scenario streams `sim_cir()` has the schemes \"exact\", \"qe\" and",
      "\"euler\"; the square-root Euler scheme (\"sqrt_euler\"), kept for comparison, needs",
      "`rng = NULL`."), class = c("quorrin_not_supported", "quorrin_bad_argument"), call = call))
  }
  invisible()
}

#' @export
r_plan.quorrin_model_cir <- function(model, grid, eps, call) {
  # Fields read from the unclassed model: `$` on a classed one looks for a method.
  m <- unclass(model)
  theta <- m$parameters$theta
  x0 <- m$parameters$x0
  method <- m$scheme
  reads_shocks <- cir_reads_shocks(m)
  if (!is.null(eps) && !reads_shocks && grid$steps > 0) {
    warn_unused_shocks((theta[1] * 4) / (theta[3] * theta[3]), call)
  }
  stable <- method == "exact" && cir_exact_law(theta, grid$delta)$stable_route
  list(kernel = cir_kernel,
       shared = list(grid = grid, x0 = if (length(x0) == 1) x0, theta = theta,
                     route = if (stable) "exact_expm1" else method,
                     reads_shocks = reads_shocks),
       columns = list(eps = eps, x0 = start_columns(x0)), record = model,
       after = if (method == "sqrt_euler") function(paths, call) {
         check_sqrt_euler_stability(paths, theta, m$delta, call)
       })
}

#' @export
stream_kernel.quorrin_model_cir <- function(model, grid, seed) {
  model <- unclass(model)
  # Every scheme takes theta; the kernel forms the exact law's constants.
  params <- model$parameters$theta
  steps <- grid$steps
  delta <- model$delta
  code <- match(model$scheme, cir_schemes) - 1L
  x0 <- model$parameters$x0
  function(scenarios, threads) {
    .Call(`_Quorrin_streamCIR`, seed, steps, delta, code, threads, x0, params, scenarios)
  }
}

cir_kernel <- function(n, shared, columns) {
  eps <- columns$eps
  if (is.null(eps)) {
    eps <- if (shared$reads_shocks) draw_shocks(n, shared$grid$steps) else matrix(0, 0, 0)
  }
  grid <- shared$grid
  x0 <- if (is.null(columns$x0)) shared$x0 else as.vector(columns$x0)
  if (shared$route == "exact_expm1") {
    law <- cir_exact_law(shared$theta, grid$delta)
    return(by_start_value(n, x0, eps, function(m, start, shocks) {
      cir_exact_steps(m, grid, start, law, shocks)
    }))
  }
  routine <- cir_routine(shared$route)
  walk <- function(m, start, shocks) {
    keep_points(routine(m, grid$horizon, grid$delta, start, shared$theta,
                        pad_steps(shocks, grid)), grid)
  }
  # A single start value needs no grouping (by_start_value() would only call walk()).
  if (length(x0) == 1) walk(n, x0, eps) else by_start_value(n, x0, eps, walk)
}

# The routine of a route on R's generators, as a function whose .Call names
# its registered symbol (R CMD check cannot follow a symbol held in a
# variable).
cir_routine <- function(route) {
  switch(route,
    exact = function(n, horizon, delta, x0, theta, eps) {
      .Call(`_Quorrin_rCIRQVRcppexact`, n, horizon, delta, x0, theta, eps)
    },
    qe = function(n, horizon, delta, x0, theta, eps) {
      .Call(`_Quorrin_rCIRqe`, n, horizon, delta, x0, theta, eps)
    },
    euler = function(n, horizon, delta, x0, theta, eps) {
      .Call(`_Quorrin_rCIRtruncatedeuler`, n, horizon, delta, x0, theta, eps)
    },
    sqrt_euler = function(n, horizon, delta, x0, theta, eps) {
      .Call(`_Quorrin_rCIRQVRcpp`, n, horizon, delta, x0, theta, eps)
    })
}

# The constants of the exact transition law, k = exp(-theta[2] delta),
# c = theta[3]^2 (1 - k) / (4 theta[2]) and d = 4 theta[1] / theta[3]^2. For
# |theta[2] delta| >= 1e-6 as the native routine forms them (its 1 - k then
# has at least ten good digits); below, 1 - k by expm1, and the steps are
# made by cir_exact_steps().
cir_exact_law <- function(theta, delta) {
  a <- -theta[2] * delta
  stable_route <- abs(a) < 1e-6
  k <- exp(a)
  c <- if (stable_route) {
    (theta[3] * theta[3]) * (delta * speed_factor(a)) / 4
  } else {
    ((theta[3] * theta[3]) * (1 - k)) / (theta[2] * 4)
  }
  list(k = k, c = c, df = (theta[1] * 4) / (theta[3] * theta[3]), stable_route = stable_route)
}


# The exact law leaves double range when its scale c underflows or
# overflows, or when the degrees of freedom or the noncentrality x / c of
# the start or the highest mean pass 1e300 (their sum is then squared
# into or added to values near the top of the range).
check_cir_exact_range <- function(law, x0, theta, horizon, call) {
  # The mean rises from x0 by at most theta[1] per time unit, and not beyond
  # the long-run level.
  level <- min(x0 + theta[1] * horizon, if (theta[2] > 0) theta[1] / theta[2] else Inf)
  ok <- is.finite(law$c) && law$c >= .Machine$double.xmin && law$df <= 1e300 &&
    max(x0, level) * law$k / law$c <= 1e300
  if (!isTRUE(ok)) {
    bad_argument(sprintf(paste(
      "`theta[3]` = %s puts the exact scheme's transition law out of double range: its scale",
      "theta[3]^2 (1 - exp(-theta[2] delta)) / (4 theta[2]) is %s, its degrees of freedom",
      "4 theta[1] / theta[3]^2 are %s; the scale must be a normal double and the degrees of",
      "freedom and x0 / scale at most 1e300. Pass a volatility nearer the size of the rate,",
      "or `method = \"qe\"`, which takes any volatility up to 1e100."),
      format(theta[3], digits = 15), format(law$c, digits = 15),
      format(law$df, digits = 15)), call)
  }
}

# The exact scheme's steps in R, from the law's constants: for d > 1,
# c ((Z + sqrt(lambda))^2 + V) with V chi-square with d - 1 degrees of
# freedom (the n draws of a step in scenario order, as the native routine
# makes them); for d <= 1, c times a chi-square variate with d + 2 N degrees
# of freedom, N Poisson with mean lambda / 2, the step's n counts first.
cir_exact_steps <- function(n, grid, x0, law, eps) {
  paths <- matrix(0, grid$points, n)
  paths[1, ] <- x <- rep(x0, n)
  for (i in seq_len(grid$steps)) {
    lambda <- (x * law$k) / law$c
    x <- if (law$df > 1) {
      s <- eps[i, ] + sqrt(lambda)
      (s * s + stats::rchisq(n, law$df - 1)) * law$c
    } else {
      stats::rchisq(n, law$df + 2 * stats::rpois(n, lambda * 0.5)) * law$c
    }
    paths[i + 1, ] <- x
  }
  paths
}

warn_unused_shocks <- function(degrees, call) {
  warning(warningCondition(sprintf(paste(
    "`eps` is not used: with d = 4 theta[1] / theta[3]^2 = %s <= 1 the exact scheme draws",
    "its own Poisson-mixed chi-square variates, so the paths neither follow nor correlate",
    "with the shocks. Use `method = \"qe\"` to drive the rate by `eps`."),
    format(degrees, digits = 15)), class = "quorrin_unused_shocks", call = call))
}

# Warns when a step of the square-root Euler scheme moved Y = sqrt(X) by its
# drift term alone further than the process can move in a step (see
# ?sim_cir): |theta[1] - theta[2] X - theta[3]^2 / 4| delta / (2 Y) >
# Y + sqrt(theta[1] delta) + theta[3] sqrt(delta), checked without dividing
# and on a block of columns at a time.
check_sqrt_euler_stability <- function(paths, theta, delta, call) {
  steps <- nrow(paths) - 1L
  if (steps < 1L) return(invisible())
  reach <- sqrt(theta[1] * delta) + theta[3] * sqrt(delta)
  u <- theta[3] * theta[3] / 4
  flagged <- 0
  width <- max(1L, as.integer(1e6 %/% steps))
  values <- unclass(paths)
  for (first in seq(1L, ncol(values), by = width)) {
    x <- values[seq_len(steps), first:min(ncol(values), first + width - 1L)]
    y <- sqrt(x)
    flagged <- flagged + sum(!(abs(theta[1] - theta[2] * x - u) * delta <= 2 * y * (y + reach)))
  }
  if (flagged > 0) {
    warning(warningCondition(sprintf(paste(
      "The square-root Euler scheme is unstable here: in %s of %s steps the drift term",
      "alone moved sqrt(X) further than the process can move in a step, so these paths are",
      "not reliable. Use `method = \"exact\"`, `\"qe\"` or `\"euler\"` (full truncation)."),
      format(flagged, big.mark = ",", scientific = FALSE),
      format(as.double(steps) * ncol(paths), big.mark = ",", scientific = FALSE)),
      class = "quorrin_unstable_scheme", call = call))
  }
  invisible()
}

# CIR with h = sqrt(kappa^2 + 2 sigma^2), written with exp(-h tau) so that
# no term overflows at long maturities:
#   b = 2 (1 - e) / d,  d = (h + kappa) (1 - e) + 2 h e,  e = exp(-h tau).
cir_terms <- function(theta, tau) {
  kappa <- theta[2]
  sigma2 <- theta[3]^2
  h <- sqrt(kappa^2 + 2 * sigma2)
  e <- exp(-h * tau)
  one_minus_e <- -expm1(-h * tau)
  d <- (h + kappa) * one_minus_e + 2 * h * e
  list(log_a = cir_log_a(theta, h, tau, one_minus_e), b = 2 * one_minus_e / d,
       db = 4 * h^2 * e / d^2, convexity = 0)
}

# log_a of CIR, -theta1 times the integral of b, in forms free of
# cancellation, as the textbook form (2 theta1 / sigma^2) (log(2 h) +
# (kappa - h) tau / 2 - log(d)) is not: its terms are of order tau and its
# value of order tau^2, so that the yield at tau -> 0 lost all its digits.
# With u = h tau, w = 1 - exp(-u), g = expm1(u), a = (h - kappa) / (2 h)
# and a_bar = (h + kappa) / (2 h) (so a + a_bar = 1, a a_bar = sigma^2 / (2 h^2)):
#   log_a = -(theta1 / h^2) S(u),  S = (u + log1p(-a w) / a) / a_bar
#                                    = (log1p(a_bar g) / a_bar - u) / a,
# the first for kappa >= 0 (a_bar >= 1/2; also past u = 700, where g
# overflows), the second for kappa < 0 (a > 1/2). Below u = 1 the two
# still cancel in part, and S(u) / u^2 is its power series
# (cir_series()). h - kappa and h + kappa are formed without cancellation.
cir_log_a <- function(theta, h, tau, one_minus_e) {
  kappa <- theta[2]
  sigma2 <- theta[3]^2
  u <- h * tau
  if (kappa >= 0) {
    plus <- h + kappa
    minus <- 2 * sigma2 / plus
  } else {
    minus <- h - kappa
    plus <- 2 * sigma2 / minus
  }
  a <- minus / (2 * h)
  a_bar <- plus / (2 * h)
  # log1p(x) / x, 1 at x = 0
  ratio <- function(x) ifelse(x == 0, 1, log1p(x) / x)
  w <- one_minus_e
  first <- kappa >= 0 | (!is.na(u) & u > 700)
  s <- numeric(length(u))
  s[first] <- (u[first] - w[first] * ratio(-a * w[first])) / a_bar
  if (!all(first)) {
    g <- expm1(u[!first])
    s[!first] <- (g * ratio(a_bar * g) - u[!first]) / a
  }
  log_a <- -(theta[1] / h) / h * s
  near <- u < 1 & !is.na(u)
  if (any(near)) log_a[near] <- -theta[1] * tau[near]^2 * cir_series(kappa / h, a * a_bar, u[near])
  log_a
}

# S(u) / u^2 = sum over m >= 0 of gamma[m + 1] u^m / (m + 2), where
# beta(u) = h b(u / h) = sum of gamma[n] u^n solves the Riccati equation
#   beta' = 1 - k beta - s beta^2,  beta(0) = 0,  k = kappa / h, s = a a_bar,
# of radius of convergence at least pi in u; 40 terms reach below 1e-19
# of the sum for u < 1.
cir_series <- function(k, s, u) {
  terms <- 40
  gamma <- numeric(terms)
  gamma[1] <- 1
  for (n in seq_len(terms - 1)) {
    # (n + 1) gamma[n + 1] = -k gamma[n] - s * sum of gamma[i] gamma[n - i]
    square <- if (n >= 2) sum(gamma[seq_len(n - 1)] * gamma[rev(seq_len(n - 1))]) else 0
    gamma[n + 1] <- (-k * gamma[n] - s * square) / (n + 1)
  }
  coefficients <- gamma / (seq_len(terms) + 1)
  sum <- numeric(length(u))
  for (m in rev(seq_len(terms))) sum <- sum * u + coefficients[m]
  sum
}


# As a fitted model (see fit_kind() in fit-class.R).
#' @export
fit_title.quorrin_fit_cir <- function(kind, object) "Cox-Ingersoll-Ross process"

#' @export
coefficients_heading.quorrin_fit_cir <- function(kind, object) {
  "theta, as sim_cir() takes it (kappa * mean, kappa, sigma):\n"
}

#' @export
fit_mean_level.quorrin_fit_cir <- function(kind, object) mean_level_table(object)

#' @export
fit_start_name.quorrin_fit_cir <- function(kind) "x0"

#' @export
simulate_fit.quorrin_fit_cir <- function(kind, object, n, horizon, delta, start, given, call) {
  args <- fit_arguments(given, c("method", "curve"), call)
  parameters <- list(x0 = start, theta = object$theta,
                     method = if ("method" %in% names(args)) args$method else cir_schemes)
  simulate_call(cir_on_grid, parameters, n, horizon, delta, args, cir_start_rule, call)
}

#' @export
factor_role.quorrin_model_cir <- function(model) "rate"

#' @export
rate_is_volatile.quorrin_model_cir <- function(model) unclass(model)$parameters$theta[3] > 0

#' @export
feller_terms.quorrin_model_cir <- function(model) {
  theta <- unclass(model)$parameters$theta
  c(2 * theta[1], theta[3]^2)
}

# Under the real-world measure the market price of risk lowers the speed.
#' @export
factor_dynamics.quorrin_model_cir <- function(model, name, scenario) {
  m <- unclass(model)
  theta <- m$parameters$theta
  if (scenario$measure == "real_world") theta[2] <- theta[2] - m$premium * theta[3]
  list(theta = theta)
}

# The exact scheme with d <= 1 draws its own variates and no normal part.
#' @export
correlation_loss.quorrin_model_cir <- function(model) {
  m <- unclass(model)
  if (cir_reads_shocks(m)) return(NULL)
  theta <- m$parameters$theta
  sprintf(paste("its exact scheme with d = 4 theta[1] / theta[3]^2 = %s <= 1 draws a",
                "Poisson-mixed chi-square with no normal part"),
          format((theta[1] * 4) / (theta[3] * theta[3]), digits = 15))
}

# As a factor of scenario_model() under streams
#' @export
fused_factor.quorrin_model_cir <- function(model, name, context) {
  m <- unclass(model)
  grid <- context$grid
  theta <- factor_dynamics(model, name, context$scenario)$theta
  x0 <- m$parameters$x0
  check_on_streams(model, context$call)
  cir_on_grid(list(x0 = x0, theta = theta, method = m$scheme), grid, 1, context$call)
  code <- match(m$scheme, cir_schemes) - 1
  # The domestic rate fitted to a curve: the trapezoid of x plus the shift
  # integrals (kind 2 of StepIntegral in src/scenario/factor.h).
  rule <- if (identical(name, context$domestic) && !is.null(m$shift)) {
    c(2, deflator_step_shifts(model, grid$delta, grid$steps))
  } else {
    0
  }
  list(fused_part(2, c(context$driver(name), code, x0, theta, rule, fused_shift(model, grid)),
                  name, model, grid))
}

# As a factor of scenario_model() under R's generators. An exact scheme that
# draws its own variates (d <= 1) reads no shocks: it is given none, which
# gives the same paths without the warning about unused shocks (the caller
# refuses it as a correlated factor).
#' @export
simulate_factor.quorrin_model_cir <- function(model, name, context) {
  m <- unclass(model)
  theta <- factor_dynamics(model, name, context$scenario)$theta
  paths <- factor_paths(cir_on_grid, list(x0 = m$parameters$x0, theta = theta, method = m$scheme),
                        if (cir_reads_shocks(m)) context$shocks[[1]], context)
  made <- main_output(as_declared(paths, model))
  if (!is_domestic(name, context)) return(made)
  # The deflator: the trapezoid of x plus the shift integrals fitted to its
  # mean on the grid.
  integrals <- step_average(paths) * context$delta +
    deflator_step_shifts(model, context$delta, context$grid$steps)
  structure(made, deflator = deflator_paths(integrals, made[[1]]))
}

# Every scheme's deflator takes the trapezoid sum of x, whose mean on the
# grid is taken under the exact law (cir_trapezoid_log_mean()): the QE and
# Euler schemes match it to their own accuracy.
#' @export
deflator_log_mean.quorrin_model_cir <- function(model, delta, steps) {
  p <- unclass(model)$parameters
  cir_trapezoid_log_mean(p$x0, p$theta, delta, steps)
}

#' @export
deflator_mean.quorrin_model_cir <- function(model, times) {
  m <- unclass(model)
  exact <- if (m$scheme == "exact") "" else
    sprintf(" (under the exact law; the %s scheme matches it to its own accuracy)", m$scheme)
  note <- if (!is.null(m$shift)) {
    paste0("today's curve: the shift is fitted to the trapezoid deflator's mean on the grid",
           exact)
  } else {
    paste0("the trapezoid deflator's own mean on the grid, which differs from the model's bond ",
           "price by the trapezoid's error", exact)
  }
  short_rate_deflator_mean(model, times, note)
}

# Closed-form prices of instruments
#' @export
model_price.quorrin_model_cir <- function(model, quotes, ...) {
  call <- sys.call()
  check_short_rate_record(model, "cir_model()", call)
  instruments <- rate_instruments(quotes, call)
  if (is.null(unclass(model)$shift)) check_cir_floors(instruments, call)
  pricer <- short_rate_pricer(model, cir_bond_call(model), 0)
  short_rate_quote_prices(pricer, quotes, call, instruments)
}

# Without a curve the rate is CIR's square-root diffusion, at or above 0,
# and so are its forward and swap rates: a floor or receiver swaption struck
# at 0 or below is worth 0 whatever the parameters, a price no calibration
# moves, and is refused. CIR++ (a curve) shifts the rate by the curve's fit,
# below 0 where the curve is, and prices any strike (a quote struck below
# its lowest rate is worth 0 under those parameters only).
check_cir_floors <- function(instruments, call) {
  strike <- vapply(instruments, function(item) {
    if (is.null(item$leg)) item$caplets$strike else item$strike
  }, 0)
  omega <- vapply(instruments, function(item) item$omega, 0)
  bad <- which(omega < 0 & strike <= 0)
  if (!length(bad)) return(invisible())
  what <- if (is.null(instruments[[bad[1]]]$leg)) "floor" else "receiver swaption"
  bad_quote(sprintf(paste("cir_model() without a curve keeps its short rate at or above 0, so",
                          "the %s of quote %d, struck at %s, is worth 0 whatever its",
                          "parameters. Give the model today's curve (`curve =`, CIR++), whose",
                          "shift lets rates fall below 0, or drop the quote."),
                    what, bad[1], format(strike[bad[1]])), call,
            class = c("quorrin_outside_law", "quorrin_not_supported"))
}

#' @export
calibration_terms.quorrin_model_cir <- function(model) {
  call <- sys.call(-1)
  one_factor_calibration_terms(model, "positive", "cir_model()", call)
}


# As a factor of scenario_model(): validation (see validate.R). Each scheme
# reads its driver's normal as validate-driver-laws.R says: the exact step
# (d > 1) by the normal part of its noncentral chi-square, the QE step by
# its branches, the truncated Euler step exactly where the rate is
# positive. The Euler scheme of sqrt(X) reports X = Y^2, which hides the
# sign of Y and so that of the shock.
#' @export
driver_shocks.quorrin_model_cir <- function(model, name, context) {
  theta <- model$parameters$theta
  if (theta[3] == 0) return(NULL)
  reader <- switch(model$scheme, exact = cir_exact_increments, qe = cir_qe_increments,
                   euler = cir_euler_increments)
  shocks <- if (is.null(reader)) {
    untested_increments(paste("the Euler scheme of sqrt(X) reports X = Y^2, which does not",
                              "show the sign of Y, nor so that of its shock"))
  } else if (!cir_reads_shocks(unclass(model))) {
    untested_increments("its exact scheme with d <= 1 draws no normal shock")
  } else {
    x <- unclass(context$set[[name]]) - curve_shift(model, context$times)
    k <- nrow(x)
    reader(x[-k, , drop = FALSE], x[-1, , drop = FALSE], theta[1], theta[2], theta[3],
           context$delta)
  }
  structure(list(shocks), names = "")
}

# The exact and quadratic-exponential schemes keep the exact law's first two
# moments; the Euler schemes have none in closed form.
#' @export
factor_moments.quorrin_model_cir <- function(model, times) {
  if (!(model$scheme %in% c("exact", "qe"))) return(NULL)
  theta <- model$parameters$theta
  moments <- cir_law_moments(model$parameters$x0, theta[1], theta[2], theta[3], times)
  list(mean = moments$mean + curve_shift(model, times), variance = moments$variance,
       kurtosis = if (model$scheme == "exact") cir_law_kurtosis(model$parameters$x0, theta, times),
       note = paste(model$scheme, "scheme: the exact law's moments"))
}

# The exact law's kurtosis: x(t) is c times a non-central chi-square of
# d = 4 theta1 / theta3^2 degrees of freedom and non-centrality
# lambda = x0 exp(-theta2 t) / c, c = theta3^2 t (1 - exp(-theta2 t)) /
# (4 theta2 t), whose cumulants 2^(j-1) (j-1)! (d + j lambda) give
# 3 + 12 (d + 4 lambda) / (d + 2 lambda)^2. (QE keeps only two moments.)
cir_law_kurtosis <- function(x0, theta, times) {
  d <- 4 * theta[1] / theta[3]^2
  c <- theta[3]^2 * times * growth_factor(theta[2] * times) / 4
  lambda <- x0 * exp(-theta[2] * times) / c
  3 + 12 * (d + 4 * lambda) / (d + 2 * lambda)^2
}

# Its start as the set makes it: x0 plus the curve's shift at time 0.
#' @export
factor_start.quorrin_model_cir <- function(model, name, context) {
  stats::setNames(list(model$parameters$x0 + curve_shift(model, context$times[1])), name)
}

# Started from an outer scenario's state (see R/nested-state.R): the short
# rate r at `at`, from which x0 = r - phi(at) (a start below 0 by rounding
# alone taken as 0) and the shift moved to `at`.
#' @export
factor_state.quorrin_model_cir <- function(model, name, set, row, streams, call) {
  list(r = outer_values(set, name, row, call))
}

#' @export
start_from.quorrin_model_cir <- function(model, state, start) {
  started_rate(model, state$r, start, floor = 0)
}
