#' Fit geometric Brownian motion by maximum likelihood
#'
#' Estimates the drift `mu` and volatility `sigma` of [sim_gbm()] without
#' jumps from prices observed on a grid of step `delta`. The log returns
#' `log(S(t + delta) / S(t))` are independent and normal with mean
#' `(mu - sigma^2 / 2) delta` and variance `sigma^2 delta`, so the maximum
#' has a closed form: with `m` the mean and `v` the mean squared deviation
#' (divided by the number of returns) of the log returns,
#' `sigma = sqrt(v / delta)` and `mu = m / delta + sigma^2 / 2`. The
#' covariance matrix is the inverse of the observed information of `(m, v)`
#' (`v / N` and `2 v^2 / N`, uncorrelated, for `N` returns), carried to
#' `(mu, sigma)` by the delta method. Results are deterministic.
#'
#' @param S The prices: a numeric vector, a time series ([ts()]) whose
#'   [deltat()] is then the default `delta`, a matrix with one independent
#'   series per column on the same grid, or paths of [sim_gbm()]. Positive
#'   finite values, at least 4 per series, and no constant series.
#' @inheritParams fit_ou
#' @return A fitted model of class `"quorrin_fit"` (see [quorrin_fit]) with
#'   the coefficients `mu` and `sigma`, also held as its elements `mu` and
#'   `sigma` for [sim_gbm()].
#' @seealso [fit_jumps()] for jumps.
#' @examples
#' # The DAX, 1991-1998: daily closes, 260 trading days a year
#' dax <- fit_gbm(EuStockMarkets[, "DAX"])
#' summary(dax)
#' confint(dax)
#' @export
fit_gbm <- function(S, delta = NULL) {
  call <- sys.call()
  data <- fit_data(S, delta, "S", call, positive = TRUE, what = "prices")
  estimate <- gbm_estimate(data)
  if (all_equal_returns(estimate$returns, data$values)) {
    bad_data(paste("`S` must vary in growth: its log returns are all equal (up to rounding),",
                   "which leaves no volatility."), call)
  }
  new_fit("gbm", estimate$coefficients, estimate$vcov, estimate$loglik, data, call,
          method = "closed form (mean and variance of the log returns)",
          mu = estimate$coefficients[["mu"]], sigma = estimate$coefficients[["sigma"]],
          jumps = NULL)
}

gbm_estimate <- function(data) {
  returns <- log_returns(data$values)
  delta <- data$delta
  n <- length(returns)
  m <- mean(returns)
  v <- mean((returns - m)^2)
  sigma <- sqrt(v / delta)
  mu <- m / delta + sigma^2 / 2
  jacobian <- rbind(c(1 / delta, 1 / (2 * delta)), c(0, 1 / (2 * sigma * delta)))
  covariance <- jacobian %*% diag(c(v / n, 2 * v^2 / n)) %*% t(jacobian)
  list(coefficients = c(mu = mu, sigma = sigma), vcov = covariance,
       loglik = -n / 2 * (log(2 * pi * v) + 1), returns = returns, m = m, v = v)
}
