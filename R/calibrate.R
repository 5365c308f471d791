#' Calibrate a model to market quotes
#'
#' Finds the parameters of a declared model whose closed-form prices
#' ([model_price()]) come nearest the quotes, by default in the quotes' own
#' volatilities, and returns the model with them, with the fit and its
#' standard errors ([coef()], [vcov()], [confint()], [fitted()] and
#' [residuals()]: see [calibration-estimates]).
#'
#' The parameters calibrated by default are those the quotes can tell; the
#' others listed are held at the model's values unless `free` names them,
#' and any of them can be held with `fixed`:
#' \describe{
#'   \item{[ou_model()], [cir_model()]}{the speed `kappa = theta[2]` and the
#'     volatility `sigma = theta[3]`, to swaption or cap quotes; held: the
#'     mean `level = theta[1] / theta[2]` and `x0`. A Gaussian rate fitted
#'     to a curve (Vasicek++, Hull-White) prices the quotes alike whatever
#'     they are, the shift absorbing them; a CIR++ rate does not, its
#'     volatility `sigma sqrt(x)` reading them, so that `free = c("level",
#'     "x0")` calibrates them too.}
#'   \item{[g2_model()]}{`a`, `sigma`, `b`, `eta` and `rho`, to swaption
#'     or cap quotes; held: `x0` and `y0` (the shift absorbs them). The model
#'     is unchanged by swapping `(a, sigma)` with `(b, eta)`, so a fit may
#'     return either labelling.}
#'   \item{[heston_model()]}{`v0`, `kappa`, `theta`, `xi` and `rho`, with
#'     jumps (Bates) also the jump law's parameters, to option quotes, `S0`
#'     and `dividend` being the quotes'.}
#'   \item{[gbm_model()]}{`sigma` and the jump law's parameters (`lambda`,
#'     `mu_jump`, `sigma_jump`; or `lambda`, `eta_up`, `eta_down`, `p_up`),
#'     to option quotes, `S0` and `dividend` being the quotes'.}
#' }
#'
#' The objective is the weighted sum of squared errors `sum(w * e^2)`, the
#' errors `e` of the model less the market in the units `objective` names:
#' \describe{
#'   \item{`"vol"` (the default)}{the quotes' own volatility: the implied
#'     volatility of the model price in the quote's law (normal
#'     volatilities of swaptions and caps in rate units, 1e-4 for a basis
#'     point; Black volatilities; Black-Scholes volatilities of options,
#'     0.01 for a vol point) less the quote's. A model price that no
#'     volatility gives (beyond the no-arbitrage bounds) counts its price
#'     error over the quote's vega, the first-order volatility error.}
#'   \item{`"price"`}{the price less the market's.}
#'   \item{`"relative_price"`}{the price over the market's, less 1, the
#'     objective of earlier versions, which lets the cheapest
#'     out-of-the-money quotes dominate.}
#' }
#' The weights `w` are those given (1 by default, or the quotes' vegas over
#' their mean for `"vega"`), divided, where `spread` is given, by the square
#' of the bid-ask spread in the objective's units (the spread in
#' volatility for `"vol"`, times the quote's vega for `"price"`, over the
#' market price as well for `"relative_price"`), so that each error counts
#' in spreads.
#'
#' A list of quote sets calibrates jointly (G2++ to swaptions and caps, for
#' instance): the errors of all the quotes, sets one after another, in one
#' objective; `weights` and `spread` are then lists of one entry per set,
#' and a weight of length 1 weighs its whole set. Errors in different laws
#' have different scales (a basis point of normal volatility is 1e-4, a
#' point of Black volatility 0.01): the weights, or the spreads, put them
#' on one scale.
#'
#' The objective is minimised by [stats::nlminb()] over the free
#' parameters mapped to the whole real line (logarithms of positive
#' parameters, `log(eta_up - 1)`, `log1p(mu_jump)`, the logit of `p_up`,
#' `atanh()` of a correlation; a level or start of a Gaussian rate as it
#' is), so that every trial stays a valid model, with the Gauss-Newton
#' gradient and Hessian of the objective from a forward-difference
#' Jacobian of the errors (so a trust-region Levenberg-Marquardt method,
#' which reaches the digits of a fit that is exact). A fit is a local
#' minimum: a start far from the quotes' parameters may end in another
#' (for Merton's jumps, rare large jumps in place of frequent small ones),
#' which the misfit warning below then reports.
#'
#' Fewer quotes of positive weight than free parameters are refused (an
#' error of class `"quorrin_too_few_quotes"`): they leave a family of exact
#' fits. A trial point whose prices fail numerically (an error of class
#' `"quorrin_numerical_failure"`, such as a Fourier integral that does not
#' reach its tolerance) or are not finite counts as no fit; any other error,
#' an interrupt or a time limit ([setTimeLimit()]) ends the calibration.
#'
#' When the best fit still misses a quote of positive weight by more than
#' its limit, no parameters fit the quotes: the best fit is returned with a
#' warning of class `"quorrin_calibration_misfit"`, which names the quote
#' and says when a parameter ran off to the edge of its range and how the
#' minimiser ended, in words. The limit is a volatility error (that of the
#' implied volatility, or the first-order one where the model price has
#' none): `vol_tolerance` where given; else half the quote's bid-ask
#' `spread` where given (a fit outside the bid-ask); else 5 basis points of
#' a normal volatility and 2 points (0.02) of a Black or Black-Scholes one,
#' several times the scatter of quotes a desk calls well fitted (quotes
#' with 1 basis point of noise are fitted without a warning).
#'
#' A fit the quotes do not pin down, a parameter at the edge of its range or
#' a direction of the free parameters along which the weighted errors
#' do not move (a singular value of their Jacobian at most 1e-6 of the
#' largest), is returned with a warning of class `"quorrin_degenerate_fit"`
#' naming the parameters involved.
#'
#' @param model A declared model: [ou_model()] or [cir_model()] (with or
#'   without a curve) or [g2_model()] for swaption and cap quotes,
#'   [gbm_model()] or [heston_model()] for option quotes. Its parameters are
#'   the start of the search.
#' @param quotes Quotes made by [swaption_quotes()], [cap_quotes()] or
#'   [option_quotes()], or a list of them (named or not) calibrated jointly.
#' @param weights `NULL` (every quote weighs 1), `"vega"` (each quote's
#'   vega over the set's mean vega), or non-negative finite weights, one per
#'   quote or one for all, not all 0. For a list of quote sets, `NULL` or a
#'   list of one such entry per set.
#' @param fixed `NULL` or a named numeric vector of parameters held at the
#'   given values (names among those listed above, e.g. `c(kappa = 0.1)`).
#' @param start `NULL` or a named numeric vector of start values that
#'   replace the model's own (of a held parameter, the value it is held at).
#' @param tolerance Deprecated: `NULL`, or the largest relative price error
#'   of a fit that fits, a positive number, which keeps this meaning and
#'   warns (class `"quorrin_deprecated"`); give `vol_tolerance` or `spread`.
#' @param objective The errors minimised: `"vol"`, `"price"` or
#'   `"relative_price"` (see above).
#' @param spread `NULL` or the quotes' bid-ask spreads in their own
#'   volatility units (rate units for normal volatilities, 2e-4 for 2 basis
#'   points; 0.01 for a point of Black or Black-Scholes volatility), positive
#'   and finite, one per quote or one for all; for a list of quote sets,
#'   `NULL` or a list of one such entry per set. They weigh the errors and
#'   bound the misfit (see above).
#' @param free `NULL` or names of parameters held by default to calibrate
#'   as well (`"level"`, `"x0"` of a short rate; `"x0"`, `"y0"` of G2++).
#' @param vol_tolerance `NULL` or the largest volatility error of a fit
#'   that fits, in the quotes' volatility units: a positive number, or one
#'   per quote set.
#' @return An object of class `"quorrin_calibration"`: a list holding the
#'   calibrated `model`, the `parameters` (those calibrated and those
#'   fixed; a parameter held by default only when freed, fixed or given a
#'   start value), the
#'   `start` values, the names of the `fixed` ones and of the `free` ones,
#'   the `quotes` as given, the number of quote `sets` and the `set` of each
#'   quote, the `market` and `fitted` prices, their relative `errors`, the
#'   quotes' volatilities (`market_vol`, in the quotes' law), those of the
#'   fitted prices (`fitted_vol`, `NA` where a price has none) and the
#'   volatility errors, model less market (`vol_errors`, in volatility
#'   units, first-order where a price has none; shown in basis points), the
#'   `weights` (after the spreads), the `objective_kind` and the
#'   `residuals` in its units (market less model), the `objective` at the
#'   fit, the free parameters' `covariance` (see [vcov()]), the minimiser's
#'   `convergence` message and `evaluations`, `feller` (for [cir_model()]
#'   and [heston_model()]: `2 kappa theta`, the squared volatility and
#'   whether Feller's condition holds; reported, not imposed; `NULL`
#'   otherwise), and the `elapsed` seconds. `print()` shows the parameters
#'   with their standard errors and the fit, `summary()` adds every quote,
#'   `plot()` draws the market's and the model's volatilities: smiles by
#'   expiry for options, by expiry across tenors for swaptions, across
#'   maturities for caps (a panel per set).
#' @seealso [calibration-estimates], [model_price()], [swaption_quotes()].
#' @examples
#' today <- zero_curve(c(1, 2, 5, 10, 20), yields = c(0.02, 0.022, 0.025, 0.027, 0.028))
#' truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = today)
#' template <- swaption_quotes(1:3, c(2, 5), vol = matrix(0.01, 3, 2), curve = today)
#' quotes <- swaption_quotes(1:3, c(2, 5), price = matrix(model_price(truth, template), 3, 2),
#'                           curve = today)
#' fit <- calibrate(ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = today), quotes)
#' fit
#' fit$model$parameters$theta
#' # caps with it, each error counted in bid-ask spreads (1 bp for the
#' # swaptions, half a vol point for the Black cap vols)
#' caps <- cap_quotes(c(2, 5, 10), type = "lognormal", curve = today,
#'                    price = model_price(truth, cap_quotes(c(2, 5, 10), vol = 0.3,
#'                                                          type = "lognormal", curve = today)))
#' joint <- calibrate(ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = today),
#'                    list(swaptions = quotes, caps = caps), spread = list(1e-4, 0.005))
#' coef(joint)
#' @export
calibrate <- function(model, quotes, weights = NULL, fixed = NULL, start = NULL,
                      tolerance = NULL, objective = c("vol", "price", "relative_price"),
                      spread = NULL, free = NULL, vol_tolerance = NULL) {
  call <- sys.call()
  began <- proc.time()[["elapsed"]]
  objective <- check_choice(objective, "objective", c("vol", "price", "relative_price"), call)
  sets <- quote_sets(quotes, call)
  weights <- per_set(weights, sets, "weights", call)
  spread <- per_set(spread, sets, "spread", call)
  sets <- lapply(seq_along(sets), function(k) {
    prepared_set(sets[[k]], weights[[k]], spread[[k]], objective, call)
  })
  weights <- unlist(lapply(sets, `[[`, "weights"))
  if (!any(weights > 0)) refuse("weights", "weights not all 0", weights, call)
  limits <- misfit_limits(sets, tolerance, vol_tolerance, call)
  terms <- calibration_terms(model)
  values <- terms$values
  values <- named_values(start, values, "start", call)
  values <- named_values(fixed, values, "fixed", call)
  free <- free_parameters(terms, fixed, free, call)
  for (name in union(free, c(names(fixed), names(start)))) {
    kind <- terms$kinds[[name]]
    check_number(values[[name]], name, range_words(kind), function(v) in_range(v, kind), call)
  }
  if (length(free) == 0) {
    bad_argument("`fixed` holds every parameter: none is left to calibrate.", call)
  }
  check_quote_count(free, sum(weights > 0), call)
  # the start model's check: it prices the quotes
  for (set in sets) model_price(model, set$quotes)
  evaluations <- 0
  at <- function(z) {
    v <- values
    v[free] <- from_line(z, terms$kinds[free])
    v
  }
  errors_at <- function(v) {
    fitted_model <- terms$rebuild(v)
    unlist(lapply(sets, function(set) {
      set_errors(set, model_price(fitted_model, set$priced), objective)
    }))
  }
  errors_of <- function(z) {
    evaluations <<- evaluations + 1
    tryCatch(errors_at(at(z)), quorrin_numerical_failure = function(err) {
      rep(NA_real_, length(weights))
    })
  }
  objective_at <- function(z) {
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
  best <- stats::nlminb(z0, objective_at, gradient, hessian,
                        control = list(rel.tol = 1e-12, sing.tol = 1e-20, abs.tol = 1e-26,
                                       x.tol = 1e-12, eval.max = 1000, iter.max = 500))
  fitted_values <- at(best$par)
  fitted_model <- terms$rebuild(fitted_values)
  fitted <- lapply(sets, function(set) model_price(fitted_model, set$quotes))
  fitted_vol <- unlist(Map(function(set, p) requoted_vols(set$terms, p), sets, fitted))
  set_of <- rep(seq_along(sets), lengths(fitted))
  misses <- unlist(Map(vol_misses, sets, fitted, split(fitted_vol, set_of)))
  residuals <- -unlist(Map(function(set, p) set_errors(set, p, objective), sets, fitted))
  fitted <- unlist(fitted)
  market <- unlist(lapply(sets, `[[`, "market"))
  market_vol <- unlist(lapply(sets, `[[`, "market_vol"))
  at_fit <- slopes(best$par)
  shown <- names(values)[!(names(values) %in% terms$held) |
                           names(values) %in% c(free, names(fixed), names(start))]
  result <- structure(list(
    model = fitted_model, parameters = fitted_values[shown], start = values[shown],
    fixed = setdiff(shown, free), free = free,
    quotes = quotes, sets = length(sets), set = set_of,
    market = market, fitted = fitted, errors = fitted / market - 1,
    market_vol = market_vol, fitted_vol = fitted_vol, vol_errors = misses,
    weights = weights, objective_kind = objective, residuals = residuals,
    objective = sum(weights * residuals^2), convergence = best$message,
    covariance = fit_covariance(at_fit$jacobian, residuals, weights, fitted_values[free],
                                terms$kinds[free]),
    evaluations = evaluations, feller = feller_condition(fitted_model),
    elapsed = proc.time()[["elapsed"]] - began),
    class = "quorrin_calibration")
  edge <- abs(best$par) > 25 & vapply(terms$kinds[free], `!=`, TRUE, "real")
  warn_degenerate_fit(free, edge, at_fit$jacobian * sqrt(weights), call)
  warn_misfit(result, limits, any(edge), best, call)
  result
}

# What a misfit is: with `tolerance` (deprecated) a relative price error
# beyond it; otherwise a volatility error beyond `vol_tolerance` (one, or
# one per set), else half the bid-ask spread where one is given, else the
# quotes' default_vol_tolerance().
misfit_limits <- function(sets, tolerance, vol_tolerance, call) {
  if (!is.null(tolerance)) {
    check_positive(tolerance, "tolerance", call)
    if (!is.null(vol_tolerance)) {
      bad_argument("Give `vol_tolerance` alone: `tolerance` is deprecated.", call)
    }
    warning(warningCondition(paste(
      "`tolerance` (a relative price error) is deprecated and will be removed: give",
      "`vol_tolerance`, the largest volatility error of a fit that fits, or `spread`."),
      class = "quorrin_deprecated", call = call))
    return(list(relative = tolerance))
  }
  if (!is.null(vol_tolerance) &&
      (!is.numeric(vol_tolerance) || !(length(vol_tolerance) %in% c(1, length(sets))) ||
         !all(is.finite(vol_tolerance) & vol_tolerance > 0))) {
    refuse("vol_tolerance", sprintf(paste("NULL or positive finite volatilities (one, or one",
                                          "per quote set: %d)"), length(sets)),
           vol_tolerance, call)
  }
  vol_tolerance <- if (!is.null(vol_tolerance)) rep_len(as.double(vol_tolerance), length(sets))
  limit <- unlist(lapply(seq_along(sets), function(k) {
    set <- sets[[k]]
    if (!is.null(vol_tolerance)) {
      rep(vol_tolerance[k], length(set$market))
    } else if (!is.null(set$spread)) {
      set$spread / 2
    } else {
      default_vol_tolerance(set$quotes)
    }
  }))
  law <- unlist(lapply(sets, `[[`, "law"))
  list(vol = limit, law = law, spread = is.null(vol_tolerance) &&
         any(vapply(sets, function(set) !is.null(set$spread), TRUE)))
}

# The warning of a fit that misses a quote beyond its limit, with the
# minimiser's ending in words.
warn_misfit <- function(fit, limits, edge, best, call) {
  used <- fit$weights > 0
  if (!is.null(limits$relative)) {
    worst <- max(abs(fit$errors[used]))
    if (worst <= limits$relative) return(invisible())
    miss <- sprintf("%s (relative price error; `tolerance` = %s)", format(worst, digits = 3),
                    format(limits$relative))
  } else {
    ratio <- abs(fit$vol_errors) / limits$vol
    ratio[!used] <- 0
    if (max(ratio) <= 1) return(invisible())
    i <- which.max(ratio)
    in_units <- function(v) {
      if (limits$law[i] == "normal") {
        sprintf("%s bp of normal volatility", format(1e4 * v, digits = 3))
      } else {
        sprintf("%s volatility points", format(100 * v, digits = 3))
      }
    }
    miss <- sprintf("%s (quote %d%s; %s %s)", in_units(abs(fit$vol_errors[i])),
                    sum(fit$set[seq_len(i)] == fit$set[i]),
                    if (fit$sets > 1) sprintf(" of set %d", fit$set[i]) else "",
                    if (limits$spread) "half its bid-ask spread is" else "the tolerance is",
                    in_units(limits$vol[i]))
  }
  warning(warningCondition(sprintf(paste(
    "No parameters fit the quotes: the best fit misses a quote by %s%s; %s. The best fit is",
    "returned; check the quotes, or calibrate a model that can fit them."),
    miss, if (edge) ", with a parameter at the edge of its range" else "",
    minimiser_outcome(best$message)),
    class = "quorrin_calibration_misfit", call = call))
}
# A fit the quotes do not pin down: a parameter at the edge of its range (on
# the unbounded line of to_line(), beyond 25), or a direction of the free
# parameters along which the weighted price errors do not move (a singular
# value of their Jacobian at most 1e-6 of the largest: the pricing's own
# root-finding leaves slopes of about 1e-7 of the largest along a direction
# the quotes cannot see), named by the parameters that make up most of it.
# The fit is returned as found.
warn_degenerate_fit <- function(free, edge, jacobian, call) {
  reasons <- character(0)
  if (any(edge)) {
    reasons <- sprintf("%s at the edge of its range", paste(free[edge], collapse = ", "))
  }
  if (all(is.finite(jacobian))) {
    decomposition <- svd(jacobian, nu = 0)
    d <- decomposition$d
    flat <- length(d) < length(free) || d[length(d)] <= 1e-6 * max(d, 0)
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

