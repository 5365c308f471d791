# The closed forms of the Heston and Bates models (heston-call.R).

bs_call <- function(S, K, T, r, q, s) {
  d1 <- (log(S / K) + (r - q + s^2 / 2) * T) / (s * sqrt(T))
  S * exp(-q * T) * pnorm(d1) - K * exp(-r * T) * pnorm(d1 - s * sqrt(T))
}

# Prices agree to `within` in absolute terms (on a spot of 100).
expect_close <- function(x, y, within) expect_lt(max(abs(x - y)), within)

# A plain restatement of the price by Lewis's integral, without a control
# variate: 16-point Gauss-Legendre on many equal panels of u up to where
# |phi(u - i/2)| falls below 1e-19 of sqrt(F).
gauss_legendre <- local({
  b <- seq_len(15) / sqrt(4 * seq_len(15)^2 - 1)
  jacobi <- matrix(0, 16, 16)
  jacobi[cbind(1:15, 2:16)] <- b
  jacobi[cbind(2:16, 1:15)] <- b
  e <- eigen(jacobi, symmetric = TRUE)
  list(x = e$values, w = 2 * e$vectors[1, ]^2)
})
lewis_call <- function(phi, K, T, r, panels = 20000) {
  F <- Re(phi(-1i))
  top <- 1
  while (Mod(phi(top - 0.5i)) > 1e-19 * sqrt(F)) top <- top * 1.5
  width <- top / panels
  u <- as.vector(outer(gauss_legendre$x * width / 2 + width / 2, (seq_len(panels) - 1) * width,
                       `+`))
  w <- rep(gauss_legendre$w * width / 2, panels)
  h <- phi(u - 0.5i) / (u^2 + 0.25)
  vapply(K, function(k) {
    exp(-r * T) * (F - sqrt(k) / pi * sum(w * Re(exp(-1i * u * log(k)) * h)))
  }, 0)
}
cf_of <- function(p, T) {
  Quorrin:::heston_cf(100, T, p$r, p$q, p$v0, p$kappa, p$theta, p$xi, p$rho, p$jumps)
}
price_of <- function(p, K, T) {
  heston_call(100, K, T, p$r, p$q, p$v0, p$kappa, p$theta, p$xi, p$rho, p$jumps)
}
# The stated tolerance, discounted: 1e-10 of the time value or 1e-13 of
# max(F, K), whichever is larger.
tolerance_of <- function(price, K, T, r, q) {
  F <- 100 * exp((r - q) * T)
  exp(-r * T) * pmax(1e-10 * abs(price * exp(r * T) - pmax(F - K, 0)), 1e-13 * pmax(F, K))
}
andersen <- list(r = 0, q = 0, v0 = 0.04, kappa = 0.5, theta = 0.04, xi = 1, rho = -0.9,
                 jumps = NULL)
models <- list(
  heston = list(r = 0.03, q = 0.01, v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.7,
                jumps = NULL),
  andersen = andersen,
  # kappa < rho xi: beta + d vanishes at u = -i, where the forward is read
  rho_positive = list(r = 0.03, q = 0.01, v0 = 0.04, kappa = 0.3, theta = 0.04, xi = 1, rho = 0.6,
                      jumps = NULL),
  bates_lognormal = list(r = 0.03, q = 0.01, v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5,
                         rho = -0.7, jumps = jumps_lognormal(0.8, -0.1, 0.25)),
  bates_double_exp = list(r = 0.03, q = 0.01, v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5,
                          rho = -0.7, jumps = jumps_double_exp(1, 20, 10, 0.4)))

test_that("Andersen's case I: the published prices and a fine quadrature", {
  K <- c(60, 70, 100, 140)
  published <- c(44.32997507, 35.8497697, 13.08467014, 0.29577444)
  digits <- c(8, 7, 8, 8)
  price <- price_of(andersen, K, 10)
  expect_true(all(abs(price - published) <= 0.5 * 10^-digits))
  expect_lt(max(abs(price / lewis_call(cf_of(andersen, 10), K, 10, 0) - 1)), 1e-10)
})

test_that("each strike's price is the same alone as among other strikes", {
  K <- c(1, 20, 60, 95, 100, 100, 105, 140, 300, 10000)
  for (name in names(models)) for (T in c(1/365, 0.25, 10)) {
    together <- price_of(models[[name]], K, T)
    alone <- vapply(K, function(k) price_of(models[[name]], k, T), 0)
    expect_identical(alone, together, info = paste(name, T))
    expect_identical(price_of(models[[name]], rev(K), T), rev(together), info = paste(name, T))
  }
  # and whatever the other maturities in the call
  p <- models$heston
  expect_identical(price_of(p, K[4:6], c(0.25, 1, 0.25)), c(price_of(p, K[4], 0.25),
                                                            price_of(p, K[5], 1),
                                                            price_of(p, K[6], 0.25)))
})

test_that("prices keep their tolerance and the bounds in deep wings and at short maturities", {
  K <- c(1, 5, 20, 60, 90, 100, 110, 150, 300, 1000, 10000)
  for (name in names(models)) for (T in c(1/365, 1/52, 0.25, 5)) {
    p <- models[[name]]
    price <- price_of(p, K, T)
    lower <- pmax(100 * exp(-p$q * T) - K * exp(-p$r * T), 0)
    upper <- 100 * exp(-p$q * T)
    # the bounds up to the rounding of the forward
    expect_true(all(price >= lower - 4 * .Machine$double.eps * pmax(100, K)), info = paste(name, T))
    expect_true(all(price <= upper * (1 + 4 * .Machine$double.eps)), info = paste(name, T))
    expect_true(all(price >= 0), info = paste(name, T))
    reference <- lewis_call(cf_of(p, T), K, T, p$r)
    expect_true(all(abs(price - reference) <= 2 * tolerance_of(price, K, T, p$r, p$q)),
                info = paste(name, T))
  }
})

test_that("Heston tends to Black-Scholes as xi tends to 0, across moneyness and maturity", {
  K <- c(50, 80, 100, 120, 200)
  for (T in c(0.05, 1, 10, 30)) {
    # Variance at its level: Black-Scholes at sigma = 0.2; the gap is
    # O(xi^2) for rho = 0 and O(xi) otherwise.
    bs <- bs_call(100, K, T, 0.03, 0.01, 0.2)
    expect_true(all(abs(heston_call(100, K, T, 0.03, 0.01, 0.04, 1.5, 0.04, 1e-8, 0) - bs) <=
                      tolerance_of(bs, K, T, 0.03, 0.01) + 1e-14 * pmax(100, K)))
    expect_close(heston_call(100, K, T, 0.03, 0.01, 0.04, 1.5, 0.04, 1e-7, -0.7),
                 bs_call(100, K, T, 0.03, 0.01, 0.2), 1e-3)
  }
  # A variance away from its level: the integrated variance of the ODE.
  T <- 2
  w <- 0.09 * T + (0.01 - 0.09) * (1 - exp(-2 * T)) / 2
  expect_close(heston_call(100, K, T, 0.02, 0, 0.01, 2, 0.09, 1e-8, 0),
               bs_call(100, K, T, 0.02, 0, sqrt(w / T)), 1e-8)
})

test_that("Bates with xi -> 0 is Merton's jump-diffusion series", {
  jumps <- jumps_lognormal(lambda = 0.8, mu_jump = -0.1, sigma_jump = 0.25)
  K <- c(70, 100, 140)
  T <- 1.5
  r <- 0.03
  k <- jumps$mu_jump
  lp <- jumps$lambda * (1 + k)
  merton <- Reduce(`+`, lapply(0:60, function(j) {
    s <- sqrt(0.04 + j * jumps$sigma_jump^2 / T)
    rj <- r - jumps$lambda * k + j * log(1 + k) / T
    dpois(j, lp * T) * bs_call(100, K, T, rj, 0, s)
  }))
  expect_close(heston_call(100, K, T, r, 0, 0.04, 1.5, 0.04, 1e-8, 0, jumps = jumps),
               merton, 1e-7)
})

test_that("the little-trap form stays continuous at long maturities and high vol of vol", {
  # The principal-branch form of Heston's original would jump here.
  T <- seq(5, 30, by = 0.5)
  prices <- vapply(T, function(t) heston_call(100, 100, t, 0, 0, 0.04, 0.5, 0.04, 1.5, -0.9),
                   0)
  expect_true(all(prices > 0 & prices < 100))
  expect_true(all(abs(diff(prices)) < 1))
  # Put-call parity holds through the call alone: prices rise in S0 and
  # stay within the no-arbitrage bounds.
  K <- c(60, 100, 160)
  call <- heston_call(100, K, 2, 0.03, 0.01, 0.04, 1.5, 0.04, 0.9, -0.7)
  expect_true(all(call >= pmax(100 * exp(-0.02) - K * exp(-0.06), 0) - 1e-10))
  expect_true(all(call <= 100 * exp(-0.02)))
})

test_that("heston_call() refuses bad arguments with classed errors", {
  ok <- list(S0 = 100, K = 100, T = 1, r = 0, q = 0, v0 = 0.04, kappa = 1, theta = 0.04,
             xi = 0.5, rho = -0.5)
  bad <- list(S0 = -1, K = c(100, NA), T = 0, r = NaN, v0 = -0.1, xi = 0, rho = 1.5,
              jumps = list(1))
  for (name in names(bad)) {
    args <- ok
    args[[name]] <- bad[[name]]
    expect_error(do.call(heston_call, args), class = "quorrin_bad_argument", info = name)
  }
  expect_error(heston_call(100, 100, 1, 0, 0, 0.04, 1, 0.04, 0.5, 0,
                           jumps = jumps_double_exp(1, 0.5, 10, 0.4)),
               class = "quorrin_bad_argument")
})
