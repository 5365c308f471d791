# Closed forms and sampling tolerances for the tests of the sound schemes.

# Mean and variance of X(t) of dX = (theta1 - theta2 X) dt + theta3 sqrt(X) dW
# from x0 (theta3 = 0 makes it the deterministic path), written with
# B = (1 - exp(-theta2 t)) / theta2 by expm1 so that a speed of 0 or nearly 0
# is exact too.
cir_closed_moments <- function(x0, theta, t) {
  a <- -theta[2] * t
  B <- if (a == 0) t else t * expm1(a) / a
  c(mean = x0 * exp(a) + theta[1] * B,
    var = x0 * theta[3]^2 * exp(a) * B + theta[1] * theta[3]^2 * B^2 / 2)
}

# Mean and variance of an Ornstein-Uhlenbeck X(t) from x0, in the same way.
ou_closed_moments <- function(x0, theta, t) {
  a <- -theta[2] * t
  B <- if (a == 0) t else t * expm1(a) / a
  B2 <- if (a == 0) t else t * expm1(2 * a) / (2 * a)
  c(mean = x0 * exp(a) + theta[1] * B, var = theta[3]^2 * B2)
}

# The sample mean within max(relative, 4 standard errors) of the closed
# form, and the sample variance within max(relative_var, 4 standard errors
# of the variance), returning the figures for a report.
expect_moments <- function(x, target, relative = 0.02, relative_var = 0.10, label = "") {
  n <- length(x)
  m <- mean(x)
  v <- stats::var(x)
  se_mean <- sqrt(v / n)
  se_var <- sqrt(max(mean((x - m)^4) - v^2, 0) / n)
  expect_true(is.finite(m) && abs(m - target[["mean"]]) <=
                max(relative * target[["mean"]], 4 * se_mean),
              label = sprintf("%s mean %.6g against %.6g (se %.2g)", label, m,
                              target[["mean"]], se_mean))
  expect_true(is.finite(v) && abs(v - target[["var"]]) <=
                max(relative_var * target[["var"]], 4 * se_var),
              label = sprintf("%s variance %.6g against %.6g (se %.2g)", label, v,
                              target[["var"]], se_var))
  invisible(c(mean = m / target[["mean"]] - 1, var = v / target[["var"]] - 1))
}
