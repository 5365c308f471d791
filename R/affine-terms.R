# Closed forms of the unshifted short-rate models dX = (theta1 - theta2 X) dt
# + theta3 X^a dW, a = 0 (Vasicek) or 1/2 (CIR). In both the zero-coupon
# bond price is affine in the rate:
#   log P(t, t + tau; x) = log_a(tau) - b(tau) x,
# and the instantaneous forward rate of today's model curve is
#   f(0, T) = theta1 b(T) + x0 b'(T) - [Vasicek only] theta3^2 b(T)^2 / 2.

# log_a and b of `model` ("ou" or "cir") at the maturities `tau`.
affine_terms <- function(model, theta, tau) {
  # A volatility whose square underflows leaves a deterministic model.
  cir <- model == "cir" && theta[3]^2 > 0
  terms <- if (cir) cir_terms(theta, tau) else vasicek_terms(theta, tau)
  # At tau = 0 the terms are log_a = b = convexity = 0 and db = 1 for any
  # parameters, where a speed or volatility whose square overflows gives
  # Inf * 0 = NaN.
  now <- tau == 0
  if (any(now)) {
    exact <- list(log_a = 0, b = 0, db = 1, convexity = 0)
    for (name in names(exact)) {
      value <- rep_len(terms[[name]], length(tau))
      bad <- now & !is.finite(value)
      if (any(bad)) {
        value[bad] <- exact[[name]]
        terms[[name]] <- value
      }
    }
  }
  terms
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
       convexity = vasicek_convexity(theta[3], tau * g$g1))
}

# sigma^2 b^2 / 2, which is 0 at b = 0 also when sigma^2 overflows.
vasicek_convexity <- function(sigma, b) {
  convexity <- sigma^2 * b^2 / 2
  convexity[b == 0] <- 0
  convexity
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
#   b = 2 (1 - e) / d,  d = (h + kappa) (1 - e) + 2 h e,  e = exp(-h tau).
cir_terms <- function(theta, tau) {
  kappa <- theta[2]
  sigma2 <- theta[3]^2
  h <- sqrt(kappa^2 + 2 * sigma2)
  e <- exp(-h * tau)
  one_minus_e <- -expm1(-h * tau)
  d <- (h + kappa) * one_minus_e + 2 * h * e
  list(log_a = cir_log_a(theta, h, tau, one_minus_e), b = 2 * one_minus_e / d,
       db = 4 * h^2 * e / d^2, convexity = 0)
}

# log_a of CIR, -theta1 times the integral of b, in forms free of
# cancellation, as the textbook form (2 theta1 / sigma^2) (log(2 h) +
# (kappa - h) tau / 2 - log(d)) is not: its terms are of order tau and its
# value of order tau^2, so that the yield at tau -> 0 lost all its digits.
# With u = h tau, w = 1 - exp(-u), g = expm1(u), a = (h - kappa) / (2 h)
# and a_bar = (h + kappa) / (2 h) (so a + a_bar = 1, a a_bar = sigma^2 / (2 h^2)):
#   log_a = -(theta1 / h^2) S(u),  S = (u + log1p(-a w) / a) / a_bar
#                                    = (log1p(a_bar g) / a_bar - u) / a,
# the first for kappa >= 0 (a_bar >= 1/2; also past u = 700, where g
# overflows), the second for kappa < 0 (a > 1/2). Below u = 1 the two
# still cancel in part, and S(u) / u^2 is its power series
# (cir_series()). h - kappa and h + kappa are formed without cancellation.
cir_log_a <- function(theta, h, tau, one_minus_e) {
  kappa <- theta[2]
  sigma2 <- theta[3]^2
  u <- h * tau
  if (kappa >= 0) {
    plus <- h + kappa
    minus <- 2 * sigma2 / plus
  } else {
    minus <- h - kappa
    plus <- 2 * sigma2 / minus
  }
  a <- minus / (2 * h)
  a_bar <- plus / (2 * h)
  # log1p(x) / x, 1 at x = 0
  ratio <- function(x) ifelse(x == 0, 1, log1p(x) / x)
  w <- one_minus_e
  first <- kappa >= 0 | (!is.na(u) & u > 700)
  s <- numeric(length(u))
  s[first] <- (u[first] - w[first] * ratio(-a * w[first])) / a_bar
  if (!all(first)) {
    g <- expm1(u[!first])
    s[!first] <- (g * ratio(a_bar * g) - u[!first]) / a
  }
  log_a <- -(theta[1] / h) / h * s
  near <- u < 1 & !is.na(u)
  if (any(near)) log_a[near] <- -theta[1] * tau[near]^2 * cir_series(kappa / h, a * a_bar, u[near])
  log_a
}

# S(u) / u^2 = sum over m >= 0 of gamma[m + 1] u^m / (m + 2), where
# beta(u) = h b(u / h) = sum of gamma[n] u^n solves the Riccati equation
#   beta' = 1 - k beta - s beta^2,  beta(0) = 0,  k = kappa / h, s = a a_bar,
# of radius of convergence at least pi in u; 40 terms reach below 1e-19
# of the sum for u < 1.
cir_series <- function(k, s, u) {
  terms <- 40
  gamma <- numeric(terms)
  gamma[1] <- 1
  for (n in seq_len(terms - 1)) {
    # (n + 1) gamma[n + 1] = -k gamma[n] - s * sum of gamma[i] gamma[n - i]
    square <- if (n >= 2) sum(gamma[seq_len(n - 1)] * gamma[rev(seq_len(n - 1))]) else 0
    gamma[n + 1] <- (-k * gamma[n] - s * square) / (n + 1)
  }
  coefficients <- gamma / (seq_len(terms) + 1)
  sum <- numeric(length(u))
  for (m in rev(seq_len(terms))) sum <- sum * u + coefficients[m]
  sum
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
