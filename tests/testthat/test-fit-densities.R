# The transition densities behind the estimators: the CIR noncentral
# chi-square density, the Hh functions of the double-exponential jumps, and
# the Poisson mixtures of one step's log return.

cir_log_density <- Quorrin:::cir_log_density
log_dnoncentral_chisq <- Quorrin:::log_dnoncentral_chisq
log_bessel_i_scaled <- Quorrin:::log_bessel_i_scaled
log_density_jumps <- Quorrin:::log_density_jumps
log_hh <- Quorrin:::log_hh

# The noncentral chi-square log density as the Poisson mixture of central
# ones, summed in logs over every term that matters.
brute_log_dchisq <- function(u, degrees, noncentrality) {
  centre <- sqrt(noncentrality * u) / 2
  terms <- max(0, floor(centre - 40 * sqrt(centre) - 40)):ceiling(centre + 40 * sqrt(centre) + 40)
  log_terms <- dpois(terms, noncentrality / 2, log = TRUE) +
    dchisq(u, degrees + 2 * terms, log = TRUE)
  top <- max(log_terms)
  top + log(sum(exp(log_terms - top)))
}

test_that("the scaled Bessel function agrees with besselI() where that is accurate", {
  z <- c(1e-3, 0.1, 1, 10, 100, 1e3, 1e4, 4e4)
  # besselI() itself loses precision for small arguments of large orders.
  smallest <- c(`-0.7` = 0, `0` = 0, `0.5` = 0, `3` = 0, `20` = 0, `49.9` = 0, `50` = 0,
                `80` = 0.1, `300` = 100, `2000` = 1e4)
  for (nu in names(smallest)) {
    at <- z[z >= smallest[[nu]]]
    order <- as.numeric(nu)
    expect_equal(log_bessel_i_scaled(at, order), log(besselI(at, order, expon.scaled = TRUE)),
                 tolerance = 1e-10, info = nu)
  }
  # Beyond besselI()'s reach, the leading term of the power series.
  expect_equal(log_bessel_i_scaled(1e-20, 40), 40 * log(5e-21) - lgamma(41) - 1e-20)
})

test_that("the noncentral chi-square log density is the Poisson mixture, also in the tails", {
  # (u, degrees, noncentrality): central values, five to thirty standard
  # deviations out, arguments beyond besselI()'s range, large orders
  cases <- rbind(c(16, 6, 10), c(232.3, 6, 10), c(475.8, 0.5, 50), c(2906, 6, 1e3),
                 c(8976, 600, 1e4), c(2.2e5, 0.8, 2e5), c(3e5, 140, 2e5), c(1.01e6, 98, 1e6),
                 c(1.05e6, 49, 1e6), c(0.9e6, 20, 1e6), c(3, 1.5, 0.01))
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    expect_equal(log_dnoncentral_chisq(case[1], case[2], case[3]),
                 brute_log_dchisq(case[1], case[2], case[3]), tolerance = 1e-10,
                 info = paste(case, collapse = ", "))
  }
})

test_that("the CIR log density matches dchisq() in the body and integrates to 1", {
  # (theta, delta, x): monthly, daily, a small degrees of freedom, a rate near 0
  cases <- list(list(c(0.02, 0.5, 0.1), 1/12, 0.03), list(c(0.02, 0.5, 0.05), 1/252, 0.04),
                list(c(0.004, 1, 0.2), 1/12, 0.01), list(c(0.03, 1, 0.1), 1/4, 1e-4))
  for (case in cases) {
    theta <- case[[1]]
    delta <- case[[2]]
    x <- case[[3]]
    k <- exp(-theta[2] * delta)
    scale <- theta[3]^2 * (1 - k) / (4 * theta[2])
    degrees <- 4 * theta[1] / theta[3]^2
    mean <- x * k + theta[1] / theta[2] * (1 - k)
    sd <- sqrt(scale^2 * 2 * (degrees + 2 * x * k / scale))
    body <- pmax(mean + sd * seq(-3, 3, by = 0.5), mean / 100)
    expect_equal(cir_log_density(body, x, theta, delta),
                 dchisq(body / scale, degrees, ncp = x * k / scale, log = TRUE) - log(scale),
                 tolerance = 1e-9)
    total <- integrate(function(y) exp(cir_log_density(y, x, theta, delta)), 0,
                       mean + 60 * sd, rel.tol = 1e-10, subdivisions = 1000)$value
    expect_equal(total, 1, tolerance = 1e-8)
  }
})

test_that("the Hh functions match numerical integration on both sides of the switch", {
  hh_integral <- function(n, z) {
    log_g <- function(t) n * log(t) - lgamma(n + 1) - (t + z)^2 / 2
    if (n == 0) return(0.5 * log(2 * pi) + pnorm(-z, log.p = TRUE))
    peak <- (-z + sqrt(z^2 + 4 * n)) / 2
    width <- 1 / sqrt(n / peak^2 + 1)
    top <- log_g(peak)
    top + log(integrate(function(t) exp(log_g(t) - top), max(0, peak - 40 * width),
                        peak + 40 * width, rel.tol = 1e-13, subdivisions = 2000)$value)
  }
  for (K in c(1, 3, 10, 40)) {
    for (z in c(-30, -3, 0, 0.5, 0.8, 1.2, 1.6, 3, 20)) {
      reference <- vapply(seq_len(K) - 1, hh_integral, numeric(1), z = z)
      expect_equal(as.vector(log_hh(z, K)), reference, tolerance = 1e-11,
                   info = sprintf("K = %d, z = %g", K, z))
    }
  }
})

jump_laws <- list(
  lognormal = jumps_lognormal(lambda = 4, mu_jump = -0.05, sigma_jump = 0.1),
  double_exp = jumps_double_exp(lambda = 4, eta_up = 15, eta_down = 8, p_up = 0.35),
  frequent = jumps_double_exp(lambda = 40, eta_up = 60, eta_down = 50, p_up = 0.6),
  one_sided = jumps_double_exp(lambda = 2, eta_up = 20, eta_down = 10, p_up = 1))

test_that("the jump densities integrate to 1 and their truncation keeps its bound", {
  for (name in names(jump_laws)) {
    jumps <- jump_laws[[name]]
    delta <- 0.25
    rate <- jumps$lambda * delta
    K <- Quorrin:::jump_terms(rate)
    density <- function(r) exp(log_density_jumps(r, 0.05, 0.2, jumps, delta, K))
    total <- integrate(density, -Inf, Inf, rel.tol = 1e-10, subdivisions = 2000)$value
    expect_equal(total, 1, tolerance = 1e-8, info = name)
    r <- seq(-1, 1, by = 0.01)
    more <- exp(log_density_jumps(r, 0.05, 0.2, jumps, delta, K + 30))
    bound <- Quorrin:::truncation_bound(rate, K, 0.2 * sqrt(delta))
    expect_true(all(more - density(r) <= bound * (1 + 1e-9) + 1e-15), info = name)
  }
})

test_that("simulated returns follow the jump densities (KS) and not the plain normal", {
  delta <- 0.25
  for (name in c("lognormal", "double_exp")) {
    jumps <- jump_laws[[name]]
    set.seed(7)
    paths <- sim_gbm(4000, 1, delta, S0 = 100, mu = 0.05, sigma = 0.2, jumps = jumps)
    returns <- log(paths[2, ] / paths[1, ])
    K <- Quorrin:::jump_terms(jumps$lambda * delta)
    grid <- seq(min(returns) - 1, max(returns) + 1, length.out = 40001)
    density <- exp(log_density_jumps(grid, 0.05, 0.2, jumps, delta, K))
    cdf <- cumsum(c(0, (density[-1] + density[-length(grid)]) / 2 * diff(grid)))
    expect_gt(ks.test(returns, approxfun(grid, cdf))$p.value, 0.01)
    plain <- function(q) pnorm(q, mean(returns), sd(returns))
    expect_lt(ks.test(returns, plain)$p.value, 1e-4)
  }
})
