# Closed-form prices in the two-factor Gaussian model G2++ (Brigo and
# Mercurio, Interest Rate Models, 2006, section 4.2): r = x + y + phi with
# dx = -a x dt + sigma dW1, dy = -b y dt + eta dW2, d<W1, W2> = rho dt,
# x0 = y0 = 0 and phi fitted to today's curve. The functions take the
# parameters and the curve, so that a G2++ model object can call them.
# B(z, tau) = (1 - exp(-z tau)) / z is g2_b() (R/model-g2.R).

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
  option <- function(T, S, X, w) g2_bond_option(a, sigma, b, eta, rho, curve, T, S, X, w)
  cap_from_bond_options(caplets, omega, option, function(t) discount(curve, t))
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
# The integral is taken by stats::integrate over 12 deviations on each side,
# in panels of half a deviation: over the whole range at once, its first
# nodes can miss the narrow kink of a sharp conditional law (a correlation
# near 1) and stop with an error estimate that never saw it.
g2_swaption <- function(a, sigma, b, eta, rho, curve, expiry, leg, strike, omega = 1) {
  terms <- g2_swaption_terms(a, sigma, b, eta, rho, curve, expiry, list(leg), strike)
  integrand <- function(z) {
    rows <- rep(1L, length(z))
    stats::dnorm(z) * g2_conditional_payoff(terms, rows, z, omega)
  }
  edges <- seq(-12, 12, by = 0.5)
  value <- sum(vapply(seq_along(edges[-1]), function(k) {
    checked_integral(integrand, edges[k], edges[k + 1], 1e-10, "the G2++ swaption price")
  }, 0))
  omega * discount(curve, expiry) * value
}

# The same swaptions (vectors of expiries, legs, strikes and omegas) at
# once: the integrand at every node of a fixed Gauss-Hermite rule for every
# quote, the critical ybar solved for all of them together. A swaption
# whose last cash flow 1 + K a_n is 0 or below is always exercised (its
# coupon bond is below 1 in every state) and has its closed form. The rule of 64
# nodes is checked against the rule of 48 quote by quote; a quote they do
# not price alike to 1e-10 relative (a correlation near 1 puts a kink in the
# conditional payoff that no fixed rule of this size resolves) is priced by
# g2_swaption() in the same labelling of the factors, whose adaptive
# integral also raises the classed failure for parameters too extreme for
# either.
g2_swaptions <- function(a, sigma, b, eta, rho, curve, expiry, legs, strike, omega = 1) {
  omega <- rep_len(omega, length(expiry))
  last <- vapply(seq_along(legs), function(k) {
    accrual <- legs[[k]]$accrual
    1 + strike[k] * accrual[length(accrual)]
  }, 0)
  if (!all(last > 0)) {
    today <- function(t) discount(curve, t)
    prices <- vapply(seq_along(legs), function(k) {
      exercised_swaption(today, expiry[k], legs[[k]], strike[k], omega[k])
    }, 0)
    live <- last > 0
    if (any(live)) {
      prices[live] <- g2_swaptions(a, sigma, b, eta, rho, curve, expiry[live], legs[live],
                                   strike[live], omega[live])
    }
    return(prices)
  }
  terms <- g2_swaption_terms(a, sigma, b, eta, rho, curve, expiry, legs, strike, orient = TRUE)
  by_rule <- lapply(g2_hermite_rules, function(rule) {
    quotes <- seq_along(expiry)
    rows <- rep(quotes, each = length(rule$nodes))
    z <- rep(rule$nodes, length(quotes))
    payoff <- g2_conditional_payoff(terms, rows, z, omega[rows])
    colSums(matrix(rule$weights * payoff, length(rule$nodes)))
  })
  value <- by_rule[[1]]
  agreed <- is.finite(value) & is.finite(by_rule[[2]]) &
    abs(value - by_rule[[2]]) <= 1e-10 * abs(value)
  prices <- omega * discount(curve, expiry) * value
  for (k in which(!agreed)) {
    first <- if (terms$swap[k]) c(b, eta, a, sigma) else c(a, sigma, b, eta)
    prices[k] <- g2_swaption(first[1], first[2], first[3], first[4], rho, curve, expiry[k],
                             legs[[k]], strike[k], omega[k])
  }
  prices
}

# Gauss-Hermite rules for the standard normal weight (Golub and Welsch:
# the eigenvalues of the Jacobi matrix of the probabilists' Hermite
# polynomials, the weights the squared first components of the vectors):
# int dnorm(z) f(z) dz ~ sum w_j f(z_j). tests/testthat/test-g2-swaptions.R
# measures what these sizes reach.
gauss_hermite <- function(n) {
  off <- sqrt(seq_len(n - 1))
  jacobi <- diag(0, n)
  jacobi[cbind(seq_len(n - 1), 2:n)] <- off
  jacobi[cbind(2:n, seq_len(n - 1))] <- off
  e <- eigen(jacobi, symmetric = TRUE)
  order <- order(e$values)
  list(nodes = e$values[order], weights = e$vectors[1, order]^2)
}
g2_hermite_rules <- list(gauss_hermite(64), gauss_hermite(48))

# What the integrand of each swaption needs: per quote k its forward-measure
# law (mu_x, mu_y, s_x, s_y, r_xy, q) and, a row per quote and a column per
# payment date (the shorter legs padded with weight 0), B(a), B(b) and
# log(|c_i| A_i) and the sign of c_i (negative before the last payment
# when the strike is); `last`, each quote's number of payments. The price is
# symmetric in (a, sigma) <-> (b, eta): `orient` takes as y, the factor
# integrated in closed form, the one whose conditional spread smooths the
# payoff's kink over more of x (the ratio of y's part of the last
# payment's log volatility to how fast x and E[y | x] move it), so that
# the integrand left to the rule is the smoother of the two (`swap` says
# where the factors were exchanged).
g2_swaption_terms <- function(a, sigma, b, eta, rho, curve, expiry, legs, strike,
                              orient = FALSE) {
  n <- length(expiry)
  last <- vapply(legs, function(leg) length(leg$dates), 0L)
  width <- max(last)
  padded <- function(values) {
    t(vapply(seq_len(n), function(k) c(values(k), rep(NA_real_, width - last[k])),
             numeric(width)))
  }
  dates <- padded(function(k) legs[[k]]$dates)
  coupons <- padded(function(k) leg_coupons(legs[[k]], strike[k]))
  paid <- !is.na(dates)
  start <- matrix(expiry, n, width)
  tau <- ifelse(paid, dates - start, 0)
  log_a <- g2_log_a(a, sigma, b, eta, rho, curve, start, ifelse(paid, dates, start))
  a <- rep(a, n)
  sigma <- rep(sigma, n)
  b <- rep(b, n)
  eta <- rep(eta, n)
  T <- expiry
  swap <- rep(FALSE, n)
  if (orient) {
    ends <- cbind(seq_len(n), last)
    ba <- g2_b(a, tau[ends])
    bb <- g2_b(b, tau[ends])
    s_x <- sigma * sqrt(g2_b(2 * a, T))
    s_y <- eta * sqrt(g2_b(2 * b, T))
    r_xy <- rho * sigma * eta * g2_b(a + b, T) / (s_x * s_y)
    smooth_y <- bb * s_y / abs(ba * s_x + bb * r_xy * s_y)
    smooth_x <- ba * s_x / abs(bb * s_y + ba * r_xy * s_x)
    swap <- !is.na(smooth_x > smooth_y) & smooth_x > smooth_y
    swapped <- function(first, second) ifelse(swap, second, first)
    a_was <- a
    sigma_was <- sigma
    a <- swapped(a, b)
    b <- swapped(b, a_was)
    sigma <- swapped(sigma, eta)
    eta <- swapped(eta, sigma_was)
  }
  s_x <- sigma * sqrt(g2_b(2 * a, T))
  s_y <- eta * sqrt(g2_b(2 * b, T))
  r_xy <- rho * sigma * eta * g2_b(a + b, T) / (s_x * s_y)
  list(mu_x = -sigma^2 / a * (g2_b(a, T) - g2_b(2 * a, T)) -
         rho * sigma * eta / b * (g2_b(a, T) - g2_b(a + b, T)),
       mu_y = -eta^2 / b * (g2_b(b, T) - g2_b(2 * b, T)) -
         rho * sigma * eta / a * (g2_b(b, T) - g2_b(a + b, T)),
       s_x = s_x, s_y = s_y, r_xy = r_xy, q = sqrt(1 - r_xy^2),
       ba = g2_b(a, tau), bb = g2_b(b, tau),
       log_c_a = ifelse(paid, log(abs(coupons)) + log_a, -Inf),
       sign_c = ifelse(paid, sign(coupons), 0), last = last, swap = swap)
}

# The bracket of the integrand, N(-omega h1) - sum lambda_i exp(kappa_i)
# N(-omega h2_i), at x = mu_x + s_x z of quote rows[j] for each z[j]. The
# weights lambda_i carry the signs of the coupons: the conditional payoff
# (1 - sum lambda_i exp(-B(b)_i y))^+ is paid for y > ybar whatever they
# are, the sum crossing 1 once (see jamshidian_swaption()).
g2_conditional_payoff <- function(terms, rows, z, omega) {
  with(terms, {
    x <- mu_x[rows] + s_x[rows] * z
    bb <- bb[rows, , drop = FALSE]
    # log of the weights |lambda_i(x)|, one row per x
    log_w <- log_c_a[rows, , drop = FALSE] - x * ba[rows, , drop = FALSE]
    sign_w <- sign_c[rows, , drop = FALSE]
    signed <- rowSums(sign_w < 0) > 0
    ybar <- if (any(signed)) {
      y <- numeric(length(rows))
      if (!all(signed)) {
        y[!signed] <- g2_ybar(log_w[!signed, , drop = FALSE], bb[!signed, , drop = FALSE],
                              last[rows][!signed])
      }
      y[signed] <- g2_ybar_signed(log_w[signed, , drop = FALSE], bb[signed, , drop = FALSE],
                                  last[rows][signed])
      y
    } else {
      g2_ybar(log_w, bb, last[rows])
    }
    spread <- s_y[rows] * q[rows]
    h1 <- (ybar - mu_y[rows]) / spread - r_xy[rows] * z / q[rows]
    lambda_kappa <- exp(log_w - (mu_y[rows] + r_xy[rows] * s_y[rows] * z) * bb +
                          spread^2 * bb^2 / 2)
    h2 <- h1 + bb * spread
    if (any(signed)) lambda_kappa <- sign_w * lambda_kappa
    stats::pnorm(-omega * h1) - rowSums(lambda_kappa * stats::pnorm(-omega * h2))
  })
}

# ybar solving log sum_i exp(log_w[, i] - bb[, i] y) = 0 for each row: the
# left side is convex and falls in y, so Newton's steps from a start left
# of the root (where the row's last term, column last[row], alone is worth
# 1) rise to it without passing it. A row still moving after 100 steps is
# NA, and a row whose terms are not finite stays so: its integrand is then
# not finite, a classed failure.
g2_ybar <- function(log_w, bb, last) {
  ends <- cbind(seq_len(nrow(log_w)), last)
  y <- log_w[ends] / bb[ends]
  for (step in 1:100) {
    terms <- exp(log_w - y * bb)
    total <- rowSums(terms)
    change <- log(total) / (rowSums(terms * bb) / total)
    y <- y + change
    settled <- abs(change) <= 1e-15 * pmax(1, abs(y))
    if (all(settled | is.na(settled))) return(y)
  }
  y[!settled] <- NA_real_
  y
}

# ybar where the last payment's weight alone is positive and the others
# are negative or 0: exp(l_n - b_n y) = 1 + sum_{i < n} exp(l_i - b_i y),
# i.e. F(y) = l_n - b_n y - log(1 + sum_{i < n} exp(l_i - b_i y)) = 0 with
# b_n > b_i. F falls strictly (its slope is below b_i - b_n on average, under
# 0) and is concave, so Newton's steps from y = l_n / b_n, right of the
# root (F = -log(1 + ...) < 0 there), fall to it without passing it. Rows
# still moving after 100 steps are NA, a classed failure downstream.
g2_ybar_signed <- function(log_w, bb, last) {
  ends <- cbind(seq_len(nrow(log_w)), last)
  l_n <- log_w[ends]
  b_n <- bb[ends]
  others <- log_w
  others[ends] <- -Inf
  y <- l_n / b_n
  for (step in 1:100) {
    t <- others - y * bb
    top <- rep(0, nrow(t))
    for (j in seq_len(ncol(t))) top <- pmax(top, t[, j])
    e <- exp(t - top)
    total <- exp(-top) + rowSums(e)
    f <- l_n - b_n * y - (top + log(total))
    slope <- -b_n + rowSums(e * bb) / total
    change <- -f / slope
    y <- y + change
    settled <- abs(change) <= 1e-15 * pmax(1, abs(y))
    if (all(settled | is.na(settled))) return(y)
  }
  y[!settled] <- NA_real_
  y
}

# G2++ prices of swaption or cap quotes, discounted on `curve`.
g2_quote_prices <- function(a, sigma, b, eta, rho, curve, quotes, call, instruments = NULL) {
  if (is.null(instruments)) instruments <- rate_instruments(quotes, call)
  swaption <- !vapply(instruments, function(item) is.null(item$leg), TRUE)
  prices <- numeric(length(instruments))
  for (i in which(!swaption)) {
    prices[i] <- g2_cap(a, sigma, b, eta, rho, curve, instruments[[i]]$caplets,
                        instruments[[i]]$omega)
  }
  if (!any(swaption)) return(prices)
  swaptions <- instruments[swaption]
  prices[swaption] <- g2_swaptions(a, sigma, b, eta, rho, curve,
                                   vapply(swaptions, function(item) item$expiry, 0),
                                   lapply(swaptions, function(item) item$leg),
                                   vapply(swaptions, function(item) item$strike, 0),
                                   vapply(swaptions, function(item) item$omega, 0))
  prices
}
