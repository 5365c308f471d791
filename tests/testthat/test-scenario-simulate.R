# simulate() of a scenario model: under R's generators the set is the one
# built by hand from correlated_shocks(), the simulators and the domestic
# rate's deflator after the same seed, bit for bit.

scenario_today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
scenario_kou <- jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10, p_up = 0.4)

# Step averages of paths, as the drifts take them.
step_bar <- function(x) {
  v <- plain(x)
  (v[-nrow(v), , drop = FALSE] + v[-1, , drop = FALSE]) / 2
}

# D_0 = 1, D_{i+1} = D_i exp(-I_i) from a step-by-scenario matrix of the
# domestic rate's step integrals.
deflator_of <- function(integrals) {
  d <- matrix(1, nrow(integrals) + 1, ncol(integrals))
  for (i in seq_len(nrow(integrals))) d[i + 1, ] <- d[i, ] * exp(-integrals[i, ])
  d
}

# The domestic rate's mean over each step as the drifts take it: I / delta,
# I = log(D(t) / D(t + delta)).
deflator_bar <- function(deflator, delta) {
  d <- plain(deflator)
  log(d[-nrow(d), , drop = FALSE] / d[-1, , drop = FALSE]) / delta
}

named_cor <- function(values, drivers) {
  matrix(values, length(drivers), dimnames = list(drivers, drivers))
}

simple_model <- function(...) {
  scenario_model(rate = ou_model(c(0.006, 0.3, 0.01), x0 = 0.02),
                 equity = gbm_model(0.2, S0 = 100), ...)
}

test_that("a CIR++ rate and a jumping index equal the hand-built set bit for bit", {
  cor <- named_cor(c(1, -0.3, -0.3, 1), c("rate", "equity"))
  model <- scenario_model(
    rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, curve = scenario_today),
    equity = gbm_model(0.18, S0 = 100, jumps = scenario_kou, dividend = 0.01), cor = cor)
  set <- simulate(model, 50, seed = 42, horizon = 3, delta = 1/4)

  set.seed(42)
  eps <- correlated_shocks(50, 3, 1/4, cor)
  theta <- c(0.012, 0.4, 0.08)
  # The exact scheme draws its own variates: x once, then r = x + phi as
  # sim_cir(curve = ) shifts it.
  x <- sim_cir(50, 3, 1/4, x0 = 0.02, theta = theta, eps = eps$rate)
  rate <- plain(x) + curve_shift(factor_record(model$factors$rate, 1/4), (0:12) / 4)
  # The deflator: the trapezoid of the unshifted x plus the shift integrals
  # Phi(t) = L(t) - log P(0, t) fitted to its mean on the grid.
  fitted <- Quorrin:::cir_trapezoid_log_mean(0.02, theta, 1/4, 12) -
    log(discount(scenario_today, (0:12) / 4))
  deflator <- deflator_of(step_bar(x) * (1/4) + diff(fitted))
  equity <- sim_gbm(50, 3, 1/4, S0 = 100,
                    mu = deflator_bar(deflator, 1/4) - 0.01 - jump_compensator(scenario_kou),
                    sigma = 0.18, eps = eps$equity, jumps = scenario_kou)
  expect_identical(set_values(set), list(rate = rate, equity = plain(equity),
                                         deflator = deflator))
  # Each factor records its declared model on the grid: bond prices read it.
  expect_identical(path_model(set$rate)$delta, 1/4)
  expect_identical(path_model(set$equity)$parameters$dividend, 0.01)
  expect_equal(bond_prices(set$rate, 5)[1, 1, 1], discount(scenario_today, 5), tolerance = 1e-10)
  expect_identical(attr(set, "scenario_model"), model)
})

test_that("an exchange rate and a foreign asset take the quanto drifts; real-world premiums", {
  drivers <- c("rate", "usd.spot", "usd.foreign", "equity")
  cor <- named_cor(c(1, 0.2, 0.1, -0.3, 0.2, 1, 0.3, 0.4, 0.1, 0.3, 1, 0, -0.3, 0.4, 0, 1),
                   drivers)
  usd <- ou_model(c(0.006, 0.2, 0.008), x0 = 0.03, premium = 0.5)
  factors <- list(equity = gbm_model(0.2, S0 = 50, dividend = 0.01, premium = 0.03,
                                     currency = "usd"),
                  rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, method = "qe", premium = -0.2),
                  usd = fx_model(0.1, x0 = 1.1, foreign = usd, premium = 0.02))
  for (measure in c("risk_neutral", "real_world")) {
    model <- do.call(scenario_model, c(factors, list(cor = cor, measure = measure)))
    set <- simulate(model, 20, seed = 7, horizon = 2, delta = 1/2)
    real <- measure == "real_world"
    # The shocks of the drivers in the model's order, that of its factors.
    set.seed(7)
    eps <- correlated_shocks(20, 2, 1/2, model$cor)
    theta <- c(0.012, 0.4, 0.08)
    if (real) theta[2] <- theta[2] - -0.2 * theta[3]
    rate <- sim_cir(20, 2, 1/2, x0 = 0.02, theta = theta, eps = eps$rate, method = "qe")
    theta_f <- c(0.006, 0.2, 0.008)
    theta_f[1] <- if (real) theta_f[1] + 0.5 * theta_f[3] else theta_f[1] - 0.3 * theta_f[3] * 0.1
    foreign <- sim_ou(20, 2, 1/2, x0 = 0.03, theta = theta_f, eps = eps$usd.foreign)
    # The domestic CIR rate without a curve: the trapezoid deflator.
    deflator <- deflator_of(step_bar(rate) * (1/2))
    spot_mu <- deflator_bar(deflator, 1/2) - step_bar(foreign)
    if (real) spot_mu <- spot_mu + 0.02
    spot <- sim_gbm(20, 2, 1/2, S0 = 1.1, mu = spot_mu, sigma = 0.1, eps = eps$usd.spot)
    mu <- if (real) step_bar(foreign) - 0.01 + 0.03 - 0 else step_bar(foreign) - 0.01 - 0 - 0.4 * 0.1 * 0.2
    equity <- sim_gbm(20, 2, 1/2, S0 = 50, mu = mu, sigma = 0.2, eps = eps$equity)
    expect_identical(set_values(set),
                     list(equity = plain(equity), rate = plain(rate), usd = plain(spot),
                          usd.foreign = plain(foreign), deflator = deflator),
                     label = measure)
    expect_identical(path_model(set$usd.foreign)$parameters$theta, c(0.006, 0.2, 0.008))
  }
})

test_that("a singular correlation matrix drives perfectly correlated factors alike", {
  zero_mean <- ou_model(c(0, 0.3, 0.01), x0 = 0)
  cases <- list(list(rho = 1, sign = 1), list(rho = -1, sign = -1))
  for (case in cases) {
    model <- scenario_model(a = zero_mean, b = zero_mean,
                            cor = named_cor(c(1, case$rho, case$rho, 1), c("a", "b")))
    set <- simulate(model, 5, seed = 1, horizon = 2, delta = 1/4)
    expect_identical(plain(set$b), case$sign * plain(set$a))
  }
  # Three drivers, the third the normalised sum of the first two.
  s <- 1 / sqrt(2)
  cor <- matrix(c(1, 0, s, 0, 1, s, s, s, 1), 3)
  factor <- Quorrin:::driver_factor(cor)
  expect_equal(factor %*% t(factor), cor, tolerance = 1e-14)
  expect_lt(factor[3, 3], 1e-7)
  expect_identical(Quorrin:::driver_factor(matrix(1, 2, 2)), matrix(c(1, 1, 0, 0), 2))
})

test_that("antithetic pairs negate the shocks of the scenario before; an odd last one is alone", {
  model <- simple_model(cor = named_cor(c(1, 0.5, 0.5, 1), c("rate", "equity")))
  set <- simulate(model, 5, seed = 3, horizon = 1, delta = 1/4, antithetic = TRUE)
  set.seed(3)
  drawn <- correlated_shocks(3, 1, 1/4, attr(set, "scenario_model")$cor)
  paired <- lapply(drawn, function(z) cbind(z[, 1], -z[, 1], z[, 2], -z[, 2], z[, 3]))
  # The exact deflator's normals are independent draws, after the shocks.
  rate <- sim_ou(5, 1, 1/4, x0 = 0.02, theta = c(0.006, 0.3, 0.01), eps = paired$rate,
                 deflator = TRUE)
  equity <- sim_gbm(5, 1, 1/4, S0 = 100, mu = deflator_bar(rate$deflator, 1/4), sigma = 0.2,
                    eps = paired$equity)
  expect_identical(set_values(set), list(rate = plain(rate$r), equity = plain(equity),
                                         deflator = plain(rate$deflator)))
  expect_true(attr(set, "scenario_run")$antithetic)
})

test_that("seed = sets R's seed for the call and puts the generator back", {
  model <- simple_model()
  set.seed(11)
  before <- .Random.seed
  a <- simulate(model, 4, seed = 5, horizon = 1, delta = 1/2)
  expect_identical(.Random.seed, before)
  set.seed(5)
  b <- simulate(model, 4, horizon = 1, delta = 1/2)
  expect_identical(set_values(a), set_values(b))
  # A factor refused after the blocks have drawn (exact CIR, whose law leaves
  # the doubles at so small a step) leaves the seed where it was.
  skip_if_not(blocks_available())
  exact <- scenario_model(rate = cir_model(c(0.024, 0.5, 0.05), x0 = 0.02, method = "exact"),
                          equity = gbm_model(0.2, S0 = 100),
                          cor = named_cor(c(1, -0.2, -0.2, 1), c("rate", "equity")))
  set.seed(11)
  expect_error(simulate(exact, 3, horizon = 0, delta = 1e-300, chunk_size = 2),
               class = "quorrin_bad_argument")
  expect_identical(.Random.seed, before)
})

test_that("simulate() of a scenario model refuses bad calls with classed errors", {
  model <- simple_model()
  cases <- list(
    list(quote(simulate(model, 2, seed = 1, horizon = 1, delta = 1, rng = streams(1))),
         "per-scenario streams do not use"),
    list(quote(simulate(model, 0, horizon = 1, delta = 1)), "`nsim` must be a whole number"),
    list(quote(simulate(model, 2, delta = 1)), "`horizon`"),
    list(quote(simulate(model, 2, horizon = 1)), "`delta`"),
    list(quote(simulate(model, 2, horizon = 1, delta = 1, antithetic = NA)), "`antithetic`"),
    list(quote(simulate(model, 2, horizon = 1, delta = 1, seed = 1.5)), "`seed` must be"),
    list(quote(simulate(model, 2, horizon = 1, delta = 1, x0 = 3)), "no argument `x0`"),
    list(quote(simulate(model, 2, horizon = 1, delta = 1, scenarios = 3)), "`scenarios`"),
    list(quote(simulate(structure(list(), class = "quorrin_scenario_model"), 2, horizon = 1,
                        delta = 1)), "`object` must be a scenario model")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], class = "quorrin_bad_argument", fixed = TRUE)
  }
  # The exact CIR scheme with d <= 1 reads no shocks: refused as a correlated factor.
  low <- cir_model(c(0.002, 0.5, 0.1), x0 = 0.02)
  expect_error(scenario_model(rate = low, equity = gbm_model(0.2),
                              cor = named_cor(c(1, 0.3, 0.3, 1), c("rate", "equity"))),
               "\"qe\"", class = "quorrin_bad_correlation")
  # Independent, it is simulated without a warning about unused shocks.
  alone <- scenario_model(rate = low, equity = gbm_model(0.2))
  expect_no_warning(simulate(alone, 2, seed = 1, horizon = 1, delta = 1))
})

test_that("subsets, windows and cbind() of a set keep its model; a factor subset drops it", {
  model <- simple_model()
  set <- simulate(model, 6, seed = 1, horizon = 2, delta = 1/2)
  expect_identical(attr(set[, 2:3], "scenario_model"), model)
  expect_identical(attr(set[, c(5, 2)], "scenario_run")$columns, c(5L, 2L))
  expect_identical(attr(window(set, end = 1), "scenario_model"), model)
  expect_null(attr(set["equity"], "scenario_model"))
  bound <- cbind(set[, 1:2], set[, 3:6])
  expect_identical(attr(bound, "scenario_run"), attr(set, "scenario_run"))
  # Sets of other columns' numbers keep the model but not the run.
  twice <- cbind(set[, 1:2], set[, 1:2])
  expect_identical(attr(twice, "scenario_model"), model)
  expect_null(attr(twice, "scenario_run"))
  other <- simulate(simple_model(measure = "real_world"), 6, seed = 1, horizon = 2, delta = 1/2)
  expect_null(attr(cbind(set, other), "scenario_model"))
  # print() and summary() say where the set comes from.
  expect_match(printed(set), "Simulated from a scenario model of 2 factors", all = FALSE)
  expect_match(printed(set), "deflator +discount factors of `rate`", all = FALSE)
  expect_match(attr(summary(set), "heading"), "from a scenario model (risk-neutral measure)",
               fixed = TRUE)
})

test_that("in blocks of scenarios a set is the hand-built one in the same blocks", {
  skip_if_not_installed("future.apply")
  skip_if_not_installed("progressr")
  model <- simple_model(cor = named_cor(c(1, 0.5, 0.5, 1), c("rate", "equity")))
  hand_built <- function(n) {
    eps <- correlated_shocks(n, 1, 1/2, model$cor, chunk_size = 2)
    rate <- sim_ou(n, 1, 1/2, x0 = 0.02, theta = c(0.006, 0.3, 0.01), eps = eps$rate,
                   chunk_size = 2, deflator = TRUE)
    equity <- sim_gbm(n, 1, 1/2, S0 = 100, mu = deflator_bar(rate$deflator, 1/2), sigma = 0.2,
                      eps = eps$equity, chunk_size = 2)
    list(rate = plain(rate$r), equity = plain(equity), deflator = plain(rate$deflator))
  }
  with_plan(future::sequential, {
    set.seed(2)
    chunked <- simulate(model, 5, horizon = 1, delta = 1/2, chunk_size = 2)
    set.seed(2)
    expect_identical(set_values(chunked), hand_built(5))
    # map_scenarios(): each block simulates its scenarios on its own stream of R's.
    set.seed(4)
    mapped <- map_scenarios(4, 2, function(s, model) {
      simulate(model, length(s), horizon = 1, delta = 1/2)
    }, model = model)
    set.seed(4)
    oracle <- map_scenarios(4, 2, function(s, model) {
      eps <- correlated_shocks(length(s), 1, 1/2, model$cor)
      rate <- sim_ou(length(s), 1, 1/2, x0 = 0.02, theta = c(0.006, 0.3, 0.01), eps = eps$rate,
                     deflator = TRUE)
      d <- unclass(rate$deflator)[, , drop = FALSE]
      scenario_set(rate = rate$r, equity = sim_gbm(length(s), 1, 1/2, S0 = 100,
                                                   mu = log(d[-3, , drop = FALSE] /
                                                              d[-1, , drop = FALSE]) / (1/2),
                                                   sigma = 0.2, eps = eps$equity),
                   deflator = rate$deflator)
    }, model = model)
    expect_identical(set_values(mapped), set_values(oracle))
    expect_identical(attr(mapped, "scenario_model"), model)
  })
})

test_that("under streams the set is a scenario set of the model, the same by scenario", {
  skip_if(!exists("scenario_streams", asNamespace("Quorrin")),
          "per-scenario streams of scenario models are not built into this version")
  model <- simple_model(cor = named_cor(c(1, 0.5, 0.5, 1), c("rate", "equity")))
  full <- simulate(model, 6, horizon = 1, delta = 1/2, rng = streams(9))
  expect_s3_class(full, "quorrin_set")
  expect_identical(names(full), c("rate", "equity", "deflator"))
  expect_identical(attr(full, "scenario_model"), model)
  part <- simulate(model, 6, horizon = 1, delta = 1/2, rng = streams(9), scenarios = c(5, 2))
  expect_identical(set_values(part), set_values(full[, c(5, 2)]))
  expect_identical(attr(part, "scenario_run")$columns, c(5L, 2L))
  skip_if_not_installed("future.apply")
  skip_if_not_installed("progressr")
  mapped <- with_plan(future::sequential, map_scenarios(6, 4, function(s, model) {
    simulate(model, 6, horizon = 1, delta = 1/2, rng = streams(9), scenarios = s)
  }, model = model))
  expect_identical(set_values(mapped), set_values(full))
  expect_identical(attr(mapped, "scenario_run")$columns, 1:6)
})

test_that("deflated prices in domestic currency are martingales under the risk-neutral measure", {
  drivers <- c("rate", "usd.spot", "usd.foreign", "equity", "local")
  cor <- diag(5)
  dimnames(cor) <- list(drivers, drivers)
  pairs <- rbind(c("rate", "usd.spot", 0.3), c("usd.spot", "usd.foreign", 0.4),
                 c("usd.spot", "equity", -0.5), c("rate", "local", -0.3),
                 c("usd.foreign", "equity", 0.2))
  for (k in seq_len(nrow(pairs))) {
    cor[pairs[k, 1], pairs[k, 2]] <- cor[pairs[k, 2], pairs[k, 1]] <- as.numeric(pairs[k, 3])
  }
  model <- scenario_model(
    rate = ou_model(c(0.01, 0.3, 0.02), x0 = 0.02, curve = scenario_today),
    usd = fx_model(0.15, x0 = 1.1, foreign = ou_model(c(0.012, 0.4, 0.015), x0 = 0.03)),
    equity = gbm_model(0.3, S0 = 50, dividend = 0.02, currency = "usd",
                       jumps = jumps_lognormal(0.5, -0.05, 0.1)),
    local = gbm_model(0.25, S0 = 100, dividend = 0.01, jumps = scenario_kou), cor = cor)
  set <- simulate(model, 20000, seed = 12, horizon = 4, delta = 1/4)
  at <- 17
  d <- set$deflator[at, ]
  cases <- list(
    local = list(value = d * set$local[at, ], expected = 100 * exp(-0.01 * 4)),
    spot = list(value = d * set$usd[at, ] / discount_factors(set$usd.foreign)[at, ],
                expected = 1.1),
    foreign_asset = list(value = d * set$usd[at, ] * set$equity[at, ],
                         expected = 1.1 * 50 * exp(-0.02 * 4)))
  for (name in names(cases)) {
    v <- cases[[name]]$value
    expect_lt(abs(mean(v) - cases[[name]]$expected) / (sd(v) / sqrt(length(v))), 4, label = name)
  }
})

test_that("a foreign rate fitted to its curve keeps that curve's bonds in domestic terms", {
  # Under the domestic risk-neutral measure the foreign rate takes the quanto
  # drift, while its shift fits the foreign curve under its own measure: then
  # E[X(T) D(T)] = X0 P_f(0, T), and a shift of the adjusted dynamics would
  # miss it by about 3% at 10 years here (9 standard errors).
  home <- zero_curve(c(1, 10, 30), yields = c(0.02, 0.025, 0.03))
  abroad <- zero_curve(c(1, 10, 30), yields = c(0.04, 0.045, 0.05))
  drivers <- c("rate", "fx.spot", "fx.foreign")
  cor <- diag(3)
  dimnames(cor) <- list(drivers, drivers)
  cor["fx.spot", "fx.foreign"] <- cor["fx.foreign", "fx.spot"] <- 0.5
  model <- scenario_model(
    rate = ou_model(c(0.02 * 0.2, 0.2, 0.01), x0 = 0.02, curve = home),
    fx = fx_model(0.15, x0 = 1.2,
                  foreign = ou_model(c(0.04 * 0.1, 0.1, 0.01), x0 = 0.04, curve = abroad)),
    cor = cor)
  for (rng in list(NULL, streams(3))) {
    set <- simulate(model, 20000, seed = if (is.null(rng)) 3, horizon = 10, delta = 1 / 4,
                    rng = rng)
    v <- unclass(set$fx)[41, ] * unclass(set$deflator)[41, ] / (1.2 * discount(abroad, 10))
    expect_lt(abs(mean(v) - 1), 4 * stats::sd(v) / sqrt(length(v)))
  }
})
