# coef(), vcov(), confint(), fitted() and residuals() of a calibration.

# The covariance of the free parameters, s^2 (J^T W J)^-1, J the Jacobian of
# the errors in the parameters (from that on the line, `jacobian`, by the
# chain rule), W the weights and s^2 = sum(w r^2) / (n - p) over the n
# quotes of positive weight. NA where the quotes leave no residual degree
# of freedom or a direction of the parameters undetermined.
fit_covariance <- function(jacobian, residuals, weights, values, kinds) {
  p <- length(values)
  unknown <- matrix(NA_real_, p, p, dimnames = list(names(values), names(values)))
  n <- sum(weights > 0)
  if (n <= p || !all(is.finite(jacobian)) || !all(is.finite(residuals))) return(unknown)
  slopes <- jacobian %*% diag(line_slope(values, kinds), p)
  information <- crossprod(slopes * sqrt(weights))
  inverse <- tryCatch(solve(information), error = function(e) NULL)
  if (is.null(inverse) || !all(is.finite(inverse))) return(unknown)
  s2 <- sum(weights * residuals^2) / (n - p)
  covariance <- s2 * (inverse + t(inverse)) / 2
  dimnames(covariance) <- dimnames(unknown)
  covariance
}

#' Estimates, standard errors and intervals of a calibration
#'
#' The calibrated (free) parameters of a [calibrate()] fit, their
#' covariance, confidence intervals, and the fit's values and residuals.
#'
#' `vcov()` is `s^2 (J^T W J)^-1`, with `J` the Jacobian of the errors (in
#' the units of the objective) in the free parameters at the optimum, `W`
#' the weights and `s^2` the weighted residual sum of squares over `n - p`
#' (`n` quotes of positive weight, `p` free parameters): the covariance of
#' least squares linearised at the fit, under errors of variance `s^2 / w`.
#' It is `NA` (with a warning of class `"quorrin_no_standard_errors"`) where
#' the quotes leave no residual degree of freedom (`n = p`) or a direction
#' of the parameters undetermined. `confint()` takes the normal
#' approximation, `estimate +- qnorm((1 + level) / 2) * standard error`, in
#' the parameters themselves (so an interval of a positive parameter may
#' reach below 0).
#'
#' @param object A fit returned by [calibrate()].
#' @param parm The parameters of the intervals: names or positions among
#'   `names(coef(object))`; all by default.
#' @param level The confidence level, strictly between 0 and 1.
#' @param type For `fitted()`, `"vol"` (the model's volatilities in the
#'   quotes' law, `NA` where a price has none) or `"price"`; for
#'   `residuals()`, `"vol"`, `"price"` or `"relative_price"` (market less
#'   model, over the market's price). By default those of the
#'   calibration's objective.
#' @param ... Not used.
#' @return `coef()`: the free parameters' estimates, a named vector.
#'   `vcov()`: their covariance matrix. `confint()`: a matrix of a row per
#'   parameter and columns of the lower and upper bounds. `fitted()`: a
#'   value per quote (in the order of the quotes, sets one after another).
#'   `residuals()`: market less model per quote, unweighted, in the units
#'   of `type`; for the objective's type `sum(weights * residuals^2)` is the
#'   objective at the fit.
#' @seealso [calibrate()].
#' @examples
#' today <- zero_curve(c(1, 2, 5, 10, 20), yields = c(0.02, 0.022, 0.025, 0.027, 0.028))
#' truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = today)
#' template <- swaption_quotes(1:5, c(1, 2, 5), vol = matrix(0.01, 5, 3), curve = today)
#' set.seed(1)
#' vols <- swaption_quotes(1:5, c(1, 2, 5), curve = today,
#'                         price = matrix(model_price(truth, template), 5, 3))$vol
#' quotes <- swaption_quotes(1:5, c(1, 2, 5), vol = matrix(vols + 1e-4 * rnorm(15), 5, 3),
#'                           curve = today)
#' fit <- calibrate(ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = today), quotes)
#' coef(fit)
#' sqrt(diag(vcov(fit)))
#' confint(fit)
#' 1e4 * residuals(fit) # basis points of normal volatility
#' @name calibration-estimates
#' @importFrom stats confint fitted residuals
NULL

#' @rdname calibration-estimates
#' @export
coef.quorrin_calibration <- function(object, ...) object$parameters[object$free]

#' @rdname calibration-estimates
#' @export
vcov.quorrin_calibration <- function(object, ...) {
  covariance <- object$covariance
  if (anyNA(covariance)) {
    warning(warningCondition(paste(
      "The fit has no standard errors: the quotes leave no residual degree of freedom",
      "(as many quotes of positive weight as free parameters) or a direction of the",
      "parameters undetermined. Add quotes, or hold parameters with `fixed`."),
      class = c("quorrin_no_standard_errors", "quorrin_fit_warning"), call = sys.call()))
  }
  covariance
}

#' @rdname calibration-estimates
#' @export
confint.quorrin_calibration <- function(object, parm, level = 0.95, ...) {
  call <- sys.call()
  check_number(level, "level", "a probability strictly between 0 and 1",
               function(v) v > 0 && v < 1, call)
  estimate <- coef(object)
  if (missing(parm)) parm <- names(estimate)
  if (is.numeric(parm) && all(parm %in% seq_along(estimate))) parm <- names(estimate)[parm]
  if (!is.character(parm) || !all(parm %in% names(estimate))) {
    refuse("parm", sprintf("names or positions among the free parameters %s",
                           paste0("\"", names(estimate), "\"", collapse = ", ")), parm, call)
  }
  se <- sqrt(diag(vcov(object)))[parm]
  z <- stats::qnorm((1 + level) / 2)
  bounds <- cbind(estimate[parm] - z * se, estimate[parm] + z * se)
  dimnames(bounds) <- list(parm, paste(format(100 * c(1 - level, 1 + level) / 2, trim = TRUE,
                                              digits = 3), "%"))
  bounds
}

#' @rdname calibration-estimates
#' @export
fitted.quorrin_calibration <- function(object, type = NULL, ...) {
  type <- estimate_type(type, object, c("vol", "price"), sys.call())
  if (type == "vol") object$fitted_vol else object$fitted
}

#' @rdname calibration-estimates
#' @export
residuals.quorrin_calibration <- function(object, type = NULL, ...) {
  type <- estimate_type(type, object, c("vol", "price", "relative_price"), sys.call())
  if (type == object$objective_kind) return(object$residuals)
  switch(type, vol = -object$vol_errors, price = object$market - object$fitted,
         relative_price = 1 - object$fitted / object$market)
}

estimate_type <- function(type, object, choices, call) {
  if (is.null(type)) {
    type <- object$objective_kind
    return(if (type %in% choices) type else "price")
  }
  check_choice(type, "type", choices, call)
}
