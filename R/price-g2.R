# Closed-form prices in the two-factor Gaussian model G2++ (Brigo and
# Mercurio, Interest Rate Models, 2006, section 4.2): r = x + y + phi with
# dx = -a x dt + sigma dW1, dy = -b y dt + eta dW2, d<W1, W2> = rho dt,
# x0 = y0 = 0 and phi fitted to today's curve. The functions take the
# parameters and the curve, so that a G2++ model object can call them.
# B(z, tau) = (1 - exp(-z tau)) / z is written tau g1(z tau) (vasicek_g()),
# exact as z goes to 0.

g2_b <- function(z, tau) tau * vasicek_g(z * tau)$g1

# V(t, T), the variance of the integral of x + y over (t, T], at
# tau = T - t: sigma^2 int B(a)^2 + eta^2 int B(b)^2 + 2 rho sigma eta int B(a) B(b),
# the squares as tau^3 g3 (vasicek_g()).
g2_v <- function(a, sigma, b, eta, rho, tau) {
  cross <- if (all(tau == 0)) 0 * tau else
    (tau - g2_b(a, tau) - g2_b(b, tau) + g2_b(a + b, tau)) / (a * b)
  sigma^2 * tau^3 * vasicek_g(a * tau)$g3 + eta^2 * tau^3 * vasicek_g(b * tau)$g3 +
    2 * rho * sigma * eta * cross
}

# log A(T, S) of P(T, S) = A(T, S) exp(-B(a, S - T) x_T - B(b, S - T) y_T).
g2_log_a <- function(a, sigma, b, eta, rho, curve, T, S) {
  v <- function(tau) g2_v(a, sigma, b, eta, rho, tau)
  log(discount(curve, S)) - log(discount(curve, T)) + (v(S - T) - v(S) + v(T)) / 2
}

# The bond's log volatility Sigma of P(T, S) seen from 0, and the bond
# call (omega = 1) or put (-1): Black's formula on P(0, S) against X P(0, T).
g2_bond_option <- function(a, sigma, b, eta, rho, curve, T, S, X, omega) {
  ba <- g2_b(a, S - T)
  bb <- g2_b(b, S - T)
  variance <- sigma^2 * ba^2 * g2_b(2 * a, T) + eta^2 * bb^2 * g2_b(2 * b, T) +
    2 * rho * sigma * eta * ba * bb * g2_b(a + b, T)
  black_value(discount(curve, S), X * discount(curve, T), sqrt(pmax(variance, 0)), omega)
}

# A cap (omega = 1) or floor (-1) as a portfolio of bond puts (calls).
g2_cap <- function(a, sigma, b, eta, rho, curve, caplets, omega = 1) {
  scale <- 1 + caplets$strike * caplets$accrual
  sum(scale * g2_bond_option(a, sigma, b, eta, rho, curve, caplets$resets, caplets$ends,
                             1 / scale, -omega))
}

# A European payer (omega = 1) or receiver (-1) swaption by the
# one-dimensional integral of Brigo and Mercurio (their Theorem 4.2.3):
# under the forward measure of the expiry T, (x_T, y_T) is bivariate normal
# (means mu_x, mu_y, deviations s_x, s_y, correlation r_xy); given x, the
# coupon bond sum c_i A_i exp(-B(a) x - B(b) y) equals 1 at y = ybar(x),
# and
#   ES = omega P(0, T) int dnorm(x; mu_x, s_x) [N(-omega h1(x))
#          - sum lambda_i(x) exp(kappa_i(x)) N(-omega h2_i(x))] dx
# with h1 = (ybar - mu_y) / (s_y q) - r_xy (x - mu_x) / (s_x q), q = sqrt(1 - r_xy^2),
# h2_i = h1 + B(b)_i s_y q, lambda_i = c_i A_i exp(-B(a)_i x) and
# kappa_i = -B(b)_i (mu_y - q^2 s_y^2 B(b)_i / 2 + r_xy s_y (x - mu_x) / s_x).
# The integral is taken by stats::integrate over 12 deviations on each side.
g2_swaption <- function(a, sigma, b, eta, rho, curve, expiry, leg, strike, omega = 1) {
  T <- expiry
  coupons <- strike * leg$accrual
  coupons[length(coupons)] <- coupons[length(coupons)] + 1
  log_a <- g2_log_a(a, sigma, b, eta, rho, curve, T, leg$dates)
  ba <- g2_b(a, leg$dates - T)
  bb <- g2_b(b, leg$dates - T)
  mu_x <- -sigma^2 / a * (g2_b(a, T) - g2_b(2 * a, T)) -
    rho * sigma * eta / b * (g2_b(a, T) - g2_b(a + b, T))
  mu_y <- -eta^2 / b * (g2_b(b, T) - g2_b(2 * b, T)) -
    rho * sigma * eta / a * (g2_b(b, T) - g2_b(a + b, T))
  s_x <- sigma * sqrt(g2_b(2 * a, T))
  s_y <- eta * sqrt(g2_b(2 * b, T))
  r_xy <- rho * sigma * eta * g2_b(a + b, T) / (s_x * s_y)
  q <- sqrt(1 - r_xy^2)
  integrand <- function(z) {
    x <- mu_x + s_x * z
    # log of the weights lambda_i(x), one row per x
    log_w <- outer(-x, ba) + rep(log(coupons) + log_a, each = length(x))
    ybar <- g2_ybar(log_w, bb)
    h1 <- (ybar - mu_y) / (s_y * q) - r_xy * z / q
    lambda_kappa <- exp(log_w - outer(mu_y + r_xy * s_y * z, bb) +
                          rep(q^2 * s_y^2 * bb^2 / 2, each = length(x)))
    h2 <- h1 + outer(rep(1, length(x)), bb * s_y * q)
    stats::dnorm(z) * (stats::pnorm(-omega * h1) -
                         rowSums(lambda_kappa * stats::pnorm(-omega * h2)))
  }
  value <- checked_integral(integrand, -12, 12, 1e-10, "the G2++ swaption price")
  omega * discount(curve, T) * value
}

# ybar solving log sum_i exp(log_w[, i] - bb[i] y) = 0 for each row: the
# left side is convex and falls in y, so Newton's steps from a start left
# of the root (where the last term alone is worth 1) rise to it.
g2_ybar <- function(log_w, bb) {
  last <- ncol(log_w)
  y <- log_w[, last] / bb[last]
  for (step in 1:100) {
    terms <- exp(log_w - outer(y, bb))
    total <- rowSums(terms)
    change <- log(total) / (rowSums(terms * rep(bb, each = nrow(terms))) / total)
    y <- y + change
    if (all(abs(change) <= 1e-15 * pmax(1, abs(y)))) break
  }
  y
}

# G2++ prices of swaption or cap quotes, discounted on `curve`.
g2_quote_prices <- function(a, sigma, b, eta, rho, curve, quotes, call, instruments = NULL) {
  if (is.null(instruments)) instruments <- rate_instruments(quotes, call)
  vapply(instruments, function(item) {
    if (is.null(item$leg)) return(g2_cap(a, sigma, b, eta, rho, curve, item$caplets))
    if (!(item$strike > 0)) {
      bad_quote(sprintf("The G2++ swaption formula needs a positive strike, not %s.",
                        format(item$strike)), call, class = "quorrin_not_supported")
    }
    g2_swaption(a, sigma, b, eta, rho, curve, item$expiry, item$leg, item$strike)
  }, 0)
}
