# Closed forms of the unshifted short-rate models dX = (theta1 - theta2 X) dt
# + theta3 X^a dW, a = 0 (Vasicek) or 1/2 (CIR). In both the zero-coupon
# bond price is affine in the rate:
#   log P(t, t + tau; x) = log_a(tau) - b(tau) x,
# and the instantaneous forward rate of today's model curve is
#   f(0, T) = theta1 b(T) + x0 b'(T) - [Vasicek only] theta3^2 b(T)^2 / 2.

# log_a and b of `model` ("ou" or "cir") at the maturities `tau`.
affine_terms <- function(model, theta, tau) {
  if (model == "cir" && theta[3] > 0) cir_terms(theta, tau) else vasicek_terms(theta, tau)
}

# Vasicek, written with u = kappa tau as
#   b = tau g1(u),  integral of b = tau^2 g2(u),  integral of b^2 = tau^3 g3(u),
#   log_a = -theta1 tau^2 g2(u) + sigma^2 tau^3 g3(u) / 2,
# where the g are smooth in u and equal to their series near 0, so that a
# slow or absent mean reversion (theta2 = 0: Brownian motion with drift)
# loses no digits. A CIR model without volatility is deterministic and has
# the same bond prices.
vasicek_terms <- function(theta, tau) {
  u <- theta[2] * tau
  g <- vasicek_g(u)
  list(log_a = -theta[1] * tau^2 * g$g2 + theta[3]^2 * tau^3 * g$g3 / 2,
       b = tau * g$g1, db = exp(-u),
       convexity = theta[3]^2 * (tau * g$g1)^2 / 2)
}

vasicek_g <- function(u) {
  near <- abs(u) < 0.5
  g1 <- -expm1(-u) / u
  g2 <- (u + expm1(-u)) / u^2
  g3 <- (u + 2 * expm1(-u) - expm1(-2 * u) / 2) / u^3
  if (any(near)) {
    v <- u[near]
    n <- 0:19
    powers <- outer(v, n, `^`)
    # (1 - exp(-v))^2 = sum over j >= 2 of c_j v^j
    c_j <- ((-2)^(n + 2) - 2 * (-1)^(n + 2)) / factorial(n + 2)
    g1[near] <- powers %*% ((-1)^n / factorial(n + 1))
    g2[near] <- powers %*% ((-1)^n / factorial(n + 2))
    g3[near] <- powers %*% (c_j / (n + 3))
  }
  list(g1 = g1, g2 = g2, g3 = g3)
}

# CIR with h = sqrt(kappa^2 + 2 sigma^2), written with exp(-h tau) so that
# no term overflows at long maturities:
#   b = 2 (1 - e) / d,  d = (h + kappa) (1 - e) + 2 h e,  e = exp(-h tau),
#   log_a = (2 theta1 / sigma^2) (log(2 h) + (kappa - h) tau / 2 - log(d)).
cir_terms <- function(theta, tau) {
  kappa <- theta[2]
  sigma2 <- theta[3]^2
  h <- sqrt(kappa^2 + 2 * sigma2)
  e <- exp(-h * tau)
  one_minus_e <- -expm1(-h * tau)
  d <- (h + kappa) * one_minus_e + 2 * h * e
  list(log_a = (2 * theta[1] / sigma2) * (log(2 * h) + (kappa - h) * tau / 2 - log(d)),
       b = 2 * one_minus_e / d, db = 4 * h^2 * e / d^2, convexity = 0)
}

# log P(0, t; x0) of the unshifted model of a record, at the times `t`.
model_log_discount <- function(record, t) {
  terms <- affine_terms(record$model, record$parameters$theta, t)
  terms$log_a - terms$b * record$parameters$x0
}

# f(0, t) of the unshifted model of a record, at the times `t`.
model_forward <- function(record, t) {
  theta <- record$parameters$theta
  terms <- affine_terms(record$model, theta, t)
  theta[1] * terms$b + record$parameters$x0 * terms$db - terms$convexity
}
