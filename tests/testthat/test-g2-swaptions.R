# G2++ swaptions priced all at once by a fixed Gauss-Hermite rule against
# Brigo and Mercurio's integral restated in plain R (their closed forms of
# V, the forward-measure law and the bond sum's root) and taken by
# stats::integrate over panels of a fifth of a deviation, which resolve the
# kink of the conditional payoff that a sharp conditional law leaves.

g2s_curve <- zero_curve(c(1, 2, 5, 10, 20, 30),
                        yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))

g2s_oracle <- function(p, expiry, leg, strike, omega) {
  a <- p[[1]]; sigma <- p[[2]]; b <- p[[3]]; eta <- p[[4]]; rho <- p[[5]]
  T <- expiry
  S <- leg$dates
  V <- function(t) {
    sigma^2 / a^2 * (t + 2 / a * exp(-a * t) - exp(-2 * a * t) / (2 * a) - 3 / (2 * a)) +
      eta^2 / b^2 * (t + 2 / b * exp(-b * t) - exp(-2 * b * t) / (2 * b) - 3 / (2 * b)) +
      2 * rho * sigma * eta / (a * b) *
      (t + (exp(-a * t) - 1) / a + (exp(-b * t) - 1) / b - (exp(-(a + b) * t) - 1) / (a + b))
  }
  P <- function(t) discount(g2s_curve, t)
  cA <- c(strike * leg$accrual[-length(S)], 1 + strike * leg$accrual[length(S)]) *
    P(S) / P(T) * exp((V(S - T) - V(S) + V(T)) / 2)
  Ba <- (1 - exp(-a * (S - T))) / a
  Bb <- (1 - exp(-b * (S - T))) / b
  mx <- -(sigma^2 / a^2 + rho * sigma * eta / (a * b)) * (1 - exp(-a * T)) +
    sigma^2 / (2 * a^2) * (1 - exp(-2 * a * T)) +
    rho * sigma * eta / (b * (a + b)) * (1 - exp(-(a + b) * T))
  my <- -(eta^2 / b^2 + rho * sigma * eta / (a * b)) * (1 - exp(-b * T)) +
    eta^2 / (2 * b^2) * (1 - exp(-2 * b * T)) +
    rho * sigma * eta / (a * (a + b)) * (1 - exp(-(a + b) * T))
  sx <- sigma * sqrt((1 - exp(-2 * a * T)) / (2 * a))
  sy <- eta * sqrt((1 - exp(-2 * b * T)) / (2 * b))
  rxy <- rho * sigma * eta / ((a + b) * sx * sy) * (1 - exp(-(a + b) * T))
  q <- sqrt(1 - rxy^2)
  integrand <- function(z) {
    x <- mx + sx * z
    w <- exp(-outer(x, Ba)) * rep(cA, each = length(x))
    y <- rep(0, length(x))
    for (i in 1:200) {
      e <- w * exp(-outer(y, Bb))
      y <- y + (rowSums(e) - 1) / rowSums(e * rep(Bb, each = length(x)))
    }
    h1 <- (y - my) / (sy * q) - rxy * z / q
    h2 <- h1 + rep(Bb * sy * q, each = length(x))
    kappa <- -outer(my + rxy * sy * z, Bb) + rep(q^2 * sy^2 * Bb^2 / 2, each = length(x))
    dnorm(z) * (pnorm(-omega * h1) - rowSums(w * exp(kappa) * pnorm(-omega * h2)))
  }
  edges <- seq(-10, 10, by = 0.2)
  panels <- vapply(seq_along(edges[-1]), function(i) {
    integrate(integrand, edges[i], edges[i + 1], rel.tol = 1e-12, abs.tol = 0)$value
  }, 0)
  omega * P(T) * sum(panels)
}

test_that("the grid priced at once is the panelled integral to 1e-10 relative", {
  # expiries, tenors, strikes off the money by -1%, 0, +1.5% and both rights
  quotes <- swaption_quotes(c(0.5, 1, 2, 5, 10, 3), c(1, 10, 5, 2, 20, 3), vol = 0.01,
                            curve = g2s_curve)
  legs <- lapply(seq_len(nrow(quotes)), function(i) Quorrin:::swap_leg(g2s_curve, quotes$expiry[i],
                                                                       quotes$tenor[i], 1))
  strike <- quotes$strike + c(0, -0.01, 0.015, 0, 0.015, -0.01)
  omega <- c(1, 1, 1, -1, -1, -1)
  cases <- list(
    c(0.5, 0.01, 0.05, 0.008, -0.7),     # the calibration's truth
    c(0.3, 0.015, 0.1, 0.005, -0.3),     # its start: x carries the spread
    c(0.098, 0.039, 2.83, 0.0013, 0.21), # y's conditional law so sharp the payoff kinks
    c(2, 0.03, 0.01, 0.02, 0.95),
    c(0.05, 0.02, 0.01, 0.015, -0.999))  # left to the adaptive integral
  for (p in cases) {
    fast <- Quorrin:::g2_swaptions(p[1], p[2], p[3], p[4], p[5], g2s_curve, quotes$expiry, legs,
                                   strike, omega)
    exact <- vapply(seq_along(legs), function(i) {
      g2s_oracle(p, quotes$expiry[i], legs[[i]], strike[i], omega[i])
    }, 0)
    expect_lt(max(abs(fast / exact - 1)), 1e-10, label = paste(p, collapse = ", "))
  }
})

test_that("strikes below 0, whose coupons before the last are negative, match the integral", {
  quotes <- swaption_quotes(c(0.5, 1, 2, 5, 10, 3), c(1, 10, 5, 2, 20, 3), vol = 0.01,
                            curve = g2s_curve)
  legs <- lapply(seq_len(nrow(quotes)), function(i) Quorrin:::swap_leg(g2s_curve, quotes$expiry[i],
                                                                       quotes$tenor[i], 1))
  strike <- c(-0.002, -0.01, -0.03, -0.005, -0.001, -0.02)
  omega <- c(1, 1, 1, -1, -1, 1)
  for (p in list(c(0.5, 0.01, 0.05, 0.008, -0.7), c(0.3, 0.015, 0.1, 0.005, -0.3),
                 c(2, 0.03, 0.01, 0.02, 0.95))) {
    fast <- Quorrin:::g2_swaptions(p[1], p[2], p[3], p[4], p[5], g2s_curve, quotes$expiry, legs,
                                   strike, omega)
    exact <- vapply(seq_along(legs), function(i) {
      g2s_oracle(p, quotes$expiry[i], legs[[i]], strike[i], omega[i])
    }, 0)
    expect_lt(max(abs(fast / exact - 1)), 1e-10, label = paste(p, collapse = ", "))
  }
})

test_that("swaptions the formula cannot price still end in the classed failure", {
  quotes <- swaption_quotes(c(1, 5), c(2, 10), vol = matrix(0.01, 2, 2), curve = g2s_curve)
  for (p in list(c(0.5, 0, 0.05, 0.008, -0.7), c(0.5, 0.01, 0.05, 0, -0.7),
                 c(0.5, 0.01, 0.5, 0.01, -1))) {
    model <- g2_model(p[1], p[2], p[3], p[4], p[5], curve = g2s_curve)
    expect_error(Quorrin::model_price(model, quotes), class = "quorrin_numerical_failure")
  }
})
