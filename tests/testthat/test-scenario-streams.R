# A scenario model under per-scenario streams: the fused pass of
# scenario_streams(), tested through a small wrapper (simulate() is built on it
# elsewhere).

fused_set <- function(model, n, horizon = 2, delta = 0.25, seed = 7, threads = 2L,
                      chunk_size = NULL, scenarios = NULL, antithetic = FALSE) {
  grid <- grid_of(horizon, delta, NULL)
  run <- check_stream_run(streams(seed), scenarios, n, threads, chunk_size, NULL)
  scenario_streams(model, grid, run, antithetic, NULL)
}

# The numbers of paths, without their attributes.
values_of <- function(x) {
  x <- unclass(x)
  attributes(x) <- list(dim = dim(x))
  x
}

drivers <- c("rate", "fx.spot", "fx.foreign", "equity")
named_cor <- function(values) matrix(values, 4, dimnames = list(drivers, drivers))
test_cor <- named_cor(c(1, 0.3, -0.2, 0.1,
                        0.3, 1, 0.25, 0.2,
                        -0.2, 0.25, 1, -0.4,
                        0.1, 0.2, -0.4, 1))
today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
abroad <- zero_curve(c(1, 5, 10, 30), yields = c(0.03, 0.032, 0.034, 0.035))
kou <- jumps_double_exp(lambda = 2, eta_up = 25, eta_down = 15, p_up = 0.3)
merton <- jumps_lognormal(lambda = 1, mu_jump = -0.05, sigma_jump = 0.1)

# CIR++ (exact, d = 7.5), equity with jumps and a dividend, FX against Vasicek++.
three_factor <- function(cor = test_cor, jumps = kou, rate_method = "exact",
                         measure = "risk_neutral", rate_theta = c(0.03 * 0.5, 0.5, 0.08)) {
  scenario_model(
    rate = cir_model(rate_theta, x0 = 0.02, curve = today, method = rate_method, premium = 0.1),
    equity = gbm_model(0.2, S0 = 100, jumps = jumps, dividend = 0.02, premium = 0.03),
    fx = fx_model(0.1, x0 = 1.1, premium = 0.01,
                  foreign = ou_model(c(0.03 * 0.3, 0.3, 0.01), x0 = 0.03, curve = abroad,
                                     premium = -0.2)),
    cor = cor, measure = measure)
}

test_that("the set holds every factor's paths with its declared model, then the deflator", {
  model <- three_factor()
  set <- fused_set(model, 5, seed = 11)
  expect_identical(names(set), c("rate", "equity", "fx", "fx.foreign", "deflator"))
  for (name in c("rate", "equity", "fx", "fx.foreign")) {
    record <- path_model(set[[name]])
    expect_identical(record$delta, 0.25)
    expect_identical(record$scenarios, 1:5)
    expect_identical(record$rng, streams(11))
    expect_identical(dim(set[[name]]), c(9L, 5L))
  }
  expect_identical(path_model(set$fx.foreign)$shift, list(curve = abroad))
  expect_s3_class(path_model(set$equity), "quorrin_model_gbm")
  expect_identical(unclass(set$equity)[1, ], rep(100, 5))
  expect_identical(unclass(set$fx)[1, ], rep(1.1, 5))
  expect_true(all(is.finite(unlist(lapply(set, unclass)))))
})

test_that("a scenario's columns depend on the seed and its number alone", {
  model <- three_factor()
  whole <- fused_set(model, 9, threads = 1L)
  expect_identical(fused_set(model, 9, threads = 3L), whole)
  if (blocks_available()) {
    expect_identical(lapply(fused_set(model, 9, threads = 2L, chunk_size = 4), unclass),
                     lapply(whole, unclass))
  }
  picked <- c(7, 2, 9, 4)
  subset <- fused_set(model, 9, threads = 3L, scenarios = picked)
  for (name in names(whole)) {
    expect_identical(values_of(subset[[name]]), values_of(whole[[name]])[, picked],
                     label = name)
  }
  expect_identical(path_model(subset$rate)$scenarios, as.integer(picked))
  expect_false(identical(fused_set(model, 9, seed = 8)$rate, whole$rate))
  # Scenarios stepped side by side in blocks: the same columns in any lane
  # of a full block or of the last, partial one.
  many <- fused_set(model, 21, threads = 1L)
  scattered <- c(21, 3, 17, 9, 1, 12, 8, 2, 20)
  subset <- fused_set(model, 21, threads = 1L, scenarios = scattered)
  for (name in names(many)) {
    expect_identical(values_of(subset[[name]]), values_of(many[[name]])[, scattered],
                     label = name)
  }
})

# Not exact CIR with d <= 1, whose law takes no normal: the fused pass still
# draws its driver's normal each step.
# An OU rate is sim_ou(deflator = TRUE)'s own stream call, r and the exact
# deflator; a CIR rate without a curve the simulator's, with the trapezoid
# deflator.
test_that("a one-factor model under streams is the simulator's own stream call", {
  with_deflator <- function(set) set$r
  cases <- list(
    list(model = ou_model(c(0.02, 0.5, 0.01), x0 = 0.03, curve = today),
         single = function(...) {
           sim_ou(..., x0 = 0.03, theta = c(0.02, 0.5, 0.01), curve = today, deflator = TRUE)
         }),
    # The exact law at a tiny speed goes through the Euler recursion on both.
    list(model = ou_model(c(0, 1e-9, 0.01), x0 = 0.03),
         single = function(...) sim_ou(..., x0 = 0.03, theta = c(0, 1e-9, 0.01), deflator = TRUE)),
    list(model = ou_model(c(0.02, 0.5, 0.01), x0 = 0.03, curve = today, method = "euler"),
         single = function(...) {
           sim_ou(..., x0 = 0.03, theta = c(0.02, 0.5, 0.01), curve = today, method = "euler",
                  deflator = TRUE)
         }),
    list(model = cir_model(c(0.03, 0.5, 0.1), x0 = 0.02),
         single = function(...) sim_cir(..., x0 = 0.02, theta = c(0.03, 0.5, 0.1))),
    list(model = cir_model(c(0.002, 0.5, 0.1), x0 = 0.02, method = "qe"),
         single = function(...) sim_cir(..., x0 = 0.02, theta = c(0.002, 0.5, 0.1), method = "qe")),
    list(model = cir_model(c(0.002, 0.5, 0.1), x0 = 0.02, method = "euler"),
         single = function(...) {
           sim_cir(..., x0 = 0.02, theta = c(0.002, 0.5, 0.1), method = "euler")
         })
  )
  for (case in cases) {
    set <- fused_set(scenario_model(rate = case$model), 6, scenarios = c(5, 2))
    single <- case$single(6, 2, 0.25, rng = streams(7), scenarios = c(5, 2))
    if (inherits(case$model, "quorrin_model_ou")) {
      expect_identical(values_of(set$rate), values_of(single$r))
      expect_identical(values_of(set$deflator), values_of(single$deflator))
    } else {
      expect_identical(values_of(set$rate), values_of(single))
      expect_equal(values_of(set$deflator), values_of(discount_factors(set$rate)),
                   tolerance = 1e-14)
      expect_identical(stats::tsp(set$deflator), stats::tsp(set$rate))
    }
  }
})

test_that("a CIR++ deflator is the trapezoid of x plus the shift fitted to its mean", {
  # The exp is the portable one under streams; x = r - phi to rounding.
  for (measure in c("risk_neutral", "real_world")) {
    model <- three_factor(measure = measure)
    set <- fused_set(model, 50, horizon = 5, delta = 1 / 12)
    rate <- model$factors$rate
    x <- values_of(set$rate) - curve_shift(factor_record(rate, 1 / 12), (0:60) / 12)
    integrals <- (x[-61, ] + x[-1, ]) / 2 / 12 + deflator_step_shifts(rate, 1 / 12, 60)
    d <- matrix(1, 61, 50)
    for (i in 1:60) d[i + 1, ] <- d[i, ] * exp(-integrals[i, ])
    expect_equal(values_of(set$deflator), d, tolerance = 1e-13, label = measure)
  }
})

# The standard shocks of OU (exact) and GBM (no jumps) paths, backed out of
# the paths; for the foreign rate with the drift the measure gives it.
ou_shocks <- function(x, theta, delta) {
  x <- unclass(x)
  k <- exp(-theta[2] * delta)
  m <- theta[1] / theta[2] * (1 - k)
  sd <- theta[3] * sqrt((1 - exp(-2 * theta[2] * delta)) / (2 * theta[2]))
  steps <- seq_len(nrow(x) - 1)
  (x[steps + 1, ] - (x[steps, ] * k + m)) / sd
}
gbm_shocks <- function(s, mu, sigma, delta) {
  l <- log(unclass(s))
  steps <- seq_len(nrow(l) - 1)
  (l[steps + 1, ] - l[steps, ] - (mu - sigma^2 / 2) * delta) / (sigma * sqrt(delta))
}
step_mean <- function(r) {
  r <- unclass(r)
  steps <- seq_len(nrow(r) - 1)
  (r[steps, ] + r[steps + 1, ]) / 2
}
gaussian_model <- function(cor, measure = "risk_neutral") {
  scenario_model(
    rate = ou_model(c(0.03 * 0.5, 0.5, 0.01), x0 = 0.02),
    equity = gbm_model(0.2, S0 = 100, dividend = 0.02, premium = 0.04),
    fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.03 * 0.3, 0.3, 0.01), x0 = 0.03)),
    cor = cor, measure = measure)
}
# The domestic rate's mean over each step as the drifts read it: I / delta,
# I the step's integral as the deflator took it.
gaussian_shocks <- function(set, model, delta) {
  rbar <- deflator_rate(set$deflator, delta)
  foreign <- model$factors$fx$foreign$parameters$theta
  foreign[1] <- foreign[1] - model$cor["fx.spot", "fx.foreign"] * foreign[3] * 0.1
  list(rate = ou_shocks(set$rate, model$factors$rate$parameters$theta, delta),
       fx.spot = gbm_shocks(set$fx, rbar - step_mean(set$fx.foreign), 0.1, delta),
       fx.foreign = ou_shocks(set$fx.foreign, foreign, delta),
       equity = gbm_shocks(set$equity, rbar - 0.02, 0.2, delta))
}

test_that("the drivers' shocks are standard normals correlated by cor", {
  model <- gaussian_model(test_cor)
  set <- fused_set(model, 4000, horizon = 5, delta = 1 / 4, threads = 3L)
  shocks <- gaussian_shocks(set, model, 1 / 4)
  pooled <- vapply(shocks, as.vector, numeric(20 * 4000))
  count <- nrow(pooled)
  realised <- stats::cor(pooled)
  # The standard error of a sample correlation, (1 - rho^2) / sqrt(N).
  se <- (1 - test_cor^2) / sqrt(count) + diag(4)
  expect_true(all(abs(realised - test_cor) < 5 * se))
  expect_true(all(abs(colMeans(pooled)) < 5 / sqrt(count)))
  expect_true(all(abs(apply(pooled, 2, stats::sd) - 1) < 5 / sqrt(2 * count)))
})

test_that("deflated equity (dividends reinvested) and exchange rate (times the foreign bank account) are martingales", {
  set <- fused_set(three_factor(), 20000, horizon = 5, delta = 1 / 12, threads = 3L, seed = 3)
  last <- 61
  deflator <- unclass(set$deflator)[last, ]
  foreign_account <- 1 / unclass(discount_factors(set$fx.foreign))[last, ]
  values <- list(equity = unclass(set$equity)[last, ] * exp(0.02 * 5) * deflator / 100,
                 fx = unclass(set$fx)[last, ] * deflator * foreign_account / 1.1)
  for (name in names(values)) {
    v <- values[[name]]
    expect_lt(abs(mean(v) - 1), 4 * stats::sd(v) / sqrt(length(v)), label = name)
  }
})

test_that("an asset quoted in the foreign currency, in domestic terms and deflated, is a martingale", {
  names <- c("rate", "fx.spot", "fx.foreign", "abroad")
  cor <- matrix(c(1, 0.2, 0.3, 0.1,
                  0.2, 1, 0.25, 0.4,
                  0.3, 0.25, 1, -0.2,
                  0.1, 0.4, -0.2, 1), 4, dimnames = list(names, names))
  model <- scenario_model(
    rate = ou_model(c(0.03 * 0.5, 0.5, 0.01), x0 = 0.02),
    fx = fx_model(0.15, x0 = 1.1, foreign = ou_model(c(0.03 * 0.3, 0.3, 0.01), x0 = 0.03)),
    abroad = gbm_model(0.25, S0 = 50, jumps = merton, dividend = 0.01, currency = "fx"),
    cor = cor)
  set <- fused_set(model, 20000, horizon = 5, delta = 1 / 12, threads = 3L, seed = 5)
  v <- unclass(set$abroad)[61, ] * unclass(set$fx)[61, ] * unclass(set$deflator)[61, ] *
    exp(0.01 * 5) / (50 * 1.1)
  expect_lt(abs(mean(v) - 1), 4 * stats::sd(v) / sqrt(length(v)))
})

test_that("exact CIR with d <= 1 is refused for a correlated driver, naming qe", {
  low <- c(0.002, 0.5, 0.1)  # d = 0.8
  error <- expect_error(three_factor(rate_theta = low), class = "quorrin_not_supported")
  expect_s3_class(error, "quorrin_bad_argument")
  expect_match(conditionMessage(error), "\"qe\"", fixed = TRUE)
  # Uncorrelated it draws its own law; by QE it carries the correlation.
  free <- test_cor
  free["rate", -1] <- free[-1, "rate"] <- 0
  expect_silent(fused_set(three_factor(free, rate_theta = low), 3))
  expect_silent(fused_set(three_factor(rate_theta = low, rate_method = "qe"), 3))
})

test_that("antithetic scenario 2k negates the normals of scenario 2k - 1", {
  model <- gaussian_model(test_cor)
  plain <- fused_set(model, 6)
  paired <- fused_set(model, 6, antithetic = TRUE)
  odd <- c(1, 3, 5)
  for (name in names(plain)) {
    expect_identical(values_of(paired[[name]])[, odd], values_of(plain[[name]])[, odd])
  }
  shocks <- gaussian_shocks(paired, model, 0.25)
  for (name in names(shocks)) {
    expect_equal(shocks[[name]][, odd + 1], -shocks[[name]][, odd], tolerance = 1e-9)
  }
  # The pairing follows the scenario numbers, whatever is listed.
  alone <- fused_set(model, 6, antithetic = TRUE, scenarios = c(4, 1))
  expect_identical(values_of(alone$equity), values_of(paired$equity)[, c(4, 1)])
  # With jumps the counts are shared: the pair's jump-free paths still mirror.
  jumpy <- fused_set(three_factor(jumps = merton), 4, antithetic = TRUE)
  expect_identical(unclass(jumpy$rate)[1, 1], unclass(jumpy$rate)[1, 2])
  expect_error(fused_set(model, 2, antithetic = NA), class = "quorrin_bad_argument")
})

test_that("the real-world measure moves the drifts by the premiums", {
  model <- gaussian_model(test_cor, measure = "real_world")
  set <- fused_set(model, 2000, horizon = 5, delta = 1 / 4)
  rbar <- deflator_rate(set$deflator, 1 / 4)
  # The equity's drift is rbar - dividend + premium: its backed-out shocks are standard.
  z <- gbm_shocks(set$equity, rbar - 0.02 + 0.04, 0.2, 1 / 4)
  expect_lt(abs(mean(z)), 5 / sqrt(length(z)))
  z_rn <- gbm_shocks(set$equity, rbar - 0.02, 0.2, 1 / 4)
  expect_gt(mean(z_rn), 10 / sqrt(length(z)))
})

# Known answers: rows 2 and 5 of scenarios 6 and 1 for one seed, as exact
# doubles, so that a change of the draws or the arithmetic (dqrng, the
# compiler, the portable math) fails here instead of passing silently; recorded as test-streams-known-answers.R records its own.
test_that("the fused pass keeps its known answers", {
  pinned <- function(x) {
    x <- unclass(x)
    sprintf("%a", c(x[2, ], x[5, ]))
  }
  run <- function(jumps, antithetic) {
    fused_set(three_factor(jumps = jumps), 6, horizon = 1, delta = 0.25, seed = 20240611,
              scenarios = c(6, 1), antithetic = antithetic)
  }
  set <- run(merton, FALSE)
  known <- list(
    rate = c("0x1.195d94fbc447ap-6", "0x1.ee12cbb64ccbap-7", "0x1.02c42f7eca9cdp-6",
             "0x1.9033a825ae49p-6"),
    equity = c("0x1.76ded5070fd74p+6", "0x1.a930737f47781p+6", "0x1.c34696a6d12dp+6",
               "0x1.c78cfb7452b79p+6"),
    fx = c("0x1.0fae86ca606d6p+0", "0x1.0ba0d80608ed4p+0", "0x1.f5a16208a5feep-1",
           "0x1.d8d9cd875b7e8p-1"),
    fx.foreign = c("0x1.139768321dd0cp-5", "0x1.13784950892a2p-5", "0x1.7884193af8cfp-6",
                   "0x1.0d39e927872a8p-5"),
    deflator = c("0x1.fda394e07787dp-1", "0x1.fdc5c1ae62a6fp-1", "0x1.f883d48a5e611p-1",
                 "0x1.f7673d07dd9eep-1"))
  for (name in names(known)) expect_identical(pinned(set[[name]]), known[[name]], label = name)
  expect_identical(pinned(run(kou, TRUE)$equity),
                   c("0x1.4ef10da776f5ep+6", "0x1.aa852275e4793p+6", "0x1.a8151b2bd28dp+6",
                     "0x1.ab8241e19a3ccp+6"))
})
