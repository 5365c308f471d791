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
#'   \item{[gbm_model()]}{`sigma` and the jump law's parameters (`lambda`,
#'     `mu_jump`, `sigma_jump`; or `lambda`, `eta_up`, `eta_down`, `p_up`),
#'     to option quotes, `S0` and `dividend` held.}
#' }
#' The objective is the weighted sum of squared relative price errors,
#' `sum(weights * (model / market - 1)^2)`, minimised by [stats::nlminb()]
#' over the parameters mapped to the whole real line (logarithms of
#' positive parameters, `log(eta_up - 1)`, `log1p(mu_jump)`, the logit of
#' `p_up`), so that every trial stays a valid model.
#'
#' When the best fit still misses a quote by more than `tolerance` (as a
#' relative price error), no parameters fit the quotes: the best fit is
#' returned with a warning of class `"quorrin_calibration_misfit"`, which
#' also says when a parameter ran off to the edge of its range or the
#' minimiser stopped without converging.
#'
#' @param model A declared model: [ou_model()] or [cir_model()] (with or
#'   without a curve) for swaption and cap quotes, [gbm_model()] for option
#'   quotes. Its parameters are the start of the search.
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
#'   `market` and `fitted` prices, their relative `errors`, the `weights`,
#'   the `objective` at the fit, the minimiser's `convergence` message and
#'   `evaluations`, and the `elapsed` seconds. `print()` shows the
#'   parameters and the fit, `summary()` adds every quote, `plot()` draws
#'   model against market prices.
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
  objective <- function(z) {
    evaluations <<- evaluations + 1
    e <- tryCatch(errors_at(at(z)), error = function(err) NA)
    value <- sum(weights * e^2)
    if (is.finite(value)) value else 1e300
  }
  z0 <- to_line(values[free], terms$kinds[free])
  best <- stats::nlminb(z0, objective, control = list(rel.tol = 1e-14, abs.tol = 1e-24,
                                                      x.tol = 1e-12, eval.max = 1000,
                                                      iter.max = 500))
  fitted_values <- at(best$par)
  fitted_model <- terms$rebuild(fitted_values)
  fitted <- model_price(fitted_model, quotes)
  errors <- fitted / market - 1
  result <- structure(list(
    model = fitted_model, parameters = fitted_values, start = values, fixed = names(fixed),
    quotes = quotes, market = market, fitted = fitted, errors = errors, weights = weights,
    objective = sum(weights * errors^2), convergence = best$message,
    evaluations = evaluations, elapsed = proc.time()[["elapsed"]] - began),
    class = "quorrin_calibration")
  edge <- any(abs(best$par) > 25)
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

# The parameters a model calibrates: their values, kinds (the ranges of
# to_line()) and a function giving the model with other values.
calibration_terms <- function(model) UseMethod("calibration_terms")

#' @export
calibration_terms.default <- function(model) {
  refuse("model", "a declared model made by ou_model(), cir_model() or gbm_model()", model,
         sys.call(-1))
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
