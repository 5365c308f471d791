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
# each factor's, and an exchange rate's foreign rate (under the measure's
# drift, simulated_model()).
closed_moments <- function(context) {
  factors <- context$model$factors
  names <- names(factors)
  for (name in names(factors)) {
    if (factor_role(factors[[name]]) == "fx") names <- c(names, paste0(name, ".foreign"))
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
    mean_detail <- data.frame(time = context$times, estimate = estimates$mean,
                              expected = closed$mean, std_error = estimates$std_error)
    variance_detail <- data.frame(time = context$times, estimate = estimates$variance,
                                  expected = closed$variance,
                                  std_error = estimates$variance_error)
    parts <- c(parts, list(summarised_check("mean", output, mean_detail, level, closed$note),
                           summarised_check("variance", output, variance_detail, level,
                                            closed$note)))
  }
  parts
}
