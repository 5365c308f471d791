# The observations an estimator takes, checked and brought into one form: a
# numeric matrix with one column per independent series, all on one grid of
# step `delta`. Every refusal is a "quorrin_bad_argument" error (of the
# subclass "quorrin_bad_data" when the values themselves are at fault) that
# says where the fault is.

bad_data <- function(message, call) {
  stop(errorCondition(message, class = c("quorrin_bad_data", "quorrin_bad_argument"),
                      call = call))
}

# `x` is a numeric vector, a time series (then `delta` defaults to its
# deltat()), a matrix of series in columns, or paths of the simulators.
# `positive` demands positive values (CIR rates, prices); `what` names them
# in messages. The result holds the matrix, the step, the column names and
# the times of the rows (NULL unless `x` is a time series).
fit_data <- function(x, delta, name, call, positive = FALSE, what = "values",
                     min_obs = 4L) {
  is_series <- stats::is.ts(x)
  times <- if (is_series) as.numeric(stats::time(x))
  if (is.null(delta)) {
    if (!is_series) {
      bad_argument(sprintf(paste("`delta`, the step between observations, is needed: `%s` is",
                                 "not a time series that would give it."), name), call)
    }
    delta <- stats::deltat(x)
  }
  check_delta(delta, call)
  # An integer step would overflow in the likelihoods' integer arithmetic.
  delta <- as.double(delta)
  if (!(is.numeric(x) && (is.null(dim(x)) || is.matrix(x)) &&
        length(x) <= .Machine$integer.max)) {
    refuse(name, paste("a numeric vector, a time series or a numeric matrix with one series per",
                       "column, of at most 2147483647 values"), x, call)
  }
  values <- if (is.matrix(x)) x else matrix(x, ncol = 1)
  series_names <- colnames(values)
  values <- matrix(as.double(values), nrow(values), ncol(values))
  if (ncol(values) == 0 || nrow(values) < min_obs) {
    bad_data(sprintf("`%s` must hold at least %d observations per series, not %d.", name,
                     min_obs, nrow(values)), call)
  }
  where <- function(index) locate(index, values, series_names, times)
  bad <- which(!is.finite(values))
  if (length(bad) > 0) {
    bad_data(sprintf("`%s` must hold finite %s: %s at %s.", name, what,
                     format(values[bad[1]]), where(bad[1])), call)
  }
  if (positive) {
    bad <- which(values <= 0)
    if (length(bad) > 0) {
      bad_data(sprintf("`%s` must hold positive %s: %s at %s.", name, what,
                       format(values[bad[1]], digits = 15), where(bad[1])), call)
    }
  }
  for (j in seq_len(ncol(values))) {
    if (all(values[, j] == values[1, j])) {
      bad_data(sprintf(paste("`%s` must vary: %s is constant (%s), which leaves no",
                             "volatility to estimate."), name,
                       series_label(j, values, series_names), format(values[1, j])), call)
    }
  }
  list(values = values, delta = delta, names = series_names)
}

# "position 17 (time 1992.3)", or "row 17 of column 2 (\"DAX\")".
locate <- function(index, values, series_names, times) {
  row <- (index - 1) %% nrow(values) + 1
  column <- (index - 1) %/% nrow(values) + 1
  at_time <- if (!is.null(times)) sprintf(" (time %s)", format(times[row])) else ""
  if (ncol(values) == 1) return(sprintf("position %d%s", row, at_time))
  sprintf("row %d%s of %s", row, at_time, series_label(column, values, series_names))
}

series_label <- function(column, values, series_names) {
  if (ncol(values) == 1) return("the series")
  label <- sprintf("column %d", column)
  if (!is.null(series_names) && nzchar(series_names[column])) {
    label <- sprintf("%s (\"%s\")", label, series_names[column])
  }
  label
}

# The transitions of every series, pooled: `from` holds each value but the
# last of its series, `to` the value that follows it.
transitions <- function(values) {
  steps <- nrow(values) - 1
  list(from = as.vector(values[seq_len(steps), , drop = FALSE]),
       to = as.vector(values[seq_len(steps) + 1, , drop = FALSE]))
}

# Log returns of prices, pooled over the series.
log_returns <- function(values) as.vector(diff(log(values)))

# Log returns that differ only by the rounding of the logarithms they are
# differences of, as those of a price growing at a constant rate.
all_equal_returns <- function(returns, prices) {
  diff(range(returns)) <= 64 * .Machine$double.eps * max(abs(log(prices)))
}

# The short-rate likelihoods are scale-equivariant: the fit of x / c is that
# of x with the levels divided by c (and the volatility by c, or for CIR by
# sqrt(c)). Values far from 1 are fitted at a power-of-two scale c near
# their magnitude, where the squares and fourth powers of the arithmetic
# neither overflow nor underflow, and scaled back; values of magnitude
# within 2^-100 and 2^100 are fitted as they are (c = 1). `even` asks for an
# even power, whose square root is exact.
data_scale <- function(values, even = FALSE) {
  top <- max(abs(values))
  if (top >= 2^-100 && top <= 2^100) return(1)
  k <- round(log2(top))
  if (even) k <- 2 * round(k / 2)
  2^k
}

# The data with their values divided by `scale`.
scaled_data <- function(data, scale) {
  if (scale != 1) data$values <- data$values / scale
  data
}

# An estimate of scaled data carried back to the data's own scale: the
# coefficients multiplied by `factors`, the covariance by their outer
# product and the log-likelihood shifted by the log of the Jacobian. A
# covariance that the scale carries out of the range of doubles (an
# overflow to Inf, or an underflow to 0) is reported.
unscale_estimate <- function(coefficients, vcov, loglik, factors, observations, scale,
                             call) {
  scaled_vcov <- vcov
  vcov <- vcov * outer(factors, factors)
  if (!all(is.finite(vcov)) || any((vcov == 0) != (scaled_vcov == 0))) {
    warning(warningCondition(sprintf(paste("The variances of the estimates lie outside the",
                                           "range of double precision numbers at the scale of",
                                           "the data (%s): vcov() holds Inf, NaN or 0 where",
                                           "they are. Fit the data divided by a power of ten",
                                           "and scale the estimates back."),
                                     format(scale, digits = 3)),
                             class = "quorrin_fit_warning", call = call))
  }
  list(coefficients = coefficients * factors, vcov = vcov,
       loglik = loglik - observations * log(scale))
}
