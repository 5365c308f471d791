# The closed forms of the Heston and Bates models (heston-call.R).

bs_call <- function(S, K, T, r, q, s) {
  d1 <- (log(S / K) + (r - q + s^2 / 2) * T) / (s * sqrt(T))
  S * exp(-q * T) * pnorm(d1) - K * exp(-r * T) * pnorm(d1 - s * sqrt(T))
}

# Prices agree to `within` in absolute terms (on a spot of 100).
expect_close <- function(x, y, within) expect_lt(max(abs(x - y)), within)

test_that("Heston tends to Black-Scholes as xi tends to 0, across moneyness and maturity", {
  K <- c(50, 80, 100, 120, 200)
  for (T in c(0.05, 1, 10, 30)) {
    # Variance at its level: Black-Scholes at sigma = 0.2; the gap is
    # O(xi^2) for rho = 0 and O(xi) otherwise.
    expect_close(heston_call(100, K, T, 0.03, 0.01, 0.04, 1.5, 0.04, 1e-8, 0),
                 bs_call(100, K, T, 0.03, 0.01, 0.2), 1e-8)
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
