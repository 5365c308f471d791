# The class of every fitted model, "quorrin_fit", and its methods in the
# style of stats model fits.
#
# A fit is a list with the elements
#   model         the kind of fit ("jumps" for GBM with jumps), see fit_kind();
#   law           the jump law ("lognormal" or "double_exp") of a jumps fit;
#   coefficients  the estimates, named;
#   vcov          their covariance matrix, from the observed information;
#   loglik        the maximised log-likelihood;
#   nobs          the number of transitions (log returns) it is built on;
#   series        the number of series;
#   delta         the step of the observations;
#   last          the last observation of the first series, the default
#                 start of simulate();
#   theta         for short rates, the coefficients as sim_ou() and
#                 sim_cir() take them;
#   mu, sigma, jumps  for prices, as sim_gbm() takes them;
#   method        how the likelihood was maximised, for print();
#   optimisation  NULL for a closed form, else the optimiser's report;
#   truncation    for jumps, the number of jumps the density sums over and
#                 the bound on what it leaves out;
#   call          the call.

new_fit <- function(model, coefficients, vcov, loglik, data, call, method, ...) {
  dimnames(vcov) <- list(names(coefficients), names(coefficients))
  values <- data$values
  structure(list(model = model, coefficients = coefficients, vcov = vcov, loglik = loglik,
                 nobs = (nrow(values) - 1L) * ncol(values), series = ncol(values),
                 delta = data$delta, last = values[nrow(values), 1], method = method,
                 call = call, ...),
            class = "quorrin_fit")
}

# The fitted model's kind, on which the methods below dispatch: an empty
# object of class "quorrin_fit_<model>", whose methods live in the model's
# file (model-ou.R, model-cir.R, model-gbm.R). The fit itself keeps its
# class.
fit_kind <- function(object) structure(list(), class = paste0("quorrin_fit_", object$model))

# What each kind answers: its title; the heading of its coefficients in
# print(); its mean-level table (NULL where it has none); the name of the
# start argument of its simulator; and simulate() from it.
fit_title <- function(kind, object) UseMethod("fit_title")
coefficients_heading <- function(kind, object) UseMethod("coefficients_heading")
fit_mean_level <- function(kind, object) UseMethod("fit_mean_level")

#' @export
fit_mean_level.default <- function(kind, object) NULL

fit_start_name <- function(kind) UseMethod("fit_start_name")
# simulate() of a fit: `given` holds the further arguments of its simulator
# (its `...`), checked by fit_arguments().
simulate_fit <- function(kind, object, n, horizon, delta, start, given, call) {
  UseMethod("simulate_fit")
}

model_title <- function(object) fit_title(fit_kind(object), object)

#' Methods for fitted models
#'
#' A model fitted by [fit_ou()], [fit_cir()], [fit_gbm()] or [fit_jumps()]
#' is an object of class `"quorrin_fit"` and works with the generic
#' functions of `stats`: [coef()], [vcov()], [logLik()] (with its degrees
#' of freedom, so that [AIC()] and [BIC()] work), [nobs()], [confint()]
#' (Wald intervals from [vcov()]), [print()], [summary()] and [simulate()].
#'
#' `simulate()` draws scenarios from the fitted model with [sim_ou()],
#' [sim_cir()] or [sim_gbm()]; it follows [set.seed()] exactly as the
#' simulator does, so the same seed gives the same paths. A `seed` given to
#' `simulate()` is set before the simulation, and R's generator state is
#' restored afterwards, as in `stats`.
#'
#' @param object,x A fitted model.
#' @param nsim,n The number of scenarios; `n` is the name the simulators
#'   use, `nsim` the one of the `stats` generic.
#' @param seed `NULL`, or a whole number for [set.seed()].
#' @param horizon The horizon of the scenarios, a whole number of time
#'   units.
#' @param delta The step of the scenarios; by default the step of the data.
#' @param x0 Start value of a short rate; by default the last observation
#'   (of the first series, when several were fitted).
#' @param S0 Start value of a price, by default the last observation.
#' @param digits Significant digits to print.
#' @param ... For `simulate()`, further arguments of the simulator (such as
#'   `method`, `eps` or `chunk_size`); unused otherwise.
#' @return `coef()` the estimates (for short rates in the convention of the
#'   simulators' `theta`: constant part of the drift `kappa * mean`, speed
#'   `kappa`, volatility `sigma`); `vcov()` their covariance matrix;
#'   `logLik()` an object of class `"logLik"`; `summary()` an object of
#'   class `"summary.quorrin_fit"` holding the coefficient table
#'   `coefficients` and, for short rates, the table `mean_level` of the
#'   long-run mean, speed and volatility; `simulate()` the paths of the
#'   simulator.
#' @examples
#' fit <- fit_cir(short_rate)
#' coef(fit)
#' confint(fit)
#' AIC(fit, fit_ou(short_rate))
#' set.seed(1)
#' scenarios <- simulate(fit, n = 100, horizon = 5)
#' dim(scenarios)
#' @name quorrin_fit
NULL

#' @rdname quorrin_fit
#' @export
coef.quorrin_fit <- function(object, ...) object$coefficients

#' @rdname quorrin_fit
#' @export
vcov.quorrin_fit <- function(object, ...) object$vcov

#' @rdname quorrin_fit
#' @export
logLik.quorrin_fit <- function(object, ...) {
  structure(object$loglik, df = length(object$coefficients), nobs = object$nobs,
            class = "logLik")
}

#' @rdname quorrin_fit
#' @export
nobs.quorrin_fit <- function(object, ...) object$nobs

# The table of long-run mean, speed and volatility of a short-rate fit, with
# standard errors by the delta method.
mean_level_table <- function(object) {
  theta <- object$coefficients
  gradient <- rbind(mean = c(1 / theta[2], -theta[1] / theta[2]^2, 0),
                    kappa = c(0, 1, 0), sigma = c(0, 0, 1))
  estimate <- unname(c(theta[1] / theta[2], theta[2], theta[3]))
  se <- sqrt(diag(gradient %*% object$vcov %*% t(gradient)))
  table <- cbind(Estimate = estimate, `Std. Error` = se)
  rownames(table) <- c("mean", "kappa", "sigma")
  table
}

coefficient_table <- function(object) {
  estimate <- object$coefficients
  se <- sqrt(diag(object$vcov))
  z <- estimate / se
  cbind(Estimate = estimate, `Std. Error` = se, `z value` = z,
        `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)))
}

describe_data <- function(object) {
  sprintf("%d transitions of %d series, step %s", object$nobs, object$series,
          format(object$delta, digits = 6))
}

#' @rdname quorrin_fit
#' @export
print.quorrin_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_digits(digits, sys.call())
  cat(model_title(x), ", fitted by maximum likelihood\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  kind <- fit_kind(x)
  cat(coefficients_heading(kind, x))
  print(x$coefficients, digits = digits)
  level <- fit_mean_level(kind, x)
  if (!is.null(level)) {
    cat("\nMean-level form:\n")
    print(level[, "Estimate"], digits = digits)
  }
  cat("\n", describe_data(x), "; log-likelihood ", format(x$loglik, digits = digits + 3),
      " (df = ", length(x$coefficients), ")\n", sep = "")
  invisible(x)
}

#' @rdname quorrin_fit
#' @export
summary.quorrin_fit <- function(object, ...) {
  structure(list(fit = object, coefficients = coefficient_table(object),
                 mean_level = fit_mean_level(fit_kind(object), object),
                 loglik = logLik(object)),
            class = "summary.quorrin_fit")
}

#' @rdname quorrin_fit
#' @export
print.summary.quorrin_fit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_digits(digits, sys.call())
  fit <- x$fit
  cat(model_title(fit), ", fitted by maximum likelihood\n", sep = "")
  cat("Call: ", paste(deparse(fit$call), collapse = "\n"), "\n\n", sep = "")
  cat("Coefficients:\n")
  stats::printCoefmat(x$coefficients, digits = digits, signif.legend = FALSE)
  if (!is.null(x$mean_level)) {
    cat("\nMean-level form (mean = kappa_mean / kappa):\n")
    print(x$mean_level, digits = digits)
  }
  if (!is.null(fit$jumps)) {
    cat("\n")
    print(fit$jumps)
  }
  cat("\n", describe_data(fit), "\n", sep = "")
  cat("Estimation: ", fit$method, "\n", sep = "")
  if (!is.null(fit$truncation)) {
    cat(sprintf("Density summed over up to %d jumps per step; the terms left out add at most %s to it\n",
                fit$truncation$max_jumps, format(fit$truncation$bound, digits = 2)))
  }
  ll <- x$loglik
  cat("Log-likelihood: ", format(c(ll), digits = digits + 3), " (df = ", attr(ll, "df"),
      "),  AIC: ", format(stats::AIC(ll), digits = digits + 3),
      ",  BIC: ", format(stats::BIC(ll), digits = digits + 3), "\n", sep = "")
  invisible(x)
}

#' @rdname quorrin_fit
#' @importFrom stats coef vcov logLik nobs simulate
#' @export
simulate.quorrin_fit <- function(object, nsim = 1, seed = NULL, n = nsim, horizon,
                                 delta = object$delta, x0 = NULL, S0 = NULL, ...) {
  call <- sys.call()
  kind <- fit_kind(object)
  rates <- fit_start_name(kind) == "x0"
  if (rates && !is.null(S0)) {
    bad_argument("`S0` is the start of a price; a short-rate fit starts from `x0`.", call)
  }
  if (!rates && !is.null(x0)) {
    bad_argument("`x0` is the start of a short rate; a price fit starts from `S0`.", call)
  }
  if (missing(horizon)) {
    bad_argument("`horizon`, the whole number of time units to simulate, is needed.", call)
  }
  if (!is.null(seed) && !is_whole(seed, -.Machine$integer.max)) {
    refuse("seed", "NULL or a whole number for set.seed()", seed, call)
  }
  if (!is.null(seed)) {
    if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
    saved <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    set.seed(seed)
    on.exit(assign(".Random.seed", saved, envir = globalenv()))
  }
  start <- if (rates) x0 else S0
  paths <- simulate_fit(kind, object, n, horizon, delta,
                        if (is.null(start)) object$last else start, list(...), call)
  if (!is.null(seed)) attr(paths, "seed") <- seed
  paths
}
