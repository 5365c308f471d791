# The Heston model (with jumps: Bates): its constructors and every method
# (see model.R for what a model provides). Its step is Andersen's QE scheme
# with his martingale correction (src/models/heston.h); the closed forms
# are in heston-call.R.

heston_class <- c("quorrin_model_heston", "quorrin_model")

# The variance parameters, as the constructors check them: a finite speed,
# a non-negative long-run variance, a volatility of variance from `smallest`
# to 1e100 (as the CIR QE step takes it) and a correlation in [-1, 1]. The
# scheme's log-price terms carry rho / xi, whose cancellation against the
# variance's step costs the price about log10(1 / xi) digits: simulation
# takes xi >= 1e-6; the closed form, whose terms are free of it, any
# positive xi.
check_heston_parameters <- function(kappa, theta, xi, rho, call, smallest = 1e-6) {
  # Beyond 1e100 the variance's steps leave double range, as for the CIR QE step.
  check_number(kappa, "kappa", "a non-negative finite number of at most 1e100",
               function(v) is.finite(v) && v >= 0 && v <= 1e100, call)
  check_number(theta, "theta", "a non-negative finite number of at most 1e100",
               function(v) is.finite(v) && v >= 0 && v <= 1e100, call)
  check_number(xi, "xi", if (smallest > 0) {
                 sprintf(paste("a finite number from %s to 1e100 (below it the scheme loses",
                               "the price's digits; sim_gbm() has a constant variance)"),
                         format(smallest))
               } else {
                 "a positive finite number of at most 1e100"
               },
               function(v) is.finite(v) && v > 0 && v >= smallest && v <= 1e100, call)
  check_number(rho, "rho", "a correlation between -1 and 1", function(v) v >= -1 && v <= 1, call)
  list(kappa = as.double(kappa), theta = as.double(theta), xi = as.double(xi),
       rho = as.double(rho))
}

# The checked model of sim_heston(): start prices and variances (one, or
# one per scenario of n), the variance parameters, the drift (one value,
# one per step or a step-by-scenario matrix) and the jump law, on `grid`;
# `parameters` as sim_heston() takes them, list(S0 =, v0 =, kappa =,
# theta =, xi =, rho =, mu =, jumps =).
heston_on_grid <- function(parameters, grid, n, call) {
  S0 <- check_start_argument(parameters$S0, "S0", n, check_positive, "a positive finite number",
                             function(v) is.finite(v) & v > 0, call)
  v0 <- check_start_argument(parameters$v0, "v0", n, check_variance,
                             "a non-negative number of at most 1e100",
                             function(v) is.finite(v) & v >= 0 & v <= 1e100, call)
  p <- check_heston_parameters(parameters$kappa, parameters$theta, parameters$xi,
                               parameters$rho, call)
  mu <- check_drift(parameters$mu, grid$steps, n, call)
  jumps <- parameters$jumps
  if (!is.null(jumps)) jumps <- check_jumps(jumps, call)
  # The compensator is refused here, before anything is drawn, when infinite.
  jump_compensator_of(jumps, call)
  new_model("heston", "qe", c(list(S0 = S0, v0 = v0), p, list(mu = mu, jumps = jumps)),
            grid$delta, class = heston_class)
}

check_variance <- function(x, name, call) {
  check_number(x, name, "a non-negative number of at most 1e100",
               function(v) is.finite(v) && v >= 0 && v <= 1e100, call)
}

jump_compensator_of <- function(jumps, call) {
  if (is.null(jumps)) return(0)
  withCallingHandlers(jump_compensator(jumps), quorrin_bad_argument = function(e) {
    bad_argument(conditionMessage(e), call)
  })
}

#' Declared Heston and Bates models of an asset
#'
#' States an asset with stochastic variance once, without a grid, as a
#' factor of [scenario_model()]: the Heston model, or with `jumps` the
#' Bates model, as [sim_heston()] simulates it, whose drift the scenario
#' model sets from its measure (as for [gbm_model()]: the domestic short
#' rate's average over each step, less `dividend`, plus `premium` under
#' `"real_world"`; the jumps are compensated).
#'
#' The factor has two Brownian drivers, `"<factor>.price"` and
#' `"<factor>.variance"`, correlated by `rho`; the scenario set holds the
#' price as `"<factor>"` and the variance as `"<factor>.variance"`. An
#' asset in a foreign currency is not offered for this model.
#'
#' @param v0 The variance at time 0: a non-negative number of at most 1e100.
#' @param kappa The speed of mean reversion of the variance: a non-negative
#'   number of at most 1e100.
#' @param theta The long-run variance: a non-negative number of at most 1e100.
#' @param xi The volatility of the variance: a finite number from 1e-6 to
#'   1e100.
#' @param rho The correlation of the price's and the variance's Brownian
#'   motions, between -1 and 1.
#' @param S0 The start price: a positive finite number.
#' @param currency Not offered: `NULL`.
#' @inheritParams gbm_model
#' @return A model object of class `"quorrin_model_heston"` (and
#'   `"quorrin_model"`).
#' @seealso [sim_heston()], [heston_call()], [scenario_model()].
#' @examples
#' heston_model(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.7, S0 = 100)
#' @export
heston_model <- function(v0, kappa, theta, xi, rho, S0 = 1, jumps = NULL, dividend = 0,
                         premium = 0, currency = NULL) {
  call <- sys.call()
  check_variance(v0, "v0", call)
  p <- check_heston_parameters(kappa, theta, xi, rho, call)
  check_positive(S0, "S0", call)
  if (!is.null(jumps)) jumps <- check_jumps(jumps, call)
  jump_compensator_of(jumps, call)
  check_finite(dividend, "dividend", call)
  if (!is.null(currency)) {
    stop(errorCondition(paste(
      "`currency` is not offered for a Heston factor: its price is in the domestic currency.",
      "Leave `currency` NULL, or use gbm_model(currency = ) for an asset quoted abroad."),
      class = c("quorrin_not_supported", "quorrin_bad_argument"), call = call))
  }
  declared_model("heston", "qe",
                 c(list(S0 = as.double(S0), v0 = as.double(v0)), p,
                   list(mu = NULL, jumps = jumps, dividend = as.double(dividend))),
                 premium = check_premium(premium, call))
}

# The paths' record holds no copy of a drift given as a step-by-scenario matrix.
#' @export
path_record.quorrin_model_heston <- function(model) {
  if (is.matrix(unclass(model)$parameters$mu)) model$parameters["mu"] <- list(NULL)
  model
}

#' @export
describe_model.quorrin_model_heston <- function(model, number, full) {
  p <- model$parameters
  jumps <- p$jumps
  law <- if (is.null(jumps)) {
    "Heston (QE scheme)"
  } else {
    fields <- setdiff(names(jumps), "model")
    sprintf("Bates (QE scheme) with %s jumps (%s)",
            if (jumps$model == "lognormal") "log-normal" else "double-exponential",
            paste(fields, vapply(unclass(jumps)[fields], number, ""), sep = " = ",
                  collapse = ", "))
  }
  sprintf("%s: %s, %s, kappa = %s, theta = %s, xi = %s, rho = %s, %s", law,
          describe_values(p$S0, "S0", "scenario", number, full),
          describe_values(p$v0, "v0", "scenario", number, full), number(p$kappa),
          number(p$theta), number(p$xi), number(p$rho),
          describe_drift(model, number, full))
}

#' @export
recorded_jumps.quorrin_model_heston <- function(model, call) model$parameters$jumps

#' @export
model_drivers.quorrin_model_heston <- function(model) c("price", "variance")

#' @export
model_correlation.quorrin_model_heston <- function(model) {
  rho <- model$parameters$rho
  labels <- c("price", "variance")
  matrix(c(1, rho, rho, 1), 2, dimnames = list(labels, labels))
}

#' @export
factor_role.quorrin_model_heston <- function(model) "asset"

#' @export
feller_terms.quorrin_model_heston <- function(model) {
  p <- unclass(model)$parameters
  c(2 * p$kappa * p$theta, p$xi^2)
}

# The native routines' parameter vector.
heston_params <- function(p) {
  as.double(c(p$kappa, p$theta, p$xi, p$rho, jump_compensator_of(p$jumps, NULL)))
}

# On R's generators the shocks given are list(variance = Z_V, price = Z_S)
# (checked by sim_heston()), the price's correlated with the variance's by
# rho; the routine takes Z_V and the price's independent part
# Z = (Z_S - rho Z_V) / sqrt(1 - rho^2) (0 when |rho| = 1, where the price
# has no noise of its own).
#' @export
r_plan.quorrin_model_heston <- function(model, grid, eps, call) {
  p <- unclass(model)$parameters
  shocks <- if (!is.null(eps)) heston_independent_shocks(eps, p$rho)
  list(kernel = heston_kernel,
       shared = list(steps = grid$steps, delta = grid$delta, params = heston_params(p),
                     jumps = p$jumps, S0 = if (length(p$S0) == 1) p$S0,
                     v0 = if (length(p$v0) == 1) p$v0),
       columns = list(mu = p$mu, eps_v = shocks$variance, eps_z = shocks$price,
                      S0 = start_columns(p$S0), v0 = start_columns(p$v0)),
       record = if (is.matrix(p$mu)) path_record.quorrin_model_heston(model) else model)
}

heston_independent_shocks <- function(eps, rho) {
  z <- if (abs(rho) == 1) {
    array(0, dim(eps$price))
  } else {
    (eps$price - rho * eps$variance) / sqrt((1 - rho) * (1 + rho))
  }
  list(variance = eps$variance, price = z)
}

# R's generators, in a block: every Z_V (as shocks() draws them), then
# every Z, then the jumps step by step (heston_jump_totals()).
heston_kernel <- function(n, shared, columns) {
  steps <- shared$steps
  eps_v <- columns$eps_v
  eps_z <- columns$eps_z
  if (is.null(eps_v)) {
    eps_v <- draw_shocks(n, steps)
    eps_z <- draw_shocks(n, steps)
  }
  jumps <- if (is.null(shared$jumps)) matrix(0, 0, 0)
           else heston_jump_totals(shared$jumps, n, steps, shared$delta)
  S0 <- if (is.null(columns$S0)) shared$S0 else as.vector(columns$S0)
  v0 <- if (is.null(columns$v0)) shared$v0 else as.vector(columns$v0)
  mu <- as_step_values(columns$mu)
  .Call(`_Quorrin_rHestonQE`, steps, shared$delta, as.double(S0), as.double(v0),
        shared$params, mu, eps_v, eps_z, jumps)
}

# The total log jump of every step and scenario from R's generators, step
# by step: the step's n Poisson counts, then for the scenarios with jumps
# (in scenario order) log-normal: one normal each, the total
# sqrt(N) sigma_jump Z + m_jump N; double-exponential: the binomial up
# counts, then the gamma sums of the up sizes (where any), then those of
# the down sizes (where any).
heston_jump_totals <- function(jumps, n, steps, delta) {
  totals <- matrix(0, steps, n)
  lam_dt <- jumps$lambda * delta
  for (i in seq_len(steps)) {
    count <- stats::rpois(n, lam_dt)
    hit <- which(count != 0)
    if (length(hit) == 0) next
    k <- count[hit]
    totals[i, hit] <- if (jumps$model == "lognormal") {
      m_jump <- log(jumps$mu_jump + 1) - (jumps$sigma_jump * jumps$sigma_jump) * 0.5
      (sqrt(k) * jumps$sigma_jump) * stats::rnorm(length(hit)) + m_jump * k
    } else {
      up <- stats::rbinom(length(hit), k, jumps$p_up)
      gamma_sums(up, 1 / jumps$eta_up) - gamma_sums(k - up, 1 / jumps$eta_down)
    }
  }
  totals
}

gamma_sums <- function(shape, scale) {
  total <- numeric(length(shape))
  some <- shape > 0
  if (any(some) && scale > 0) total[some] <- stats::rgamma(sum(some), shape[some], scale = scale)
  total
}

#' @export
stream_kernel.quorrin_model_heston <- function(model, grid, seed) {
  p <- unclass(model)$parameters
  steps <- grid$steps
  delta <- unclass(model)$delta
  params <- heston_params(p)
  law <- jump_code(p$jumps)
  mu <- as_step_values(p$mu)
  S0 <- as.double(p$S0)
  v0 <- as.double(p$v0)
  function(scenarios, threads) {
    .Call(`_Quorrin_streamHeston`, seed, steps, delta, threads, S0, v0, params, mu, law,
          scenarios)
  }
}

# The expected return over a step is rbar - terms[1] - ..., rbar the step
# average of the domestic short rate: the dividend, less the premium under
# real_world (the jumps are compensated by the model itself).
#' @export
factor_dynamics.quorrin_model_heston <- function(model, name, scenario) {
  m <- unclass(model)
  list(rate = scenario$domestic,
       terms = c(m$parameters$dividend, if (scenario$measure == "real_world") -m$premium))
}

# As a factor of a scenario model on R's generators: the price driver's
# shocks are correlated with the variance's by rho and with the other
# drivers; the routine takes the variance's and the price's independent
# part.
#' @export
simulate_factor.quorrin_model_heston <- function(model, name, context) {
  p <- unclass(model)$parameters
  grid <- context$grid
  dynamics <- factor_dynamics(model, name, context$scenario)
  mu <- rate_step_means(context, dynamics$rate)
  for (term in dynamics$terms) mu <- mu - term
  on_grid <- heston_on_grid(list(S0 = p$S0, v0 = p$v0, kappa = p$kappa, theta = p$theta,
                                 xi = p$xi, rho = p$rho, mu = mu, jumps = p$jumps),
                            grid, context$n, NULL)
  eps <- list(variance = context$shocks[["variance"]], price = context$shocks[["price"]])
  source <- list(n = context$n, chunk_size = context$chunk_size,
                 plan = r_plan(on_grid, grid, eps, NULL))
  class(source) <- "quorrin_source_r"
  record <- model
  record$delta <- context$delta
  paths <- heston_paths(source, on_grid, grid, record)
  stats::setNames(list(paths$price, paths$variance), c("", ".variance"))
}

# As a factor of scenario_model() under streams: the price, then the
# variance as "<name>.variance" (with the factor's record, as under R's
# generators); the drift of factor_dynamics() summed into one offset, as
# for gbm_model(), the jumps compensated by the model.
#' @export
fused_factor.quorrin_model_heston <- function(model, name, context) {
  p <- unclass(model)$parameters
  grid <- context$grid
  dynamics <- factor_dynamics(model, name, context$scenario)
  drivers <- context$driver(paste0(name, ".", model_drivers(model)))
  law <- if (is.null(p$jumps)) 0 else jump_code(p$jumps)
  payload <- c(drivers, p$S0, p$v0, heston_params(p), sum(dynamics$terms),
               fused_index(dynamics$rate, context), law)
  record <- model
  record$delta <- grid$delta
  list(fused_part(5, payload, name, model, grid,
                  list(list(output = paste0(name, ".variance"), paths = record))))
}

# Closed-form prices of instruments
# Options by the characteristic function (heston-call.R): each strike to
# its own tolerance, one evaluation of it per maturity and quadrature panel
# serving the strikes of that maturity that use the panel; puts by parity. Discounted on the quotes' curve, with the
# forward S0 exp(-dividend T) / P(0, T).
#' @export
model_price.quorrin_model_heston <- function(model, quotes, ...) {
  p <- unclass(model)$parameters
  call <- sys.call()
  if (!is_declared_model(model) || length(p$S0) != 1 || length(p$v0) != 1) {
    refuse("model", "a declared model made by heston_model()", model, call)
  }
  frame <- checked_quotes(quotes, "quorrin_option_quotes", call)
  check_quote_market(p, quotes, call)
  price <- numeric(nrow(frame))
  for (t in unique(frame$expiry)) {
    at <- which(frame$expiry == t)
    discount <- frame$discount[at[1]]
    r <- -log(discount) / t
    phi <- heston_cf(p$S0, t, r, p$dividend, p$v0, p$kappa, p$theta, p$xi, p$rho, p$jumps)
    calls <- fourier_call(phi, frame$strike[at], t, r)
    forward <- p$S0 * exp(-p$dividend * t) / discount
    puts <- calls - discount * (forward - frame$strike[at])
    price[at] <- pmax(ifelse(frame$right[at] == "call", calls, puts), 0)
  }
  if (!all(is.finite(price))) {
    bad_argument(sprintf(paste("The option of quote %d has no finite Heston price in double",
                               "precision for these parameters; bring them nearer the usual",
                               "scale."), which(!is.finite(price))[1]), call)
  }
  price
}

# v0 and the variance parameters, and the jump law's (Bates); S0 and the
# dividend are held. Feller's condition 2 kappa theta >= xi^2 is reported
# by the calibration, not imposed.
#' @export
calibration_terms.quorrin_model_heston <- function(model) {
  p <- unclass(model)$parameters
  names <- c("v0", "kappa", "theta", "xi")
  jumps <- jump_calibration_terms(p$jumps)
  kinds <- c(list(v0 = "positive", kappa = "positive", theta = "positive", xi = "positive",
                  rho = "correlation"), jumps$kinds)
  list(values = c(vapply(c(names, "rho"), function(name) p[[name]], 0), jumps$values),
       kinds = kinds,
       rebuild = function(v) {
         for (name in c(names, "rho")) model$parameters[[name]] <- v[[name]]
         model$parameters$jumps <- jumps$rebuild(v)
         model
       })
}

# As a factor of scenario_model(): validation (see validate.R). The price
# with its dividends reinvested is a martingale once deflated.
#' @export
martingale_values.quorrin_model_heston <- function(model, name, context) {
  context$set[[name]] * exp(unclass(model)$parameters$dividend * context$times)
}

#' @export
factor_start.quorrin_model_heston <- function(model, name, context) {
  p <- unclass(model)$parameters
  stats::setNames(list(p$S0, p$v0), paste0(name, c("", ".variance")))
}

# The drivers' increments (see validate-driver-laws.R). The variance step
# is the CIR QE step. The log-price step
#   x' = x + (mu - c) delta + D(V) + K2 V' + sqrt(K3 V + K4 V') Z + J
# (models/heston.h) gives the price's own normal Z (plus the jump total J
# over the root) exactly from V, V' and the step, where the root is not 0
# (V > 0, or V' > 0: with probability P, 1 - p on the QE step's
# exponential branch from V = 0). The price's driver is rho Z_V +
# sqrt(1 - rho^2) Z, read as w (P rho (e_V - mean_V) + sqrt(1 - rho^2)
# slope_V Z), whose covariance with an increment linear in another
# driver's shock is w P slope_V times their correlation; the weight
# w = 1 / (1 + Var(J) / (K3 V)) keeps the jumps over a small root from
# swamping it (1 without jumps). The pair of the factor's own drivers reads
# rho by w (rho + sqrt(1 - rho^2) Z e_V), as Z is independent of V'.
#' @export
driver_shocks.quorrin_model_heston <- function(model, name, context) {
  p <- unclass(model)$parameters
  delta <- context$delta
  v <- unclass(context$set[[paste0(name, ".variance")]])
  x <- log(unclass(context$set[[name]]))
  k <- nrow(x)
  now <- v[-k, , drop = FALSE]
  after <- v[-1, , drop = FALSE]
  variance <- cir_qe_increments(now, after, p$kappa * p$theta, p$kappa, p$xi, delta)
  h <- heston_constants(p$kappa, p$theta, p$xi, p$rho, delta)
  spread <- sqrt(h$k3 * now + h$k4 * after)
  mu <- asset_drift(model, name, context) - jump_compensator_of(p$jumps, NULL)
  step <- x[-1, , drop = FALSE] - x[-k, , drop = FALSE] - mu * delta - heston_drift(now, h) -
    h$k2 * after
  seen <- spread > 0
  z <- ifelse(seen, step / spread, 0)
  jumps <- p$jumps
  z_mean <- if (is.null(jumps)) 0 else ifelse(seen, jumps$lambda * delta * mean_log_jump(jumps) /
                                                spread, 0)
  weight <- if (is.null(jumps) || h$k3 == 0) 1 + 0 * now else {
    now / (now + jumps$lambda * delta * second_moment_log_jump(jumps) / h$k3)
  }
  weight[variance$slope == 0] <- 0
  own <- sqrt((1 - p$rho) * (1 + p$rho))
  reach <- ifelse(now > 0, 1, variance$positive)
  price <- driver_increments(weight * (reach * p$rho * variance$values +
                                         own * variance$slope * z),
                             mean = weight * own * variance$slope * z_mean,
                             slope = weight * reach * variance$slope, polynomial = FALSE,
                             note = "the price's own normal, with the variance's step")
  price$joint <- TRUE
  price$own <- list(variance = list(values = weight * (p$rho + own * (z - z_mean) *
                                                         variance$values),
                                    weight = weight,
                                    note = "the price's own normal against the variance's step"))
  list(price = price, variance = variance)
}

# The constants of models/heston.h's step, and its drift D(V) from the
# variance v (the corrected drift where M(v) exists, else Andersen's).
heston_constants <- function(kappa, theta, xi, rho, delta) {
  rx <- rho / xi
  g <- delta * 0.5
  inner <- kappa * rx - 0.5
  k3 <- g * ((1 - rho) * (1 + rho))
  list(qe_k = exp(-kappa * delta), qe_b = delta * growth_factor(kappa * delta),
       t0 = kappa * theta, vol2 = xi * xi, k0 = -(rx * (kappa * theta)) * delta,
       k1 = g * inner - rx, k2 = g * inner + rx, k3 = k3, k4 = k3, a = g * inner + rx + k3 / 2)
}

heston_drift <- function(v, h) {
  m <- v * h$qe_k + h$t0 * h$qe_b
  uncorrected <- h$k0 + h$k1 * v
  s2 <- ((v * h$vol2) * h$qe_k) * h$qe_b + (((h$t0 * h$vol2) * h$qe_b) * h$qe_b) * 0.5
  psi <- (s2 / m) / m
  two_over_psi <- 2 / psi
  beta2 <- (two_over_psi - 1) + sqrt(pmax(two_over_psi * (two_over_psi - 1), 0))
  sa <- m / (1 + beta2)
  q <- 1 - (2 * h$a) * sa
  quadratic <- ifelse(two_over_psi <= 1e150, ((h$a * beta2) * sa) / q - 0.5 * log(pmax(q, 0)),
                      h$a * m)
  one_minus_p <- 2 / (psi + 1)
  beta <- one_minus_p / m
  exponential <- log1p((h$a * one_minus_p) / (beta - h$a))
  log_m <- ifelse(psi <= 1.5, quadratic, exponential)
  exists <- ifelse(psi <= 1.5, two_over_psi > 1e150 | q > 0, h$a < beta)
  drift <- ifelse(exists, -log_m - h$k3 * 0.5 * v, uncorrected)
  drift[!(m > 0)] <- -(h$k3 * 0.5 * v[!(m > 0)])
  drift
}

# The variance's mean and variance at `times` under its CIR law, which the
# QE step's first two conditional moments match.
#' @export
factor_moments.quorrin_model_heston <- function(model, times) {
  p <- unclass(model)$parameters
  moments <- cir_law_moments(p$v0, p$kappa * p$theta, p$kappa, p$xi, times)
  list(mean = moments$mean, variance = moments$variance,
       note = "the variance's CIR law, whose first two moments the QE step matches",
       suffix = ".variance")
}

# Started from an outer scenario's state (see R/nested-state.R): its price
# and its variance "<name>.variance".
#' @export
factor_state.quorrin_model_heston <- function(model, name, set, row, streams, call) {
  list(S0 = outer_values(set, name, row, call),
       v0 = outer_values(set, paste0(name, ".variance"), row, call))
}

#' @export
start_from.quorrin_model_heston <- function(model, state, start) with_parameters(model, state)
