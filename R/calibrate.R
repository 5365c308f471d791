#' Calibrate a model to market quotes
#'
#' Finds the parameters of a declared model whose closed-form prices
#' ([model_price()]) come nearest the quotes' prices, and returns the model
#' with them, with the fit.
#'
#' The parameters calibrated are those the quotes can tell:
#' \describe{
#'   \item{[ou_model()], [cir_model()]}{the speed `kappa = theta[2]` and the
#'     volatility `sigma = theta[3]`, to swaption or cap quotes, the mean
#'     level `theta[1] / theta[2]` and `x0` held. A model fitted to a curve
#'     reproduces the curve exactly through its shift whatever they are, so
#'     only these volatility parameters are calibrated.}
#'   \item{[g2_model()]}{`a`, `sigma`, `b`, `eta` and `rho`, to swaption
#'     or cap quotes, `x0` and `y0` held (the shift absorbs them). The model
#'     is unchanged by swapping `(a, sigma)` with `(b, eta)`, so a fit may
#'     return either labelling.}
#'   \item{[heston_model()]}{`v0`, `kappa`, `theta`, `xi` and `rho`, with
#'     jumps (Bates) also the jump law's parameters, to option quotes, `S0`
#'     and `dividend` held.}
#'   \item{[gbm_model()]}{`sigma` and the jump law's parameters (`lambda`,
#'     `mu_jump`, `sigma_jump`; or `lambda`, `eta_up`, `eta_down`, `p_up`),
#'     to option quotes, `S0` and `dividend` held.}
#' }
#' The objective is the weighted sum of squared relative price errors,
#' `sum(weights * (model / market - 1)^2)`, minimised by [stats::nlminb()]
#' over the parameters mapped to the whole real line (logarithms of
#' positive parameters, `log(eta_up - 1)`, `log1p(mu_jump)`, the logit of
#' `p_up`, `atanh()` of a correlation), so that every trial stays a valid
#' model, with the Gauss-Newton gradient and Hessian of the objective from a
#' forward-difference Jacobian of the errors (so a trust-region
#' Levenberg-Marquardt method, which reaches the digits of a fit that is
#' exact).
#'
#' Fewer quotes of positive weight than free parameters are refused (an
#' error of class `"quorrin_too_few_quotes"`): they leave a family of exact
#' fits. A trial point whose prices fail numerically (an error of class
#' `"quorrin_numerical_failure"`, such as a Fourier integral that does not
#' reach its tolerance) or are not finite counts as no fit; any other error,
#' an interrupt or a time limit ([setTimeLimit()]) ends the calibration.
#'
#' When the best fit still misses a quote by more than `tolerance` (as a
#' relative price error), no parameters fit the quotes: the best fit is
#' returned with a warning of class `"quorrin_calibration_misfit"`, which
#' also says when a parameter ran off to the edge of its range or the
#' minimiser stopped without converging.
#'
#' A fit the quotes do not pin down, a parameter at the edge of its range or
#' a direction of the free parameters along which the weighted price errors
#' do not move (a singular value of their Jacobian at most 1e-8 of the
#' largest), is returned with a warning of class `"quorrin_degenerate_fit"`
#' naming the parameters involved.
#'
#' @param model A declared model: [ou_model()] or [cir_model()] (with or
#'   without a curve) or [g2_model()] for swaption and cap quotes,
#'   [gbm_model()] or [heston_model()] for option quotes. Its parameters are the start of the search.
#' @param quotes Quotes made by [swaption_quotes()], [cap_quotes()] or
#'   [option_quotes()], with positive prices.
#' @param weights `NULL` (every quote weighs 1) or non-negative finite
#'   weights, one per quote, not all 0.
#' @param fixed `NULL` or a named numeric vector of parameters held at the
#'   given values (names among those calibrated, e.g. `c(kappa = 0.1)`).
#' @param start `NULL` or a named numeric vector of start values that
#'   replace the model's own.
#' @param tolerance The largest relative price error of a fit that fits:
#'   a positive number.
#' @return An object of class `"quorrin_calibration"`: a list holding the
#'   calibrated `model`, the `parameters` (all, calibrated and fixed), the
#'   `start` values, the names of the `fixed` ones, the `quotes`, the
#'   `market` and `fitted` prices, their relative `errors`, the quotes'
#'   volatilities (`market_vol`, in the quotes' law), those of the fitted
#'   prices (`fitted_vol`, `NA` where a price has none) and their
#'   differences (`vol_errors`, in volatility units; shown in basis points),
#'   the `weights`,
#'   the `objective` at the fit, the minimiser's `convergence` message and
#'   `evaluations`, `feller` (for [cir_model()] and [heston_model()]:
#'   `2 kappa theta`, the squared volatility and whether Feller's condition
#'   holds; reported, not imposed; `NULL` otherwise), and the `elapsed`
#'   seconds. `print()` shows the
#'   parameters and the fit, `summary()` adds every quote, `plot()` draws
#'   the market's and the model's volatilities: smiles by expiry for
#'   options, by expiry across tenors for swaptions, across maturities for
#'   caps.
#' @seealso [model_price()], [swaption_quotes()].
#' @examples
#' today <- zero_curve(c(1, 2, 5, 10, 20), yields = c(0.02, 0.022, 0.025, 0.027, 0.028))
#' truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = today)
#' template <- swaption_quotes(1:3, c(2, 5), vol = matrix(0.01, 3, 2), curve = today)
#' quotes <- swaption_quotes(1:3, c(2, 5), price = matrix(model_price(truth, template), 3, 2),
#'                           curve = today)
#' fit <- calibrate(ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = today), quotes)
#' fit
#' fit$model$parameters$theta
#' @export
calibrate <- function(model, quotes, weights = NULL, fixed = NULL, start = NULL,
                      tolerance = 1e-3) {
  call <- sys.call()
  began <- proc.time()[["elapsed"]]
  if (!inherits(quotes, "quorrin_quotes")) {
    refuse("quotes", "quotes made by swaption_quotes(), cap_quotes() or option_quotes()",
           quotes, call)
  }
  market <- unclass_quotes(quotes)$price
  if (!all(is.finite(market) & market > 0)) {
    bad_quote("Calibration needs positive prices: a quote of price 0 has no relative error.",
              call)
  }
  weights <- check_weights(weights, length(market), call)
  check_positive(tolerance, "tolerance", call)
  terms <- calibration_terms(model)
  values <- terms$values
  values <- named_values(start, values, "start", call)
  values <- named_values(fixed, values, "fixed", call)
  for (name in names(values)) {
    kind <- terms$kinds[[name]]
    check_number(values[[name]], name,
                 switch(kind, positive = "a positive finite number",
                        probability = "a probability strictly between 0 and 1",
                        correlation = "a correlation strictly between -1 and 1",
                        paste("a finite number", kind)),
                 function(v) in_range(v, kind), call)
  }
  free <- setdiff(names(values), names(fixed))
  if (length(free) == 0) bad_argument("`fixed` holds every parameter: none is left to calibrate.", call)
  check_quote_count(free, sum(weights > 0), call)
  # the start model's check: it prices the quotes
  model_price(model, quotes)
  priced <- quotes
  if (inherits(quotes, c("quorrin_swaption_quotes", "quorrin_cap_quotes"))) {
    attr(priced, "instruments") <- rate_instruments(quotes, call)
  }
  evaluations <- 0
  at <- function(z) {
    v <- values
    v[free] <- from_line(z, terms$kinds[free])
    v
  }
  errors_at <- function(v) model_price(terms$rebuild(v), priced) / market - 1
  errors_of <- function(z) {
    evaluations <<- evaluations + 1
    tryCatch(errors_at(at(z)), quorrin_numerical_failure = function(err) {
      rep(NA_real_, length(market))
    })
  }
  objective <- function(z) {
    value <- sum(weights * errors_of(z)^2)
    if (is.finite(value)) value else 1e300
  }
  slopes <- jacobian_of(errors_of)
  # nlminb() with the Gauss-Newton gradient and Hessian of the sum of
  # squares (a trust-region Levenberg-Marquardt), from one forward-difference
  # Jacobian per point.
  gradient <- function(z) {
    j <- slopes(z)
    2 * colSums(weights * j$errors * j$jacobian)
  }
  hessian <- function(z) {
    j <- slopes(z)
    2 * crossprod(j$jacobian * sqrt(weights))
  }
  z0 <- to_line(values[free], terms$kinds[free])
  best <- stats::nlminb(z0, objective, gradient, hessian,
                        control = list(rel.tol = 1e-15, abs.tol = 1e-26, x.tol = 1e-12,
                                       eval.max = 1000, iter.max = 500))
  fitted_values <- at(best$par)
  fitted_model <- terms$rebuild(fitted_values)
  fitted <- model_price(fitted_model, quotes)
  errors <- fitted / market - 1
  fitted_vol <- quote_vols(quotes, fitted)
  result <- structure(list(
    model = fitted_model, parameters = fitted_values, start = values, fixed = names(fixed),
    quotes = quotes, market = market, fitted = fitted, errors = errors,
    market_vol = quotes$vol, fitted_vol = fitted_vol, vol_errors = fitted_vol - quotes$vol,
    weights = weights,
    objective = sum(weights * errors^2), convergence = best$message,
    evaluations = evaluations, feller = feller_condition(fitted_model),
    elapsed = proc.time()[["elapsed"]] - began),
    class = "quorrin_calibration")
  edge <- abs(best$par) > 25
  warn_degenerate_fit(free, edge, slopes(best$par)$jacobian * sqrt(weights), call)
  edge <- any(edge)
  worst <- max(abs(errors[weights > 0]))
  if (worst > tolerance) {
    warning(warningCondition(sprintf(paste(
      "No parameters fit the quotes: the best fit misses a quote by %s (relative price",
      "error; `tolerance` = %s)%s%s. The best fit is returned; check the quotes, or",
      "calibrate a model that can fit them."),
      format(worst, digits = 3), format(tolerance),
      if (edge) ", with a parameter at the edge of its range" else "",
      if (best$convergence != 0) sprintf(", and the minimiser stopped: %s", best$message)
      else ""),
      class = "quorrin_calibration_misfit", call = call))
  }
  result
}

# A fit the quotes do not pin down: a parameter at the edge of its range (on
# the unbounded line of to_line(), beyond 25), or a direction of the free
# parameters along which the weighted price errors do not move (a singular
# value of their Jacobian at most 1e-8 of the largest), named by the
# parameters that make up most of it. The fit is returned as found.
warn_degenerate_fit <- function(free, edge, jacobian, call) {
  reasons <- character(0)
  if (any(edge)) {
    reasons <- sprintf("%s at the edge of its range", paste(free[edge], collapse = ", "))
  }
  if (all(is.finite(jacobian))) {
    decomposition <- svd(jacobian, nu = 0)
    d <- decomposition$d
    flat <- length(d) < length(free) || d[length(d)] <= 1e-8 * max(d, 0)
    if (flat) {
      direction <- decomposition$v[, ncol(decomposition$v)]
      involved <- free[abs(direction) >= 0.3 * max(abs(direction))]
      reasons <- c(reasons, sprintf(paste("the quotes' prices do not move along a direction",
                                          "of %s, which they leave undetermined"),
                                    paste(involved, collapse = ", ")))
    }
  }
  if (!length(reasons)) return(invisible())
  warning(warningCondition(sprintf(paste(
    "The fit is degenerate: %s. The parameters returned are one fit among others the quotes",
    "allow; hold some with `fixed`, or add quotes that tell them apart."),
    paste(reasons, collapse = "; ")), class = c("quorrin_degenerate_fit", "quorrin_fit_warning"),
    call = call))
}

# Fewer quotes (of positive weight) than free parameters leave a family of
# exact fits: whichever the minimiser stops at says nothing of the market.
check_quote_count <- function(free, quotes, call) {
  if (quotes >= length(free)) return(invisible())
  stop(errorCondition(sprintf(paste(
    "Calibrating %s (%s) needs at least as many quotes of positive weight; there %s %s.",
    "Give more quotes, or hold parameters at chosen values with `fixed`."),
    count_of(length(free), "free parameter"), paste(free, collapse = ", "),
    if (quotes == 1) "is" else "are", quotes),
    class = c("quorrin_too_few_quotes", "quorrin_bad_argument"), call = call))
}

# The volatilities of `prices` for the instruments of `quotes`, in the
# quotes' law, by the quotes' own constructor, one quote at a time (NA for
# a price that no volatility gives).
quote_vols <- function(quotes, prices) {
  frame <- unclass_quotes(quotes)
  curve <- attr(quotes, "curve")
  one <- function(i) {
    row <- frame[i, ]
    if (inherits(quotes, "quorrin_swaption_quotes")) {
      swaption_quotes(row$expiry, row$tenor, type = row$type, curve = curve,
                      frequency = attr(quotes, "frequency"), strike = row$strike,
                      right = row$right, shift = quote_shift_of(row), price = prices[i])$vol
    } else if (inherits(quotes, "quorrin_cap_quotes")) {
      cap_quotes(row$maturity, type = row$type, curve = curve,
                 frequency = attr(quotes, "frequency"), strike = row$strike,
                 right = row$right, shift = quote_shift_of(row), price = prices[i])$vol
    } else {
      option_quotes(row$expiry, row$strike, price = prices[i], spot = attr(quotes, "spot"),
                    curve = curve, dividend = attr(quotes, "dividend"), right = row$right)$vol
    }
  }
  vapply(seq_len(nrow(frame)), function(i) {
    tryCatch(one(i), quorrin_bad_argument = function(e) NA_real_)
  }, 0)
}

# The errors at z and their forward-difference Jacobian in z, kept for the
# last z (the gradient and the Hessian ask at the same points). A column
# whose differences are not finite is taken as 0; errors that are not
# finite give zero slopes.
jacobian_of <- function(errors_of) {
  last <- NULL
  kept <- NULL
  function(z) {
    if (identical(z, last)) return(kept)
    e <- errors_of(z)
    jacobian <- matrix(0, length(e), length(z))
    if (all(is.finite(e))) {
      for (k in seq_along(z)) {
        h <- 1e-7 * max(1, abs(z[k]))
        moved <- z
        moved[k] <- z[k] + h
        column <- (errors_of(moved) - e) / h
        if (all(is.finite(column))) jacobian[, k] <- column
      }
    } else {
      e[] <- 0
    }
    last <<- z
    kept <<- list(errors = e, jacobian = jacobian)
    kept
  }
}

# The parameters a model calibrates: their values, kinds (the ranges of
# to_line()) and a function giving the model with other values.
calibration_terms <- function(model) UseMethod("calibration_terms")

# c(2 kappa theta, sigma^2) of a model with a square-root diffusion, the two
# sides of Feller's condition; NULL for a model without one.
feller_terms <- function(model) UseMethod("feller_terms")

#' @export
feller_terms.default <- function(model) NULL

#' @export
calibration_terms.default <- function(model) {
  refuse("model", paste("a declared model made by ou_model(), cir_model(), g2_model(),",
                        "gbm_model() or heston_model()"), model, sys.call(-1))
}

# The calibrated parameters of a jump law (none for NULL): the kinds,
# values and a function giving the law with other values.
jump_calibration_terms <- function(jumps) {
  if (is.null(jumps)) return(list(kinds = list(), values = numeric(0), rebuild = function(v) NULL))
  kinds <- if (jumps$model == "lognormal") {
    list(lambda = "positive", mu_jump = "above -1", sigma_jump = "positive")
  } else {
    list(lambda = "positive", eta_up = "above 1", eta_down = "positive", p_up = "probability")
  }
  list(kinds = kinds, values = vapply(names(kinds), function(name) as.double(jumps[[name]]), 0),
       rebuild = function(v) {
         for (name in names(kinds)) jumps[[name]] <- v[[name]]
         jumps
       })
}

# Feller's condition 2 kappa theta >= sigma^2 of a square-root diffusion (a
# CIR rate, a Heston variance), reported by a calibration (NULL for other
# models).
feller_condition <- function(model) {
  terms <- feller_terms(model)
  if (is.null(terms)) return(NULL)
  list(twice_kappa_theta = terms[1], sigma_squared = terms[2], holds = terms[1] >= terms[2])
}

# Maps of each kind of parameter to the real line and back ("correlation",
# in (-1, 1), for two-factor models such as G2++).
to_line <- function(v, kinds) {
  vapply(seq_along(v), function(i) {
    switch(kinds[[i]], positive = log(v[[i]]), "above 1" = log(v[[i]] - 1),
           "above -1" = log1p(v[[i]]), probability = stats::qlogis(v[[i]]),
           correlation = atanh(v[[i]]))
  }, 0)
}

from_line <- function(z, kinds) {
  v <- vapply(seq_along(z), function(i) {
    switch(kinds[[i]], positive = exp(z[i]), "above 1" = 1 + exp(z[i]),
           "above -1" = expm1(z[i]), probability = stats::plogis(z[i]),
           correlation = tanh(z[i]))
  }, 0)
  names(v) <- names(kinds)
  v
}

in_range <- function(v, kind) {
  is.finite(v) && switch(kind, positive = v > 0, "above 1" = v > 1, "above -1" = v > -1,
                         probability = v > 0 && v < 1, correlation = abs(v) < 1)
}

# `given` (NULL or a named numeric vector) over `values`, by name.
named_values <- function(given, values, name, call) {
  if (is.null(given)) return(values)
  if (!is.numeric(given) || is.null(names(given)) || !all(names(given) %in% names(values))) {
    refuse(name, sprintf("NULL or a named numeric vector with names among %s",
                         paste0("\"", names(values), "\"", collapse = ", ")), given, call)
  }
  values[names(given)] <- as.double(given)
  values
}

check_weights <- function(weights, n, call) {
  if (is.null(weights)) return(rep(1, n))
  if (!is.numeric(weights) || length(weights) != n || !all(is.finite(weights) & weights >= 0) ||
      !any(weights > 0)) {
    refuse("weights", sprintf("NULL or %d non-negative finite weights, one per quote, not all 0",
                              n), weights, call)
  }
  as.double(weights)
}
