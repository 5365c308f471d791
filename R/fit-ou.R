#' Fit an Ornstein-Uhlenbeck process by maximum likelihood
#'
#' Estimates the parameters `theta` of [sim_ou()], for
#' \eqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3\,dW_t}{dX = (theta[1] - theta[2] X) dt + theta[3] dW},
#' from observations on a grid of step `delta`, by maximising the exact
#' likelihood of the transitions: given `X(t)`, `X(t + delta)` is normal
#' with mean `b X(t) + a` and variance `v`, where `b = exp(-kappa delta)`,
#' `a = mean (1 - b)` and `v = sigma^2 (1 - b^2) / (2 kappa)`. The maximum
#' has a closed form: `a` and `b` are the least-squares coefficients of each
#' value on the one before, `v` the mean squared residual, and the
#' parameters follow from them. The likelihood is conditional on the first
#' value of each series.
#'
#' The covariance matrix is the inverse of the observed information of
#' `(a, b, v)` (closed form), carried to `theta` by the delta method.
#' Results are deterministic: the same data give the same fit, bit for bit.
#' Data of a magnitude beyond `2^100` or below `2^-100` are fitted at a
#' power-of-two scale and scaled back, which the likelihood allows exactly
#' (a warning of class `"quorrin_fit_warning"` when even then the variances
#' fall outside the range of double precision numbers).
#'
#' @param x The observations: a numeric vector; a time series ([ts()]),
#'   whose [deltat()] is then the default `delta`; a numeric matrix with one
#'   independent series per column, all on the same grid (they share the
#'   parameters); or paths returned by a simulator, whose scenarios are such
#'   columns. Finite values, at least 4 per series, and no constant series.
#' @param delta The step between observations, in the time unit of the
#'   parameters (1/12 for monthly data and yearly parameters).
#' @return A fitted model of class `"quorrin_fit"` (see [quorrin_fit] for
#'   its methods) whose coefficients are `kappa_mean` (`theta[1]`, the
#'   constant part of the drift), `kappa` (`theta[2]`) and `sigma`
#'   (`theta[3]`); its element `theta` is the unnamed vector for
#'   `sim_ou(theta = )`. An error of class `"quorrin_fit_failure"` when the
#'   series shows no mean reversion (a lag-one regression slope of 1 or
#'   more, or of 0 or less), where the maximum does not exist.
#' @seealso [fit_cir()] for a short rate that stays positive.
#' @examples
#' fit <- fit_ou(short_rate)
#' fit
#' summary(fit)
#' sim_ou(3, 1, 1/12, x0 = 0.03, theta = fit$theta)
#' @export
fit_ou <- function(x, delta = NULL) {
  call <- sys.call()
  data <- fit_data(x, delta, "x", call)
  scale <- data_scale(data$values)
  estimate <- ou_estimate(scaled_data(data, scale), call)
  if (scale != 1) {
    back <- unscale_estimate(estimate$theta, estimate$vcov, estimate$loglik, c(scale, 1, scale),
                             (nrow(data$values) - 1) * ncol(data$values), scale, call)
    estimate <- list(theta = back$coefficients, vcov = back$vcov, loglik = back$loglik)
  }
  new_fit("ou", estimate$theta, estimate$vcov, estimate$loglik, data, call,
          method = "closed form (least squares of each value on the one before)",
          theta = unname(estimate$theta))
}

# The closed-form maximum of the Ornstein-Uhlenbeck likelihood and its
# covariance matrix. Also the start of the CIR maximisation, which shares
# the conditional mean.
ou_regression <- function(data, call) {
  pairs <- transitions(data$values)
  from_mean <- mean(pairs$from)
  centred <- pairs$from - from_mean
  sxx <- sum(centred^2)
  if (sxx == 0) {
    fit_failure("Every transition starts from the same value; the slope is not identified.",
                call)
  }
  b <- sum(centred * pairs$to) / sxx
  a <- mean(pairs$to) - b * from_mean
  residuals <- pairs$to - a - b * pairs$from
  list(a = a, b = b, v = mean(residuals^2), from = pairs$from, to = pairs$to,
       n = length(residuals), sxx = sxx, from_mean = from_mean)
}

ou_estimate <- function(data, call) {
  r <- ou_regression(data, call)
  if (!(r$b > 0 && r$b < 1)) {
    fit_failure(sprintf(paste("The series shows no mean reversion: the slope of each value on",
                              "the one before is %s, and the maximum likelihood exists only for",
                              "a slope between 0 and 1."), format(r$b, digits = 6)), call)
  }
  delta <- data$delta
  a <- r$a
  b <- r$b
  v <- r$v
  kappa <- -log(b) / delta
  theta1 <- a * kappa / (1 - b)
  sigma <- sqrt(2 * kappa * v / (1 - b^2))
  # Observed information of (a, b, v) at the maximum: the regression block
  # X'X / v and n / (2 v^2), uncorrelated.
  n <- r$n
  cov_ab <- v / r$sxx * matrix(c(r$sxx / n + r$from_mean^2, -r$from_mean, -r$from_mean, 1), 2)
  cov_abv <- rbind(cbind(cov_ab, 0), c(0, 0, 2 * v^2 / n))
  dkappa_db <- -1 / (b * delta)
  jacobian <- rbind(
    c(kappa / (1 - b), a * (dkappa_db / (1 - b) + kappa / (1 - b)^2), 0),
    c(0, dkappa_db, 0),
    c(0, sigma / 2 * (dkappa_db / kappa + 2 * b / (1 - b^2)), sigma / (2 * v)))
  theta <- c(kappa_mean = theta1, kappa = kappa, sigma = sigma)
  loglik <- -n / 2 * (log(2 * pi * v) + 1)
  list(theta = theta, vcov = jacobian %*% cov_abv %*% t(jacobian), loglik = loglik)
}
