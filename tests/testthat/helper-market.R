# Closed forms of the short-rate models, written here in their textbook form
# (with exp(h tau), not as the package computes them), for the tests of the
# market-consistency functions. dX = (theta1 - theta2 X) dt + theta3 X^a dW.

vasicek_price <- function(x, tau, theta) {
  kappa <- theta[2]
  mean_level <- theta[1] / kappa
  sigma <- theta[3]
  B <- (1 - exp(-kappa * tau)) / kappa
  A <- exp((mean_level - sigma^2 / (2 * kappa^2)) * (B - tau) - sigma^2 * B^2 / (4 * kappa))
  A * exp(-B * x)
}

cir_price <- function(x, tau, theta) {
  kappa <- theta[2]
  sigma <- theta[3]
  h <- sqrt(kappa^2 + 2 * sigma^2)
  D <- (kappa + h) * (exp(h * tau) - 1) + 2 * h
  B <- 2 * (exp(h * tau) - 1) / D
  A <- (2 * h * exp((kappa + h) * tau / 2) / D)^(2 * theta[1] / sigma^2)
  A * exp(-B * x)
}

model_price <- function(model, x, tau, theta) {
  if (model == "ou") vasicek_price(x, tau, theta) else cir_price(x, tau, theta)
}

# Instantaneous forward rates f(0, t) of the unshifted models started at x0.
vasicek_forward <- function(x0, t, theta) {
  kappa <- theta[2]
  mean_level <- theta[1] / kappa
  mean_level + (x0 - mean_level) * exp(-kappa * t) -
    theta[3]^2 / (2 * kappa^2) * (1 - exp(-kappa * t))^2
}

cir_forward <- function(x0, t, theta) {
  kappa <- theta[2]
  sigma <- theta[3]
  h <- sqrt(kappa^2 + 2 * sigma^2)
  D <- 2 * h + (kappa + h) * (exp(h * t) - 1)
  2 * theta[1] * (exp(h * t) - 1) / D + x0 * 4 * h^2 * exp(h * t) / D^2
}

model_forward_rate <- function(model, x0, t, theta) {
  if (model == "ou") vasicek_forward(x0, t, theta) else cir_forward(x0, t, theta)
}

# The market-consistency tests' curve: its points are at maturities 1, 2,
# 5, 10 and 30, so that P(0, T) there is exp(-T y) whatever the
# interpolation.
test_curve_points <- list(maturities = c(1, 2, 5, 10, 30),
                          yields = c(0.010, 0.014, 0.020, 0.024, 0.026))

# A sample mean within 4 standard errors of its expectation.
expect_within_se <- function(values, expected, label = "") {
  se <- stats::sd(values) / sqrt(length(values))
  z <- (mean(values) - expected) / se
  expect(abs(z) < 4, sprintf("%s: mean %.6g, expected %.6g, z = %.2f", label, mean(values),
                             expected, z))
}

# The class vector of a refusal by the market-consistency functions that
# need a short-rate model record.
unknown_model_class <- c("quorrin_unknown_model", "quorrin_bad_argument", "error", "condition")
