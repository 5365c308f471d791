# The parameters a model calibrates and their maps to the real line.

# The parameters a model can calibrate: their `values`, `kinds` (the ranges
# of to_line()), a function `rebuild` giving the model with other values,
# and `held`, the names held at their values unless `free` names them (a
# parameter that the quotes seldom tell, such as a short rate's level).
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

# The parameters of a one-factor short rate dx = (theta1 - kappa x) dt +
# sigma ... dW: the speed, the volatility, and, held unless freed, the mean
# level theta1 / kappa and the start x0, in the range `state` ("real" for
# Vasicek, "positive" for CIR). Under a curve the shift absorbs the level
# and x0 of a Gaussian rate, but not those of CIR++, whose volatility
# sigma sqrt(x) reads them.
one_factor_calibration_terms <- function(model, state, maker, call) {
  check_short_rate_record(model, maker, call)
  p <- unclass(model)$parameters
  theta <- p$theta
  level <- if (theta[2] != 0) theta[1] / theta[2] else NA_real_
  values <- c(kappa = theta[2], sigma = theta[3], level = level, x0 = p$x0)
  list(values = values,
       kinds = list(kappa = "positive", sigma = "positive", level = state, x0 = state),
       held = c("level", "x0"),
       rebuild = function(v) {
         model$parameters$theta <- c(v[["level"]] * v[["kappa"]], v[["kappa"]], v[["sigma"]])
         model$parameters$x0 <- v[["x0"]]
         model
       })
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
# in (-1, 1), for two-factor models such as G2++; "real" for a parameter of
# any sign).
to_line <- function(v, kinds) {
  vapply(seq_along(v), function(i) {
    switch(kinds[[i]], positive = log(v[[i]]), "above 1" = log(v[[i]] - 1),
           "above -1" = log1p(v[[i]]), probability = stats::qlogis(v[[i]]),
           correlation = atanh(v[[i]]), real = v[[i]])
  }, 0)
}

from_line <- function(z, kinds) {
  v <- vapply(seq_along(z), function(i) {
    switch(kinds[[i]], positive = exp(z[i]), "above 1" = 1 + exp(z[i]),
           "above -1" = expm1(z[i]), probability = stats::plogis(z[i]),
           correlation = tanh(z[i]), real = z[i])
  }, 0)
  names(v) <- names(kinds)
  v
}

# d to_line(v) / dv, the chain rule from the line back to the parameters.
line_slope <- function(v, kinds) {
  vapply(seq_along(v), function(i) {
    x <- v[[i]]
    switch(kinds[[i]], positive = 1 / x, "above 1" = 1 / (x - 1), "above -1" = 1 / (1 + x),
           probability = 1 / (x * (1 - x)), correlation = 1 / (1 - x^2), real = 1)
  }, 0)
}

in_range <- function(v, kind) {
  is.finite(v) && switch(kind, positive = v > 0, "above 1" = v > 1, "above -1" = v > -1,
                         probability = v > 0 && v < 1, correlation = abs(v) < 1, real = TRUE)
}

range_words <- function(kind) {
  switch(kind, positive = "a positive finite number",
         probability = "a probability strictly between 0 and 1",
         correlation = "a correlation strictly between -1 and 1",
         real = "a finite number",
         paste("a finite number", kind))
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

# The names of the parameters calibrated: those not held by default, and
# those `free` names, less those `fixed` holds.
free_parameters <- function(terms, fixed, free, call) {
  all <- names(terms$values)
  if (!is.null(free) && (!is.character(free) || anyNA(free) || !all(free %in% all))) {
    refuse("free", sprintf("NULL or names among %s", paste0("\"", all, "\"", collapse = ", ")),
           free, call)
  }
  both <- intersect(free, names(fixed))
  if (length(both)) {
    bad_argument(sprintf(paste("`%s` is both in `free` and in `fixed`: a parameter is either",
                               "calibrated or held."), both[1]), call)
  }
  setdiff(all[!(all %in% terms$held) | all %in% free], names(fixed))
}
