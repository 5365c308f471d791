# The moment rows of validate(): each factor's mean and variance across the
# scenarios against their closed forms at every time point, where its model
# gives them.

# list(mean, variance, note, suffix) at `times` for a model with its grid's
# step, or NULL: the moments of the set output paste0(name, suffix) (suffix
# "" by default), or a list of such lists for several outputs.
factor_moments <- function(model, times) UseMethod("factor_moments")

#' @export
factor_moments.default <- function(model, times) NULL

# The closed-form moments of every output that has them, by output name:
# each factor's, and the short rates it carries (under the measure's
# drift, simulated_model()).
closed_moments <- function(context) {
  factors <- context$model$factors
  names <- names(factors)
  for (name in names(factors)) {
    names <- c(names, names(carried_rates(factors[[name]], name, context$model)))
  }
  out <- list()
  for (name in names) {
    closed <- factor_moments(simulated_model(context, name), context$times)
    if (is.null(closed)) next
    if (!is.null(closed$mean)) closed <- list(closed)
    for (one in closed) {
      output <- paste0(name, if (is.null(one$suffix)) "" else one$suffix)
      if (!is.null(context$set[[output]])) out[[output]] <- one
    }
  }
  out
}

moment_statistics <- function(moments) {
  lapply(stats::setNames(names(moments), paste0("moments:", names(moments))), function(output) {
    list(fourth = TRUE, values = function(block) block$set[[output]])
  })
}

moment_rows <- function(context, moments, results, level) {
  parts <- list()
  for (output in names(moments)) {
    closed <- moments[[output]]
    estimates <- unit_estimates(results[[paste0("moments:", output)]], context)
    null <- null_moment_errors(closed, estimates, context)
    mean_detail <- data.frame(time = context$times, estimate = estimates$mean,
                              expected = closed$mean, std_error = null$mean)
    variance_detail <- data.frame(time = context$times, estimate = estimates$variance,
                                  expected = closed$variance, std_error = null$variance)
    variance_detail$z <- variance_z(variance_detail, null$relative)
    parts <- c(parts, list(summarised_check("mean", output, mean_detail, level, closed$note),
                           summarised_check("variance", output, variance_detail, level,
                                            closed$note)))
  }
  parts
}

# The standard errors of the moment rows under the closed form they test.
# A variance's own sample standard error shrinks with the sample variance
# (its fourth moment does), so a set whose variance came out low was
# tested against a band narrowed by the same chance: eight times the level
# at 100 scenarios, 27 times at 30. Where the scenarios are independent
# (no antithetic pairs) the closed-form variance gives the mean's error,
# sqrt(v / n), and, where the model gives its kurtosis k, the variance's
# relative error sqrt((k - 1) / n + 2 / (n (n - 1))), that of the sample
# variance of n values of that law. Otherwise (pairs, or no kurtosis) the
# errors are the units' own.
null_moment_errors <- function(closed, estimates, context) {
  # A weighted set's mean has the variance v sum(w^2): n is then the
  # effective number of scenarios, 1 / sum(w^2).
  n <- if (is.null(context$effective)) context$n else context$effective
  relative <- estimates$variance_error / estimates$variance
  out <- list(mean = estimates$std_error, variance = estimates$variance_error,
              relative = relative)
  if (context$units < n) return(out)
  out$mean <- sqrt(pmax(closed$variance, 0) / n)
  k <- closed$kurtosis
  if (!is.null(k)) {
    known <- is.finite(k) & closed$variance > 0
    out$relative[known] <- sqrt((k[known] - 1) / n + 2 / (n * (n - 1)))
    out$variance[known] <- closed$variance[known] * out$relative[known]
  }
  out
}

# A variance row's z-score: the ratio of the estimate to the closed form on
# the cube-root scale (Wilson and Hilferty), where a sample variance's law is
# close to normal even for few scenarios, with the ratio's relative standard
# error r: (ratio^(1/3) - (1 - r^2 / 9)) / (r / 3). A closed form of 0 keeps
# summarised_check()'s exact comparison.
variance_z <- function(detail, relative) {
  ratio <- detail$estimate / detail$expected
  z <- (ratio^(1 / 3) - (1 - relative^2 / 9)) / (relative / 3)
  z[!(detail$expected > 0)] <- NA
  z
}
