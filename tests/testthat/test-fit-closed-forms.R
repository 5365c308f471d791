# The closed-form estimators are the maxima of their likelihoods: a
# numerical maximisation of the same exact transition likelihood lands on
# them, and the closed-form covariance is the inverse of the observed
# information there. The numerical CIR fit is a maximum too.

# Maximises `loglik` with optim() from `start`, over the logarithms of the
# parameters marked `positive`, and returns the optimum and the inverse of the
# observed information at `estimate`, by central second differences in
# relative steps.
numerical_optimum <- function(loglik, start, estimate, positive = rep(TRUE, length(start))) {
  natural <- function(p) ifelse(positive, exp(p), p)
  found <- optim(ifelse(positive, log(start), start), function(p) loglik(natural(p)),
                 method = "BFGS", control = list(fnscale = -1, reltol = 1e-15, maxit = 5000,
                                                 parscale = ifelse(positive, 1, abs(start))))
  k <- length(estimate)
  h <- 1e-4
  at <- function(steps) loglik(estimate * (1 + h * steps))
  hessian <- matrix(0, k, k)
  for (i in seq_len(k)) for (j in seq_len(k)) {
    e_i <- replace(numeric(k), i, 1)
    e_j <- replace(numeric(k), j, 1)
    hessian[i, j] <- (at(e_i + e_j) - at(e_i - e_j) - at(e_j - e_i) + at(-e_i - e_j)) /
      (4 * h^2 * estimate[i] * estimate[j])
  }
  list(par = natural(found$par), value = found$value, vcov = solve(-hessian))
}

test_that("the Ornstein-Uhlenbeck closed form is the maximum of the exact likelihood", {
  set.seed(3)
  rates <- sim_ou(2, 30, 1/12, x0 = 0.02, theta = c(0.5 * 0.03, 0.5, 0.01))
  fit <- fit_ou(rates)
  loglik <- function(theta) {
    k <- exp(-theta[2] / 12)
    x <- rates[-nrow(rates), ]
    y <- rates[-1, ]
    sum(dnorm(y, x * k + theta[1] / theta[2] * (1 - k),
              theta[3] * sqrt((1 - k^2) / (2 * theta[2])), log = TRUE))
  }
  optimum <- numerical_optimum(loglik, c(0.01, 0.3, 0.02), coef(fit))
  expect_equal(unname(coef(fit)), optimum$par, tolerance = 1e-5)
  expect_equal(as.numeric(logLik(fit)), loglik(coef(fit)), tolerance = 1e-12)
  expect_gte(as.numeric(logLik(fit)), optimum$value - 1e-9)
  expect_equal(unname(vcov(fit)), unname(optimum$vcov), tolerance = 1e-3)
})

test_that("the GBM closed form is the maximum of the exact likelihood", {
  set.seed(4)
  prices <- sim_gbm(1, 5, 1/252, S0 = 50, mu = 0.1, sigma = 0.3)
  fit <- fit_gbm(prices)
  returns <- diff(log(as.vector(prices)))
  loglik <- function(p) {
    sum(dnorm(returns, (p[1] - p[2]^2 / 2) / 252, p[2] / sqrt(252), log = TRUE))
  }
  optimum <- numerical_optimum(loglik, c(0.05, 0.2), coef(fit), positive = c(FALSE, TRUE))
  expect_equal(unname(coef(fit)), optimum$par, tolerance = 1e-5)
  expect_equal(as.numeric(logLik(fit)), loglik(coef(fit)), tolerance = 1e-12)
  expect_equal(unname(vcov(fit)), unname(optimum$vcov), tolerance = 1e-3)
})

test_that("the CIR fit is a maximum of its likelihood, with the matching information", {
  fit <- fit_cir(short_rate)
  x <- as.vector(short_rate)
  loglik <- function(theta) {
    k <- exp(-theta[2] / 12)
    scale <- theta[3]^2 * (1 - k) / (4 * theta[2])
    sum(dchisq(x[-1] / scale, 4 * theta[1] / theta[3]^2, ncp = x[-length(x)] * k / scale,
               log = TRUE) - log(scale))
  }
  # dchisq() is accurate in the body of the density, where these data are.
  expect_equal(as.numeric(logLik(fit)), loglik(coef(fit)), tolerance = 1e-10)
  optimum <- numerical_optimum(loglik, c(0.02, 0.4, 0.1), coef(fit))
  expect_equal(unname(coef(fit)), optimum$par, tolerance = 1e-4)
  expect_equal(unname(vcov(fit)), unname(optimum$vcov), tolerance = 1e-3)
})
