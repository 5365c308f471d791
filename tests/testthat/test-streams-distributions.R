# The variates under streams, tested by their laws at 1e6 draws against R's
# own distribution functions. Seeds are fixed, so the tests are
# deterministic; bounds are about 4.5 standard errors or p > 1e-4.

# The standard error bound of a sample mean.
expect_mean_near <- function(x, mean, sd, label = NULL) {
  expect_lt(abs(base::mean(x) - mean), 4.5 * sd / sqrt(length(x)), label = label)
}

test_that("shocks are standard normal: KS and the first four moments", {
  z <- as.vector(shocks(1000, 1000, 1, rng = streams(101), threads = 2))
  expect_length(z, 1e6)
  expect_gt(suppressWarnings(ks.test(z, "pnorm"))$p.value, 1e-4)
  expect_mean_near(z, 0, 1)
  expect_mean_near(z^2, 1, sqrt(2))
  expect_mean_near(z^3, 0, sqrt(15))
  expect_mean_near(z^4, 3, sqrt(96))
  # The tails of the ziggurat beyond its last layer.
  expect_equal(mean(abs(z) > 3.5), 2 * pnorm(-3.5), tolerance = 0.15)
})

test_that("adjacent scenarios' streams and the factors' substreams are independent", {
  z <- shocks(60, 20000, 1, rng = streams(102), threads = 2)
  r <- cor(z)
  off <- r[upper.tri(r)]
  expect_lt(max(abs(off)), 5 / sqrt(20000))
  expect_lt(abs(mean(off)), 4.5 / sqrt(20000 * length(off)))
  # Scenario j at step i against scenario j + 1 at step i + 1.
  lagged <- cor(as.vector(z[-1, -60]), as.vector(z[-20000, -1]))
  expect_lt(abs(lagged), 4.5 / sqrt(length(z)))
  # Neighbouring seeds are unrelated too.
  other <- shocks(60, 20000, 1, rng = streams(103), threads = 2)
  expect_lt(abs(cor(as.vector(z), as.vector(other))), 4.5 / sqrt(length(z)))
  f <- correlated_shocks(200, 5000, 1, cor = diag(3), rng = streams(104), threads = 2)
  r3 <- cor(cbind(as.vector(f[[1]]), as.vector(f[[2]]), as.vector(f[[3]])))
  expect_lt(max(abs(r3[upper.tri(r3)])), 4.5 / sqrt(1e6))
})

test_that("correlated shocks have the correlation asked for", {
  rho <- matrix(c(1, 0.5, -0.3, 0.5, 1, 0.2, -0.3, 0.2, 1), 3)
  f <- correlated_shocks(1000, 1000, 1, cor = rho, rng = streams(105), threads = 2)
  r <- cor(sapply(f, as.vector))
  expect_lt(max(abs(r - rho)), 4.5 / sqrt(1e6))
  for (x in f) expect_mean_near(as.vector(x)^2, 1, sqrt(2))
})

test_that("gamma variates follow R's gamma law for small, unit and large shapes", {
  # A CIR step from 0 has noncentrality 0: c times a chi-square with d
  # degrees of freedom, from a gamma of shape 0.2 alone (d <= 1), from Z^2
  # and a gamma of shape 1 (d = 3), or from Z^2 and a gamma of shape 3.5
  # or 19.5 (d = 8, 40).
  for (d in c(0.4, 3, 8, 40)) {
    theta <- c(d * 0.1^2 / 4, 0.5, 0.1)
    x <- unclass(sim_cir(1e6, 1, 1, 0, theta, rng = streams(106), threads = 2))[2, ]
    k <- exp(-0.5)
    c <- 0.1^2 * (1 - k) / (4 * 0.5)
    expect_gt(suppressWarnings(ks.test(x / c, "pchisq", df = d))$p.value, 1e-4, label = d)
    expect_mean_near(x / c, d, sqrt(2 * d), label = d)
  }
})

test_that("Poisson counts follow R's Poisson law by inversion and by PTRD", {
  # Log-normal jumps of a fixed log size 1 (sigma_jump = 0, mu_jump = e - 1)
  # on a path without diffusion: the log return of a step is its count.
  for (lambda in c(0.3, 4, 35)) {
    jumps <- jumps_lognormal(lambda, exp(1) - 1, 0)
    S <- unclass(sim_gbm(1e6, 1, 1, 1, 0, 0, jumps = jumps, rng = streams(107), threads = 2))
    counts <- round(log(S[2, ]))
    expect_equal(log(S[2, ]), counts, tolerance = 1e-12)
    top <- qpois(1 - 1e-6, lambda)
    observed <- tabulate(pmin(counts, top) + 1, top + 1)
    expected <- c(dpois(0:(top - 1), lambda), ppois(top - 1, lambda, lower.tail = FALSE)) * 1e6
    keep <- expected >= 5
    statistic <- sum((observed[keep] - expected[keep])^2 / expected[keep])
    expect_gt(pchisq(statistic, sum(keep) - 1, lower.tail = FALSE), 1e-4, label = lambda)
  }
})

test_that("counts beyond 64-bit integers follow their laws instead of giving NaN", {
  # Exact CIR with d = 0.576 <= 1 from x0 = 2^53 - 1: the Poisson count of
  # the mixture has a mean near 4.6e15. One step of 0.25 years.
  theta <- c(0.9, 0.004, 2.5)
  x0 <- 2^53 - 1
  x1 <- sim_cir(4000, 0.25, 0.25, x0, theta, rng = streams(7), threads = 2)[2, ]
  k <- exp(-theta[2] * 0.25)
  mean_x1 <- x0 * k + theta[1] / theta[2] * (1 - k)
  var_x1 <- x0 * theta[3]^2 * (k - k^2) / theta[2] +
    theta[1] * theta[3]^2 * (1 - k)^2 / (2 * theta[2]^2)
  expect_false(anyNA(x1))
  expect_mean_near(x1 - mean_x1, 0, sqrt(var_x1))
  expect_equal(sd(x1), sqrt(var_x1), tolerance = 0.1)
  # Log-normal jumps of 1e16 a year, each of log size near 1e-8: the count's
  # standard deviation, 1e8, moves the log price by about 1, beside a
  # diffusion of 0.2 and a drift that takes the jumps' 1e8 back. R's
  # generators, whose Poisson counts are exact at any mean, give the law.
  jumps <- jumps_lognormal(lambda = 1e16, mu_jump = 1e-8, sigma_jump = 1e-12)
  log_step <- function(rng) {
    log(sim_gbm(4000, 1, 1, 100, mu = -1e8 + 0.02, sigma = 0.2, jumps = jumps, rng = rng)[2, ] / 100)
  }
  streamed <- log_step(streams(8))
  set.seed(8)
  reference <- log_step(NULL)
  expect_false(anyNA(streamed))
  expect_mean_near(streamed - mean(reference), 0, sqrt(2) * sd(reference))
  expect_equal(sd(streamed), sd(reference), tolerance = 0.1)
  # Double-exponential jumps as many: the up count is a binomial of that size.
  kou <- jumps_double_exp(lambda = 1e16, eta_up = 1e8, eta_down = 1e8, p_up = 0.5)
  expect_false(anyNA(sim_gbm(50, 1, 1, 100, 0.05, 0.2, jumps = kou, rng = streams(9))))
})

# The variates of one law from a stream, as the kernels draw them.
stream_variates <- function(law, a = 0, b = 0, count = 200000L, seed = 110) {
  native("streamVariates", seed, as.integer(count), law, a, b)
}

# Pearson's test of counts against a law's probabilities, the cells of
# expected count below 5 pooled into the upper tail.
expect_counts_follow <- function(x, density, upper, label) {
  top <- max(x, 1)
  expected <- c(density(0:(top - 1)), upper(top - 1)) * length(x)
  observed <- tabulate(x + 1, top + 1)
  keep <- expected >= 5
  pooled_expected <- c(expected[keep], sum(expected[!keep]))
  pooled_observed <- c(observed[keep], sum(observed[!keep]))
  used <- pooled_expected > 0
  statistic <- sum((pooled_observed[used] - pooled_expected[used])^2 / pooled_expected[used])
  expect_gt(pchisq(statistic, sum(used) - 1, lower.tail = FALSE), 1e-4, label = label)
}

test_that("exponential and gamma variates follow their laws", {
  e <- stream_variates(0, count = 1000000L)
  expect_gt(suppressWarnings(ks.test(e, "pexp"))$p.value, 1e-4)
  expect_mean_near(e, 1, 1)
  expect_mean_near((e - 1)^2, 1, sqrt(8))
  for (shape in c(0.3, 1, 2.5, 50)) {
    g <- stream_variates(1, shape, 2)
    expect_gt(suppressWarnings(ks.test(g, "pgamma", shape = shape, scale = 2))$p.value, 1e-4,
              label = shape)
  }
})

test_that("Poisson counts follow their law by inversion, by PTRD and at very large means", {
  for (mean in c(0.1, 3, 9.99, 10, 37, 1e5)) {
    x <- stream_variates(2, mean)
    expect_counts_follow(x, function(k) dpois(k, mean),
                         function(k) ppois(k, mean, lower.tail = FALSE), label = mean)
  }
  # A mean of 1e12, where the test of PTRD keeps its digits only in the
  # form without cancellation: the first two moments.
  x <- stream_variates(2, 1e12)
  expect_mean_near(x - 1e12, 0, 1e6)
  expect_equal(var(x), 1e12, tolerance = 0.03)
})

test_that("binomial counts follow their law by inversion and by halving", {
  # Sizes to 16 draw from the set-up laws; above n q = 10 by Knuth's halving.
  cases <- list(c(1, 0.3), c(16, 0.7), c(3, 0.999), c(40, 0.3), c(1000, 0.5),
                c(1e6, 0.02), c(1e6, 0.99999))
  for (case in cases) {
    x <- stream_variates(3, case[1], case[2])
    expect_counts_follow(x, function(k) dbinom(k, case[1], case[2]),
                         function(k) pbinom(k, case[1], case[2], lower.tail = FALSE),
                         label = toString(case))
  }
})
