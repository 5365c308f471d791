# Every model's closed-form transition law under streams, at 1e6 draws:
# KS tests against R's distribution functions and moments within about 4.5
# standard errors. Seeds are fixed, so the tests are deterministic.

expect_mean_near <- function(x, mean, sd, label = NULL) {
  expect_lt(abs(base::mean(x) - mean), 4.5 * sd / sqrt(length(x)), label = label)
}

test_that("OU paths follow the exact Gaussian law after many steps", {
  theta <- c(0.5 * 0.04, 0.5, 0.02)
  x0 <- 0.01
  horizon <- 5
  x <- unclass(sim_ou(1e6, horizon, 1, x0, theta, rng = streams(201), threads = 2))[6, ]
  k <- exp(-theta[2] * horizon)
  mean <- 0.04 + (x0 - 0.04) * k
  sd <- theta[3] * sqrt((1 - k^2) / (2 * theta[2]))
  expect_gt(suppressWarnings(ks.test(x, "pnorm", mean, sd))$p.value, 1e-4)
  # The Euler scheme's one step is normal with the Euler mean and variance.
  e <- sim_ou(1e6, 1, 1, x0, theta, method = "euler", rng = streams(202), threads = 2)[2, ]
  expect_gt(suppressWarnings(ks.test(e, "pnorm", x0 + theta[1] - theta[2] * x0,
                                     theta[3]))$p.value, 1e-4)
})

test_that("CIR paths follow the noncentral chi-square law in both draw branches", {
  for (theta in list(c(0.5 * 0.03, 0.5, 0.1), c(0.002, 0.5, 0.1))) {
    x0 <- 0.02
    horizon <- 2
    x <- unclass(sim_cir(1e6, horizon, 1, x0, theta, rng = streams(203), threads = 2))[3, ]
    k <- exp(-theta[2] * horizon)
    c <- theta[3]^2 * (1 - k) / (4 * theta[2])
    d <- 4 * theta[1] / theta[3]^2
    ncp <- x0 * k / c
    # R's noncentral pchisq is slow: the KS test takes the first 50,000.
    expect_gt(suppressWarnings(ks.test(x[1:5e4] / c, "pchisq", df = d, ncp = ncp))$p.value,
              1e-4, label = d)
    expect_mean_near(x / c, d + ncp, sqrt(2 * (d + 2 * ncp)), label = d)
    expect_true(all(x >= 0))
  }
})

test_that("GBM log prices are normal with the per-step drift and volatility", {
  sigma <- c(0.1, 0.3, 0.2, 0.15)
  mu <- 0.05
  S <- unclass(sim_gbm(1e6, 1, 1/4, 100, mu, sigma, rng = streams(204), threads = 2))[5, ]
  mean <- log(100) + sum((mu - sigma^2 / 2) / 4)
  expect_gt(suppressWarnings(ks.test(log(S), "pnorm", mean, sqrt(sum(sigma^2) / 4)))$p.value,
            1e-4)
})

test_that("log-normal and double-exponential jumps have the moments of their laws", {
  delta <- 0.5
  merton <- jumps_lognormal(lambda = 3, mu_jump = -0.1, sigma_jump = 0.2)
  m <- log(0.9) - 0.02
  j <- log(sim_gbm(1e6, 1, delta, 1, 0, 0, jumps = merton, rng = streams(205),
                   threads = 2)[2, ])
  lam <- 3 * delta
  expect_mean_near(j, lam * m, sqrt(lam * (0.04 + m^2)))
  expect_mean_near((j - lam * m)^2, lam * (0.04 + m^2), sd(j^2))
  expect_equal(mean(j == 0), exp(-lam), tolerance = 0.01)

  kou <- jumps_double_exp(lambda = 2, eta_up = 10, eta_down = 5, p_up = 0.3)
  j <- log(sim_gbm(1e6, 1, delta, 1, 0, 0, jumps = kou, rng = streams(206), threads = 2)[2, ])
  lam <- 2 * delta
  mean_jump <- 0.3 / 10 - 0.7 / 5
  second <- 0.3 * 2 / 100 + 0.7 * 2 / 25
  expect_mean_near(j, lam * mean_jump, sqrt(lam * second))
  expect_mean_near((j - lam * mean_jump)^2, lam * second, sd(j^2))
  expect_equal(mean(j == 0), exp(-lam), tolerance = 0.01)
  # A single jump is up with probability p_up: the binomial split.
  one <- sim_gbm(1e6, 1, 1, 1, 0, 0, jumps = jumps_double_exp(0.05, 10, 5, 0.3),
                 rng = streams(207), threads = 2)[2, ]
  jumped <- log(one)[one != 1]
  expect_lt(abs(mean(jumped > 0) - 0.3 * 1.0), 0.02)
  # With diffusion, the expected price is S0 exp(mu t + lambda t (E[V] - 1)).
  S <- unclass(sim_gbm(1e6, 1, 1, 100, 0.05, 0.2, jumps = kou, rng = streams(208),
                       threads = 2))[2, ]
  EV <- 0.3 * 10 / 9 + 0.7 * 5 / 6
  expect_equal(mean(S), 100 * exp(0.05 + 2 * (EV - 1)), tolerance = 4.5 * sd(S) / 1e3 / mean(S))
})
