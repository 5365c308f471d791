# Heston and Bates paths (sim_heston()): the laws against the closed forms,
# the identity promise under streams, known answers and refusals.

feller <- list(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.3, rho = -0.7)   # 2 k th / xi^2 = 1.33
no_feller <- list(v0 = 0.04, kappa = 0.5, theta = 0.04, xi = sqrt(0.4), rho = -0.7)  # 0.1

heston_set <- function(p, n, horizon, delta, mu = 0.03, ...) {
  sim_heston(n, horizon, delta, S0 = 100, v0 = p$v0, kappa = p$kappa, theta = p$theta,
             xi = p$xi, rho = p$rho, mu = mu, ...)
}

# The values of paths, without their attributes.
values_of <- function(x) matrix(as.vector(x), NROW(x))

within_se <- function(x, target, k = 4) {
  expect_lt(abs(mean(x) - target), k * sd(x) / sqrt(length(x)))
}

test_that("the deflated price is a martingale and the variance has its mean, monthly and yearly", {
  r <- 0.03
  for (p in list(feller, no_feller)) for (delta in c(1 / 12, 1)) {
    set <- heston_set(p, 1e5, 5, delta, rng = streams(11), threads = 3)
    times <- c(1, 5)
    rows <- 1 + round(times / delta)
    for (k in seq_along(times)) {
      within_se(exp(-r * times[k]) * set$price[rows[k], ], 100)
      within_se(set$variance[rows[k], ],
                p$theta + (p$v0 - p$theta) * exp(-p$kappa * times[k]))
    }
  }
})

test_that("call prices of the paths agree with heston_call() across moneyness and maturity", {
  for (p in list(feller, no_feller)) {
    set <- heston_set(p, 1e5, 2, 1 / 12, rng = streams(5), threads = 3)
    for (T in c(0.5, 2)) {
      S <- set$price[1 + T * 12, ]
      for (K in c(80, 100, 125)) {
        within_se(exp(-0.03 * T) * pmax(S - K, 0),
                  heston_call(100, K, T, 0.03, 0, p$v0, p$kappa, p$theta, p$xi, p$rho))
      }
    }
  }
})

test_that("Bates paths, both jump laws, are compensated martingales with the closed-form prices", {
  laws <- list(jumps_lognormal(lambda = 1, mu_jump = -0.08, sigma_jump = 0.2),
               jumps_double_exp(lambda = 1, eta_up = 12, eta_down = 8, p_up = 0.4))
  for (jumps in laws) {
    for (rng in list(streams(3), NULL)) {
      set.seed(3)
      set <- heston_set(feller, 1e5, 1, 1 / 12, jumps = jumps, rng = rng, threads = 3)
      S <- set$price[13, ]
      within_se(exp(-0.03) * S, 100)
      for (K in c(85, 100, 115)) {
        within_se(exp(-0.03) * pmax(S - K, 0),
                  heston_call(100, K, 1, 0.03, 0, feller$v0, feller$kappa, feller$theta,
                              feller$xi, feller$rho, jumps = jumps))
      }
    }
  }
})

test_that("R's generators: the martingale and the price law, and given shocks drive the paths", {
  set.seed(8)
  set <- heston_set(no_feller, 1e5, 1, 1, chunk_size = if (blocks_available()) 40000)
  within_se(exp(-0.03) * set$price[2, ], 100)
  within_se(set$variance[2, ], 0.04)
  # rho = 0: the price's shocks are its independent ones, bit for bit.
  p <- modifyList(feller, list(rho = 0))
  set.seed(9)
  drawn <- heston_set(p, 50, 2, 0.25)
  set.seed(9)
  eps <- list(variance = shocks(50, 2, 0.25), price = shocks(50, 2, 0.25))
  expect_identical(heston_set(p, 50, 2, 0.25, eps = eps), drawn)
  # The variance is the CIR QE path of its shocks.
  expect_identical(values_of(drawn$variance), values_of(sim_cir(50, 2, 0.25, 0.04,
    c(p$kappa * p$theta, p$kappa, p$xi), eps = eps$variance, method = "qe")))
  # Correlated shocks: the price's Brownian increments follow eps$price.
  rho <- matrix(c(1, -0.7, -0.7, 1), 2)
  e <- correlated_shocks(2000, 2, 0.25, rho)
  set <- heston_set(feller, 2000, 2, 0.25, eps = list(variance = e[[1]], price = e[[2]]))
  expect_gt(cor(as.vector(diff(log(set$price))), as.vector(e[[2]])), 0.9)
})

test_that("under streams the kernel walks the stream's normals as R's routine does", {
  steps <- 6
  z <- shocks(7, 2 * steps, 1, rng = streams(21))
  params <- c(0.5, 0.04, sqrt(0.4), -0.7, 0)
  set <- sim_heston(7, 3, 0.5, S0 = 100, v0 = 0.04, kappa = 0.5, theta = 0.04, xi = sqrt(0.4),
                    rho = -0.7, mu = 0.03, rng = streams(21))
  walked <- .Call(asNamespace("Quorrin")$`_Quorrin_rHestonQE`, as.integer(steps), 0.5, 100,
                  0.04, params, 0.03, unclass(z)[2 * seq_len(steps) - 1, ],
                  unclass(z)[2 * seq_len(steps), ], matrix(0, 0, 0))
  # Under streams the step's exp, log, log1p and erfc are the portable ones,
  # on R's path the C library's: the same to rounding.
  expect_equal(values_of(set$price), walked$price, tolerance = 1e-12)
  expect_equal(values_of(set$variance), walked$variance, tolerance = 1e-12)
})

test_that("a scenario's paths depend only on the seed, its number and the model", {
  kou <- jumps_double_exp(lambda = 2, eta_up = 12, eta_down = 8, p_up = 0.4)
  one <- function(...) heston_set(no_feller, 40, 3, 0.25, jumps = kou, rng = streams(4), ...)
  all <- one(threads = 1)
  values <- function(set) lapply(unclass(set), function(f) values_of(f))
  expect_identical(values(one(threads = 3)), values(all))
  if (blocks_available()) expect_identical(values(one(threads = 2, chunk_size = 7)), values(all))
  subset <- one(scenarios = c(40, 3, 17), threads = 2)
  expect_identical(values(subset), values(all[, c(40, 3, 17)]))
  expect_identical(path_model(subset$price)$scenarios, c(40L, 3L, 17L))
})

test_that("known answers under streams", {
  set <- heston_set(no_feller, 3, 1, 0.5, rng = streams(2026),
                    jumps = jumps_lognormal(1, -0.1, 0.2))
  got <- sprintf("%a", c(set$price[3, ], set$variance[3, ]))
  expect_identical(got, c("0x1.78fde617a4e05p+6", "0x1.3e34fa8bd4326p+6", "0x1.7e2021b8d2ab6p+6",
                         "0x1.018f0da7fbf6p-2", "0x0p+0", "0x0p+0"))
})

test_that("sim_heston() and heston_model() refuse bad arguments with classed errors", {
  good <- list(n = 10, horizon = 1, delta = 0.5, S0 = 100, v0 = 0.04, kappa = 1,
               theta = 0.04, xi = 0.5, rho = -0.5, mu = 0.03)
  bad <- list(S0 = 0, v0 = -1, kappa = Inf, theta = -0.1, xi = 0, rho = -1.01, mu = NA,
              jumps = "merton", eps = list(1, 2), eps = list(variance = matrix(0, 2, 10)))
  for (k in seq_along(bad)) {
    args <- good
    args[[names(bad)[k]]] <- bad[[k]]
    expect_error(do.call(sim_heston, args), class = "quorrin_bad_argument",
                 info = names(bad)[k])
  }
  e <- list(variance = matrix(0, 2, 10), price = matrix(0, 2, 10))
  expect_error(do.call(sim_heston, c(good, list(eps = e, rng = streams(1)))),
               class = "quorrin_bad_argument")
  expect_error(heston_model(0.04, 1, 0.04, 0.5, -0.5, currency = "fx"),
               class = "quorrin_not_supported")
  expect_error(heston_model(0.04, 1, 0.04, -0.5, -0.5), class = "quorrin_bad_argument")
})

test_that("a declared Heston factor: its drivers, their correlation and its R-path hook", {
  m <- heston_model(0.04, 1.5, 0.04, 0.3, -0.6, S0 = 100)
  expect_identical(Quorrin:::model_drivers(m), c("price", "variance"))
  expect_identical(Quorrin:::model_correlation(m)["price", "variance"], -0.6)
  expect_identical(Quorrin:::factor_role(m), "asset")
  # In a scenario model under R's generators: the hand-built set, with the
  # rate's mean over each step as its deflator takes it (I / delta) less the
  # dividend as the expected return.
  drivers <- c("rate", "eq.price", "eq.variance")
  cor <- diag(3)
  dimnames(cor) <- list(drivers, drivers)
  cor["eq.price", "eq.variance"] <- cor["eq.variance", "eq.price"] <- -0.6
  cor["rate", "eq.price"] <- cor["eq.price", "rate"] <- 0.3
  model <- scenario_model(rate = ou_model(c(0.02 * 0.5, 0.5, 0.01), x0 = 0.02),
                          eq = heston_model(0.04, 1.5, 0.04, 0.3, -0.6, S0 = 100,
                                            dividend = 0.01), cor = cor)
  set <- simulate(model, 30, seed = 4, horizon = 2, delta = 0.5)
  set.seed(4)
  e <- correlated_shocks(30, 2, 0.5, cor)
  rate <- sim_ou(30, 2, 0.5, x0 = 0.02, theta = c(0.02 * 0.5, 0.5, 0.01), eps = e$rate,
                 deflator = TRUE)
  d <- unclass(rate$deflator)
  mu <- log(d[-5, ] / d[-1, ]) / 0.5 - 0.01
  direct <- sim_heston(30, 2, 0.5, 100, 0.04, 1.5, 0.04, 0.3, -0.6, mu = mu,
                       eps = list(variance = e$eq.variance, price = e$eq.price))
  expect_identical(values_of(set$eq), values_of(direct$price))
  expect_identical(values_of(set$eq.variance), values_of(direct$variance))
})

test_that("edge parameters: no variance, |rho| = 1, a tiny xi", {
  # No variance ever: the log price grows by mu delta a step, on both sources.
  x <- Reduce(function(x, i) x + 0.03 * 0.5, 1:4, log(100), accumulate = TRUE)
  for (rng in list(NULL, streams(1))) {
    set <- sim_heston(3, 2, 0.5, 100, 0, 1, 0, 0.5, -0.3, 0.03, rng = rng)
    expect_equal(values_of(set$price), matrix(c(100, exp(x[-1])), 5, 3), tolerance = 1e-15)
    expect_identical(values_of(set$variance), matrix(0, 5, 3))
  }
  # |rho| = 1: the price has no noise of its own; given shocks need no price part.
  for (rho in c(-1, 1)) {
    set.seed(2)
    eps <- list(variance = shocks(20, 1, 0.25), price = matrix(NaN, 4, 20))
    a <- sim_heston(20, 1, 0.25, 100, 0.04, 1, 0.04, 0.5, rho, 0.03, eps = eps)
    b <- sim_heston(20, 1, 0.25, 100, 0.04, 1, 0.04, 0.5, rho, 0.03, rng = streams(2))
    expect_true(all(is.finite(a$price)) && all(is.finite(b$price)))
  }
  # A tiny xi: Black-Scholes at sigma = 0.2 within Monte Carlo error.
  set <- sim_heston(1e5, 1, 0.25, 100, 0.04, 1, 0.04, 1e-6, -0.5, 0.03, rng = streams(9),
                    threads = 3)
  S <- set$price[5, ]
  d1 <- (log(100 / 100) + (0.03 + 0.02)) / 0.2
  bs <- 100 * pnorm(d1) - 100 * exp(-0.03) * pnorm(d1 - 0.2)
  within_se(exp(-0.03) * pmax(S - 100, 0), bs)
})
