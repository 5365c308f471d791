# Geometric Brownian motion, with or without jumps: its constructor and every
# method (see model.R for what a model provides). The jump laws themselves
# are made in jumps.R.

# The checked model of sim_gbm() on `grid`: start prices (one, or one per
# scenario of n), drift and volatility (one value, one per step or a
# step-by-scenario matrix) and the jump law; `parameters` as sim_gbm() takes
# them, list(S0 =, mu =, sigma =, jumps =).
gbm_class <- c("quorrin_model_gbm", "quorrin_model")

gbm_start_rule <- list(name = "S0", single_check = check_positive,
                       expected = "a positive finite number",
                       ok = function(v) is.finite(v) & v > 0)

gbm_on_grid <- function(parameters, grid, n, call) {
  S0 <- check_start_rule(gbm_start_rule, parameters$S0, n, call)
  mu <- check_drift(parameters$mu, grid$steps, n, call)
  sigma <- check_volatility(parameters$sigma, grid$steps, n, call)
  jumps <- parameters$jumps
  if (!is.null(jumps)) jumps <- check_jumps(jumps, call)
  new_model("gbm", "exact", list(S0 = S0, mu = mu, sigma = sigma, jumps = jumps), grid$delta,
            class = gbm_class)
}

#' Declared models of an asset and of an exchange rate
#'
#' State an asset or an exchange rate once, without a grid, as a factor of
#' [scenario_model()]: geometric Brownian motion with an optional jump law,
#' as [sim_gbm()] simulates it, whose drift the scenario model sets from
#' its measure.
#'
#' Under `"risk_neutral"` an asset's drift over a step is the domestic short
#' rate (its average over the step) less `dividend` less the jump
#' compensator ([jump_compensator()]); under `"real_world"` it is that plus
#' `premium`, the expected excess return. An asset quoted in a foreign
#' currency (`currency`, the name of an [fx_model()] factor) grows at that
#' currency's short rate, with the quanto correction
#' `- rho sigma sigma_fx` under the domestic risk-neutral measure.
#'
#' `fx_model()` is the price in domestic currency of one unit of the
#' foreign currency, a geometric Brownian motion whose risk-neutral drift is
#' the domestic less the foreign short rate; `foreign` is the foreign short
#' rate, a declared [ou_model()] (fitted to the foreign curve), which under
#' the domestic measure takes the quanto drift `- rho sigma_r sigma_fx`.
#'
#' @param sigma The volatility: a non-negative finite number.
#' @param S0,x0 The start price or exchange rate: a positive finite number.
#' @param jumps `NULL` or a jump law made by [jumps_lognormal()] or
#'   [jumps_double_exp()].
#' @param dividend The continuous dividend yield: a finite number.
#' @param premium The real-world excess drift: a finite number.
#' @param currency `NULL` for the domestic currency, or the name of the
#'   [fx_model()] factor of the currency the asset is quoted in.
#' @param foreign The foreign short rate: a declared [ou_model()].
#' @return A model object of class `"quorrin_model_gbm"` or
#'   `"quorrin_model_fx"` (and `"quorrin_model"`).
#' @seealso [scenario_model()], [ou_model()].
#' @examples
#' kou <- jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10, p_up = 0.4)
#' gbm_model(0.18, S0 = 100, jumps = kou, dividend = 0.02)
#' usd <- ou_model(c(0.03 * 0.2, 0.2, 0.008), x0 = 0.03)
#' fx_model(0.1, x0 = 1.1, foreign = usd)
#' @export
gbm_model <- function(sigma, S0 = 1, jumps = NULL, dividend = 0, premium = 0,
                      currency = NULL) {
  call <- sys.call()
  check_non_negative(sigma, "sigma", call)
  check_positive(S0, "S0", call)
  if (!is.null(jumps)) jumps <- check_jumps(jumps, call)
  check_finite(dividend, "dividend", call)
  if (!(is.null(currency) || (is.character(currency) && length(currency) == 1 &&
                              !is.na(currency) && nzchar(currency)))) {
    refuse("currency", "NULL or the name of an fx_model() factor", currency, call)
  }
  declared_model("gbm", "exact",
                 list(S0 = as.double(S0), mu = NULL, sigma = as.double(sigma), jumps = jumps,
                      dividend = as.double(dividend)),
                 premium = check_premium(premium, call), currency = currency)
}

# The paths' record holds no copy of a drift or volatility given as a full
# step-by-scenario matrix (NULL in its place).
#' @export
path_record.quorrin_model_gbm <- function(model) {
  p <- unclass(model)$parameters
  if (!is.matrix(p$mu) && !is.matrix(p$sigma)) return(model)
  if (is.matrix(p$mu)) p["mu"] <- list(NULL)
  if (is.matrix(p$sigma)) p["sigma"] <- list(NULL)
  model$parameters <- p
  model
}

#' @export
describe_model.quorrin_model_gbm <- function(model, number, full) {
  p <- model$parameters
  jumps <- p$jumps
  law <- if (is.null(jumps)) {
    "no jumps"
  } else {
    fields <- setdiff(names(jumps), "model")
    sprintf("%s jumps (%s)", if (jumps$model == "lognormal") "log-normal" else "double-exponential",
            paste(fields, vapply(unclass(jumps)[fields], number, ""), sep = " = ", collapse = ", "))
  }
  sprintf("Geometric Brownian motion: %s, %s, %s, %s",
          describe_values(p$S0, "S0", "scenario", number, full),
          describe_drift(model, number, full),
          describe_values(p$sigma, "sigma", "step", number, full), law)
}

#' @export
recorded_jumps.quorrin_model_gbm <- function(model, call) model$parameters$jumps

# A start price per scenario travels with the scenarios' blocks.
#' @export
r_plan.quorrin_model_gbm <- function(model, grid, eps, call) {
  # Fields read from the unclassed model: `$` on a classed one looks for a method.
  p <- unclass(model)$parameters
  S0 <- p$S0
  list(kernel = gbm_kernel, shared = list(grid = grid, S0 = if (length(S0) == 1) S0, jumps = p$jumps),
       columns = list(mu = p$mu, sigma = p$sigma, eps = eps,
                      S0 = if (length(S0) > 1) matrix(S0, 1)),
       # The method itself, not a second dispatch, and only where it drops a matrix.
       record = if (is.matrix(p$mu) || is.matrix(p$sigma)) path_record.quorrin_model_gbm(model)
                else model)
}

#' @export
stream_kernel.quorrin_model_gbm <- function(model, grid, seed) {
  model <- unclass(model)
  p <- model$parameters
  steps <- grid$steps
  delta <- model$delta
  law <- jump_code(p$jumps)
  # Drifts and volatilities are passed as given, never widened; a
  # per-step vector is kept without dim and a matrix with it.
  mu <- as_step_values(p$mu)
  sigma <- as_step_values(p$sigma)
  S0 <- p$S0
  function(scenarios, threads) {
    .Call(`_Quorrin_streamGBM`, seed, steps, delta, threads, S0, mu, sigma, law, scenarios)
  }
}

# A jump law as the stream kernel reads it.
jump_code <- function(jumps) {
  if (is.null(jumps)) return(numeric(0))
  if (jumps$model == "lognormal") {
    return(as.double(c(1, jumps$lambda, jumps$mu_jump, jumps$sigma_jump)))
  }
  as.double(c(2, jumps$lambda, jumps$eta_up, jumps$eta_down, jumps$p_up))
}

as_step_values <- function(x) {
  if (!is.matrix(x)) return(as.double(x))
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

# The routines read a drift or volatility as given: a matrix, or one value
# per step that every scenario shares (a single number is repeated for each
# step, which costs one vector of the step count, not a matrix); the paths
# are those of the widened matrices to the last bit.
gbm_kernel <- function(n, shared, columns) {
  grid <- shared$grid
  jumps <- shared$jumps
  mu <- pad_steps(per_step(columns$mu, grid$steps), grid)
  sigma <- pad_steps(per_step(columns$sigma, grid$steps), grid)
  eps <- columns$eps
  if (is.null(eps)) eps <- draw_shocks(n, grid$steps)
  eps <- pad_steps(eps, grid)
  h <- grid$horizon
  delta <- grid$delta
  S0 <- if (is.null(columns$S0)) shared$S0 else as.vector(columns$S0)
  keep_points(if (is.null(jumps)) {
    .Call(`_Quorrin_rGBMstepparams`, n, h, delta, S0, mu, sigma, eps)
  } else if (jumps$model == "lognormal") {
    .Call(`_Quorrin_rGBMjumpsnormstepparams`, n, h, delta, S0, mu, sigma,
          jumps$lambda, jumps$mu_jump, jumps$sigma_jump, eps)
  } else {
    .Call(`_Quorrin_rGBMjumpskoustepparams`, n, h, delta, S0, mu, sigma,
          jumps$lambda, jumps$eta_up, jumps$eta_down, jumps$p_up, eps)
  }, grid)
}

per_step <- function(x, steps) {
  if (is.matrix(x)) x else rep_len(as.double(x), steps)
}

# The drift and volatility rules. A volatility whose square overflows would turn prices into NaN.
check_drift <- function(mu, steps, n, call) {
  step_parameter(mu, "mu", steps, n, "finite values", function(r) all(is.finite(r)), call)
}

check_volatility <- function(sigma, steps, n, call) {
  step_parameter(sigma, "sigma", steps, n, "finite non-negative values",
                 function(r) all(is.finite(r)) && r[1] >= 0, call,
                 below = sqrt(.Machine$double.xmax))
}

# Checks a drift or volatility: a single number, one value per step or a
# step-by-scenario matrix. A one-dimensional array (what tapply() returns)
# is the vector it holds. `ok` is given the range of the values, which must
# also lie below `below`.
step_parameter <- function(x, name, steps, n, values, ok, call, below = Inf) {
  # The common case, a plain number that passes, in primitives alone; anything
  # else takes the checks below, which make every refusal.
  if (is.double(x) && length(x) == 1L && is.null(attributes(x)) && isTRUE(ok(c(x, x))) &&
      x < below) {
    return(x)
  }
  # The description is built only for a refusal: formatting the counts costs
  # more than every check of a small call together.
  refuse_shape <- function() {
    refuse(name, sprintf(paste("a single number, a vector of %s (one per step) or a matrix of",
                               "%s and %s (step by scenario)"),
                         count_of(steps, "value"), count_of(steps, "row"),
                         count_of(n, "column")), x, call)
  }
  if (!is.numeric(x)) refuse_shape()
  if (length(dim(x)) == 1) x <- as.vector(x)
  if (is.matrix(x)) {
    if (nrow(x) != steps || ncol(x) != n) refuse_shape()
  } else if (!is.null(dim(x)) || !(length(x) == 1 || length(x) == steps)) {
    refuse_shape()
  }
  if (length(x) > 0) {
    # A single number is its own range (an NA or NaN fails `ok` either way).
    range <- if (length(x) == 1) c(x, x) else value_range(x)
    if (!isTRUE(ok(range))) bad_argument(sprintf("`%s` must hold %s.", name, values), call)
    if (range[2] >= below) {
      bad_argument(sprintf(paste("`%s` must hold values below %s, not %s: the simulation",
                                 "would overflow (the square of a larger volatility is",
                                 "infinite)."),
                           name, format(below, digits = 4), format(range[2], digits = 15)), call)
    }
  }
  x
}

check_jumps <- function(jumps, call) {
  known <- is.list(jumps) && inherits(jumps, "quorrin_jumps") &&
    (identical(jumps$model, "lognormal") || identical(jumps$model, "double_exp"))
  if (!known) {
    refuse("jumps", "NULL or a jump law made by jumps_lognormal() or jumps_double_exp()",
           jumps, call)
  }
  check_jump_law(jumps, call)
}


# As fitted models, without jumps ("gbm") and with them ("jumps"); see
# fit_kind() in fit-class.R.
#' @export
fit_title.quorrin_fit_gbm <- function(kind, object) "Geometric Brownian motion"

#' @export
fit_title.quorrin_fit_jumps <- function(kind, object) {
  if (object$law == "lognormal") {
    "Geometric Brownian motion with log-normal jumps"
  } else {
    "Geometric Brownian motion with double-exponential jumps"
  }
}

#' @export
coefficients_heading.quorrin_fit_gbm <- function(kind, object) {
  "Coefficients, as sim_gbm() takes them:\n"
}

#' @export
coefficients_heading.quorrin_fit_jumps <- function(kind, object) {
  "Coefficients (mu not compensated for the jumps, as sim_gbm() takes it):\n"
}

#' @export
fit_start_name.quorrin_fit_gbm <- function(kind) "S0"

#' @export
fit_start_name.quorrin_fit_jumps <- function(kind) "S0"

#' @export
simulate_fit.quorrin_fit_gbm <- function(kind, object, n, horizon, delta, start, given, call) {
  args <- fit_arguments(given, character(0), call)
  simulate_call(gbm_on_grid,
                list(S0 = start, mu = object$mu, sigma = object$sigma, jumps = object$jumps),
                n, horizon, delta, args, gbm_start_rule, call)
}

#' @export
simulate_fit.quorrin_fit_jumps <- function(kind, object, n, horizon, delta, start, given, call) {
  simulate_fit.quorrin_fit_gbm(kind, object, n, horizon, delta, start, given, call)
}

#' @export
factor_role.quorrin_model_gbm <- function(model) "asset"

# A domestic asset's forward is log-normal under a Gaussian short rate.
#' @export
log_normal_forward.quorrin_model_gbm <- function(model) is.null(unclass(model)$currency)

# Its paths are ex-dividend prices (see total_return_index()).
#' @export
ex_dividend_prices.quorrin_model_gbm <- function(model) TRUE

# The drift over a step is rbar - terms[1] - terms[2] - ..., rbar the step
# average of the short rate of its currency (the domestic one, or the
# foreign rate of its fx factor): the dividend, less the premium under
# real_world, the jump compensator, and the quanto term rho sigma sigma_fx
# under risk_neutral in a foreign currency.
#' @export
factor_dynamics.quorrin_model_gbm <- function(model, name, scenario) {
  m <- unclass(model)
  p <- m$parameters
  currency <- m$currency
  real_world <- scenario$measure == "real_world"
  quanto <- if (!is.null(currency) && !real_world) {
    spot <- paste0(currency, ".spot")
    scenario$cor[name, spot] * p$sigma * unclass(scenario$factors[[currency]])$parameters$sigma
  }
  list(rate = if (is.null(currency)) scenario$domestic else paste0(currency, ".foreign"),
       terms = c(p$dividend, if (real_world) -m$premium, jump_compensator(p$jumps), quanto))
}

# As a factor of scenario_model() under streams: mu_i = rbar_i - offset,
# with offset the sum of the drift terms of factor_dynamics().
#' @export
fused_factor.quorrin_model_gbm <- function(model, name, context) {
  p <- unclass(model)$parameters
  dynamics <- factor_dynamics(model, name, context$scenario)
  list(fused_gbm(model, name, context$driver(name), p$S0, p$sigma, sum(dynamics$terms),
                 fused_index(dynamics$rate, context), 0, p$jumps, context))
}

# A geometric Brownian motion part: drift (rbar_a - rbar_b) - offset, rbar_b
# left out for rate_b = 0.
fused_gbm <- function(model, output, driver, S0, sigma, offset, rate_a, rate_b, jumps,
                      context) {
  law <- if (is.null(jumps)) 0 else jump_code(jumps)
  fused_part(3, c(driver, S0, sigma, offset, rate_a, rate_b, law), output, model, context$grid)
}

# As a factor of scenario_model() under R's generators: the step averages
# of its rate less each drift term in turn, as a hand-built drift would be.
#' @export
simulate_factor.quorrin_model_gbm <- function(model, name, context) {
  p <- unclass(model)$parameters
  dynamics <- factor_dynamics(model, name, context$scenario)
  mu <- rate_step_means(context, dynamics$rate)
  for (term in dynamics$terms) mu <- mu - term
  main_output(with_declared_record(
    factor_paths(gbm_on_grid, list(S0 = p$S0, mu = mu, sigma = p$sigma, jumps = p$jumps),
                 context$shocks[[1]], context), model))
}

# Closed-form prices of instruments
#' @export
model_price.quorrin_model_gbm <- function(model, quotes, ...) {
  p <- unclass(model)$parameters
  call <- sys.call()
  if (!is_declared_model(model) || length(p$S0) != 1 || length(p$sigma) != 1) {
    refuse("model", "a declared model made by gbm_model()", model, call)
  }
  equity_quote_prices(p, quotes, call)
}

# sigma and the jump law's parameters; S0 and the dividend are held.
#' @export
calibration_terms.quorrin_model_gbm <- function(model) {
  p <- unclass(model)$parameters
  jumps <- jump_calibration_terms(p$jumps)
  list(values = c(sigma = as.double(p$sigma), jumps$values),
       kinds = c(list(sigma = "positive"), jumps$kinds), rebuild = function(v) {
    model$parameters$sigma <- v[["sigma"]]
    if (!is.null(p$jumps)) model$parameters$jumps <- jumps$rebuild(v)
    model
  })
}


# As a factor of scenario_model(): validation (see validate.R). The total
# return in domestic currency is a martingale once deflated; the implied
# increments are the shocks, plus with jumps the step's total log jump (noise
# of its own) over sigma sqrt(delta), whose mean the jump law gives.
#' @export
martingale_values.quorrin_model_gbm <- function(model, name, context) {
  values <- context$set[[name]] * exp(model$parameters$dividend * context$times)
  currency <- model$currency
  if (!is.null(currency)) values <- values * context$set[[currency]]
  values
}

#' @export
driver_shocks.quorrin_model_gbm <- function(model, name, context) {
  sigma <- model$parameters$sigma
  if (sigma == 0) return(NULL)
  values <- gbm_increments(context$set[[name]], asset_drift(model, name, context), sigma,
                           context$delta)
  jumps <- model$parameters$jumps
  shocks <- if (is.null(jumps)) {
    exact_increments(values)
  } else {
    delta <- context$delta
    driver_increments(values, mean = jumps$lambda * delta * mean_log_jump(jumps) /
                        (sigma * sqrt(delta)), note = "shocks plus the jumps' noise")
  }
  structure(list(shocks), names = "")
}

#' @export
factor_start.quorrin_model_gbm <- function(model, name, context) {
  stats::setNames(list(model$parameters$S0), name)
}

# X = D S exp(q t) (times the exchange rate abroad) over today's value is
# exp(sigma W - sigma^2 t / 2) times the compensated jumps, exactly on the
# grid (the drift takes the trapezoid averages the deflator takes), with the
# exchange rate's volatility added abroad: log E[X^p] = t (p (p - 1) s^2 / 2
# + lambda (E[Y^p] - 1 - p (E[Y] - 1))).
#' @export
martingale_power.quorrin_model_gbm <- function(model, name, scenario) {
  p <- unclass(model)$parameters
  variance <- p$sigma^2
  currency <- unclass(model)$currency
  if (!is.null(currency)) {
    sigma_fx <- unclass(scenario$factors[[currency]])$parameters$sigma
    variance <- variance + sigma_fx^2 +
      2 * scenario$cor[name, paste0(currency, ".spot")] * p$sigma * sigma_fx
  }
  jumps <- jump_power(p$jumps)
  list(log_moment = function(q, t) t * (q * (q - 1) * variance / 2 + jumps$rate(q)),
       upper = jumps$upper,
       note = if (is.null(p$jumps)) "its log-normal law" else "its law's moments, with the jumps")
}

# Started from an outer scenario's state (see R/nested-state.R): its price.
#' @export
factor_state.quorrin_model_gbm <- function(model, name, set, row, streams, call) {
  list(S0 = outer_values(set, name, row, call))
}

#' @export
start_from.quorrin_model_gbm <- function(model, state, start) with_parameters(model, state)
