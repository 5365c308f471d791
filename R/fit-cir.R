#' Fit a Cox-Ingersoll-Ross process by maximum likelihood
#'
#' Estimates the parameters `theta` of [sim_cir()], for
#' \eqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3 \sqrt{X_t}\,dW_t}{dX = (theta[1] - theta[2] X) dt + theta[3] sqrt(X) dW},
#' from positive observations on a grid of step `delta`, by maximising the
#' exact likelihood of the transitions (conditional on the first value of
#' each series): given `X(t)`, `X(t + delta) / c` is noncentral chi-square
#' with `4 theta[1] / theta[3]^2` degrees of freedom and noncentrality
#' `X(t) exp(-theta[2] delta) / c`, where
#' `c = theta[3]^2 (1 - exp(-theta[2] delta)) / (4 theta[2])`.
#'
#' The density is evaluated in logs through the Bessel form with the
#' exponentially scaled Bessel function (asymptotic expansions where
#' [besselI()] loses accuracy), which stays accurate for a large
#' noncentrality and far in the tails, where `dchisq(ncp = )` switches to an
#' approximation. The likelihood is maximised by [nlminb()] over the
#' logarithms of the three parameters, so every trial point is a valid
#' model with a positive speed of mean reversion, from the least-squares
#' start: the conditional mean of the CIR process is that of the
#' Ornstein-Uhlenbeck process, so the lag-one regression gives `kappa` and
#' the mean, and the residual variance, matched to the CIR conditional
#' variance, gives `sigma`. The covariance matrix is the inverse of the
#' observed information (numerical Hessian). The same data always give the
#' same fit. Data of a magnitude beyond `2^100` or below `2^-100` are fitted
#' at a power-of-two scale and scaled back, as for [fit_ou()].
#'
#' @inheritParams fit_ou
#' @param x The observed rates, in any form [fit_ou()] takes, all positive.
#' @return A fitted model of class `"quorrin_fit"` (see [quorrin_fit]) with
#'   the coefficients `kappa_mean`, `kappa` and `sigma` (`theta` of
#'   [sim_cir()], also held unnamed as its element `theta`). An error of
#'   class `"quorrin_fit_failure"` when the maximisation does not converge
#'   or the series shows no mean reversion (the likelihood rising as `kappa`
#'   falls toward 0).
#' @seealso [short_rate] for the data of the example.
#' @examples
#' fit <- fit_cir(short_rate)
#' summary(fit)
#' # the simulated series was made with theta = c(0.6 * 0.04, 0.6, 0.08)
#' confint(fit)
#' @export
fit_cir <- function(x, delta = NULL) {
  call <- sys.call()
  data <- fit_data(x, delta, "x", call, positive = TRUE, what = "rates")
  scale <- data_scale(data$values, even = TRUE)
  pairs <- transitions(data$values / scale)
  delta <- data$delta
  loglik <- function(par) sum(cir_log_density(pairs$to, pairs$from, exp(par), delta))
  start <- log(cir_start(scaled_data(data, scale), call))
  natural <- function(par) c(kappa_mean = exp(par[1]), kappa = exp(par[2]), sigma = exp(par[3]))
  result <- maximise_loglik(loglik, start, natural, function(par) diag(exp(par)), call)
  # Without mean reversion the likelihood keeps rising as kappa falls to 0,
  # and the optimiser stops wherever its tolerance does.
  span <- (nrow(data$values) - 1) * delta
  if (result$estimate[["kappa"]] * span < 1e-6) {
    fit_failure(sprintf(paste("The series shows no mean reversion: the likelihood rises as",
                              "kappa falls toward 0 (it stopped at %s)."),
                        format(result$estimate[["kappa"]], digits = 3)), call)
  }
  if (scale != 1) {
    back <- unscale_estimate(result$estimate, result$vcov, result$loglik,
                             c(scale, 1, sqrt(scale)), length(pairs$to), scale, call)
    result[c("estimate", "vcov", "loglik")] <- back
  }
  new_fit("cir", result$estimate, result$vcov, result$loglik, data, call,
          method = sprintf("nlminb() on log parameters, %d iterations (%s)",
                           result$optimisation$iterations, result$optimisation$message),
          theta = unname(result$estimate), optimisation = result$optimisation)
}

# Least-squares start: the lag-one regression gives b = exp(-kappa delta)
# and the mean; sigma^2 matches the mean squared residual to the average
# conditional variance sigma^2 (x (b - b^2) / kappa + mean (1 - b)^2 / (2 kappa)).
# A slope outside (0, 1) is pulled inside, and a non-positive mean is
# replaced by the sample mean, so the start is always a valid model.
cir_start <- function(data, call) {
  r <- ou_regression(data, call)
  b <- min(max(r$b, 0.01), 0.999)
  kappa <- -log(b) / data$delta
  level <- r$a / (1 - b)
  if (!(r$b > 0 && r$b < 1 && level > 0)) level <- mean(r$from)
  residuals <- r$to - level * (1 - b) - b * r$from
  unit_variance <- mean(r$from * (b - b^2) / kappa + level * (1 - b)^2 / (2 * kappa))
  sigma <- sqrt(mean(residuals^2) / unit_variance)
  c(kappa * level, kappa, sigma)
}
