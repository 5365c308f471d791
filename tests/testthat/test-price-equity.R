# Closed-form option prices of geometric Brownian motion with and without
# jumps: against Black-Scholes, Merton's textbook series, a direct integral
# over the jump sizes and Monte Carlo with sim_gbm(). (Quorrin::model_price():
# the helper in helper-market.R has a model_price() of its own.)

equity_curve <- zero_curve(c(1, 2, 5), yields = c(0.03, 0.03, 0.03))
strikes <- c(60, 90, 100, 110, 160)
price_of <- function(model, right = "call", expiry = 1) {
  quotes <- option_quotes(expiry, strikes, vol = 0.2, spot = 100, curve = equity_curve,
                          dividend = 0.01, right = right)
  Quorrin::model_price(model, quotes)
}

test_that("without jumps, or with jumps of intensity 0, every law is Black-Scholes", {
  for (right in c("call", "put")) {
    quotes <- option_quotes(1, strikes, vol = 0.25, spot = 100, curve = equity_curve,
                            dividend = 0.01, right = right)
    for (jumps in list(NULL, jumps_lognormal(0, -0.1, 0.2), jumps_double_exp(0, 20, 10, 0.4))) {
      model <- gbm_model(0.25, S0 = 100, dividend = 0.01, jumps = jumps)
      expect_equal(Quorrin::model_price(model, quotes), quotes$price, tolerance = 1e-12)
    }
  }
  # Lewis's integral itself, with a vanishing intensity
  kou <- gbm_model(0.25, S0 = 100, dividend = 0.01, jumps = jumps_double_exp(1e-12, 20, 10, 0.4))
  bs <- gbm_model(0.25, S0 = 100, dividend = 0.01)
  expect_equal(price_of(kou), price_of(bs), tolerance = 1e-9)
})

test_that("Merton's price is the textbook series with lambda' = lambda (1 + k)", {
  jumps <- jumps_lognormal(lambda = 0.8, mu_jump = -0.08, sigma_jump = 0.25)
  model <- gbm_model(0.2, S0 = 100, dividend = 0.01, jumps = jumps)
  r <- 0.03
  q <- 0.01
  k <- -0.08
  bs <- function(S, K, r, sigma, T) {
    d1 <- (log(S / K) + (r - q + sigma^2 / 2) * T) / (sigma * sqrt(T))
    S * exp(-q * T) * pnorm(d1) - K * exp(-r * T) * pnorm(d1 - sigma * sqrt(T))
  }
  for (T in c(0.25, 2)) {
    lp <- 0.8 * (1 + k) * T
    series <- vapply(strikes, function(K) {
      n <- 0:80
      sum(dpois(n, lp) * bs(100, K, r - 0.8 * k + n * log(1 + k) / T,
                            sqrt(0.2^2 + n * 0.25^2 / T), T))
    }, 0)
    expect_equal(price_of(model, expiry = T), series, tolerance = 1e-12)
  }
})

test_that("Kou's price is the integral over the gamma-distributed jump sums", {
  # upward jumps only: n jumps sum to a Gamma(n, eta_up) log factor
  jumps <- jumps_double_exp(lambda = 1.5, eta_up = 8, eta_down = 10, p_up = 1)
  model <- gbm_model(0.2, S0 = 100, dividend = 0.01, jumps = jumps)
  p <- discount(equity_curve, 1)
  zeta <- 8 / 7 - 1
  forward <- 100 * exp(-0.01) / p * exp(-1.5 * zeta)
  black <- function(f, K) {
    d1 <- log(f / K) / 0.2 + 0.1
    f * pnorm(d1) - K * pnorm(d1 - 0.2)
  }
  oracle <- vapply(strikes, function(K) {
    terms <- vapply(1:40, function(n) {
      dpois(n, 1.5) * integrate(function(g) black(forward * exp(g), K) * dgamma(g, n, 8),
                                0, 40, rel.tol = 1e-12)$value
    }, 0)
    p * (dpois(0, 1.5) * black(forward, K) + sum(terms))
  }, 0)
  expect_equal(price_of(model), oracle, tolerance = 1e-8)
  # put-call parity
  both <- gbm_model(0.2, S0 = 100, dividend = 0.01,
                    jumps = jumps_double_exp(2, 15, 6, 0.3))
  expect_equal(price_of(both) - price_of(both, "put"), 100 * exp(-0.01) - strikes * p,
               tolerance = 1e-9)
})

test_that("Merton and Kou prices match Monte Carlo with sim_gbm()", {
  laws <- list(jumps_lognormal(lambda = 1, mu_jump = -0.1, sigma_jump = 0.3),
               jumps_double_exp(lambda = 2, eta_up = 12, eta_down = 6, p_up = 0.35))
  set.seed(3)
  for (jumps in laws) {
    model <- gbm_model(0.2, S0 = 100, dividend = 0.01, jumps = jumps)
    r <- 0.03
    paths <- sim_gbm(100000, horizon = 1, delta = 1, S0 = 100,
                     mu = r - 0.01 - jump_compensator(jumps), sigma = 0.2, jumps = jumps)
    end <- paths[2, ]
    for (right in c("call", "put")) {
      sign <- if (right == "call") 1 else -1
      exact <- price_of(model, right)
      for (i in seq_along(strikes)) {
        values <- exp(-r) * pmax(sign * (end - strikes[i]), 0)
        expect_lt(abs(mean(values) - exact[i]), 4 * sd(values) / sqrt(length(values)) + 1e-3,
                  label = paste(jumps$model, right, strikes[i]))
      }
    }
  }
})

test_that("Kou's model without a finite expected jump factor is refused", {
  model <- gbm_model(0.2, S0 = 100, dividend = 0.01, jumps = jumps_double_exp(1, 0.9, 10, 0.4))
  expect_error(price_of(model), "eta_up", class = "quorrin_bad_argument")
  swaptions <- swaption_quotes(1, 1, vol = 0.01, curve = equity_curve)
  expect_error(Quorrin::model_price(gbm_model(0.2), swaptions), class = "quorrin_bad_argument")
})

test_that("Kou's Fourier prices: each strike alone as among others, within bounds in the wings", {
  jumps <- jumps_double_exp(lambda = 2, eta_up = 12, eta_down = 6, p_up = 0.35)
  K <- c(1, 5, 20, 60, 90, 100, 110, 150, 300, 1000, 10000)
  for (expiry in c(1/365, 1/52, 0.25, 5)) {
    discount <- exp(-0.03 * expiry)
    forward <- 100 * exp(-0.01 * expiry) / discount
    price <- function(strike, omega = 1) {
      n <- length(strike)
      Quorrin:::kou_price(rep(forward, n), strike, rep(discount, n), 0.2, rep(expiry, n),
                          rep(omega, n), jumps, NULL)
    }
    calls <- price(K)
    expect_identical(vapply(K, price, 0), calls, info = expiry)
    lower <- discount * pmax(forward - K, 0)
    expect_true(all(calls >= lower - 4 * .Machine$double.eps * pmax(100, K)), info = expiry)
    expect_true(all(calls <= discount * forward * (1 + 4 * .Machine$double.eps)), info = expiry)
    puts <- price(K, -1)
    expect_true(all(puts >= 0 & puts <= discount * K * (1 + 4 * .Machine$double.eps)),
                info = expiry)
  }
})

test_that("a characteristic function whose integral cannot converge ends in a classed error", {
  # Kou without a diffusion: |phi| falls to exp(-lambda T), not to 0.
  jumps <- jumps_double_exp(lambda = 2, eta_up = 12, eta_down = 6, p_up = 0.35)
  phi <- Quorrin:::kou_characteristic(0, 1, jumps)
  expect_error(Quorrin:::fourier_call(phi, c(80, 100), 1, 0.03),
               "did not reach its tolerance", class = "quorrin_fourier_inaccurate")
})
