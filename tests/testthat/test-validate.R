# validate(): the checks of a scenario set made as simulate() makes it
# (helper-scenario-fixture.R), a correct one and ones with a known fault.

correct_validation <- local({
  cached <- NULL
  function() {
    if (is.null(cached)) cached <<- validate(scenario_fixture())
    cached
  }
})

rows_of <- function(v, check, factor = NULL) {
  v[v$check == check & (is.null(factor) | v$factor %in% factor), , drop = FALSE]
}

test_that("a correct set passes, with a row per check and factor", {
  v <- correct_validation()
  expect_s3_class(v, "quorrin_validation")
  # Overall and in every row but one pair's correlation, which this sample
  # puts at z = -2.4: a chance fail at its own 95% bound, that Holm's
  # verdict over the 23 rows allows for.
  expect_identical(attr(v, "verdict"), "pass")
  expect_true(all(attr(v, "adjusted") >= 0.05, na.rm = TRUE))
  expect_identical(paste(v$check, v$factor)[v$verdict == "fail"], "correlation fx.spot ~ equity")
  expect_identical(paste(v$check, v$factor),
                   c(paste("start", c("rate", "fx", "fx.foreign", "equity", "deflator")),
                     "martingale fx", "martingale equity", "tail fx", "tail equity",
                     "deflator deflator", paste("bond", c("rate, 5y", "rate, 10y", "rate, 30y")),
                     paste("correlation", c("rate ~ fx.spot", "rate ~ fx.foreign",
                                            "rate ~ equity", "fx.spot ~ fx.foreign",
                                            "fx.spot ~ equity", "fx.foreign ~ equity")),
                     "mean rate", "variance rate", "mean fx.foreign", "variance fx.foreign"))
  expect_identical(attr(v, "seed"), "R's generators, seed 11")
  expect_identical(attr(v, "scenarios"), 2000L)
  expect_length(attr(v, "detail"), nrow(v))
  expect_identical(nrow(attr(v, "detail")[[which(v$check == "martingale")[1]]]), 121L)
  # Each row's verdict is its p-value's at the level: fail exactly below 1 - level.
  expect_identical(v$verdict == "fail", v$p_value < 0.05)
  expect_true(all(v$p_value[v$check == "start"] == 1))
  printed <- capture.output(print(v))
  expect_match(printed[1], "^Overall: PASS at level 0.95 over 23 tested rows")
  expect_match(printed[3], "each row at level 0.95: 1 of 23 rows fail$")
  # digits R's print() would refuse with an unclassed error, or after printing
  for (digits in list(-1, 1e10, 1i)) {
    expect_error(print(v, digits = digits), class = "quorrin_bad_argument")
  }
})

test_that("a wrong drift fails the asset's martingale row and no other", {
  v <- validate(scenario_fixture(drift = 0.05))
  expect_identical(v$verdict[v$check == "martingale"], c("pass", "fail"))
  others <- !(v$check %in% c("martingale", "tail"))
  expect_identical(v$verdict[others], correct_validation()$verdict[others])
  expect_identical(attr(v, "verdict"), "fail")
  expect_gt(rows_of(v, "martingale", "equity")$estimate, 1)
})

test_that("an index quoted abroad is a martingale in domestic terms with its quanto drift", {
  right <- validate(scenario_fixture(abroad = TRUE))
  expect_identical(attr(right, "verdict"), "pass")
  expect_identical(unique(right$verdict[right$check != "correlation"]), "pass")
  wrong <- validate(scenario_fixture(n = 5000, horizon = 30, abroad = TRUE, quanto = FALSE))
  expect_identical(unique(wrong$factor[wrong$verdict == "fail"]), "abroad")
})

test_that("a correlation simulated other than declared fails that pair's row", {
  simulated <- attr(correct_validation(), "model")$cor
  simulated["rate", "equity"] <- simulated["equity", "rate"] <- 0.1
  v <- validate(scenario_fixture(simulated_cor = simulated))
  failed <- function(v) rows_of(v, "correlation")$factor[rows_of(v, "correlation")$verdict == "fail"]
  expect_identical(setdiff(failed(v), failed(correct_validation())), "rate ~ equity")
  row <- rows_of(v, "correlation", "rate ~ equity")
  expect_lt(abs(row$estimate - 0.1), 4 * row$std_error)
})

test_that("the implied increments are the shocks that drove each factor", {
  set <- scenario_fixture(n = 300, horizon = 2, keep_shocks = TRUE, abroad = TRUE)
  context <- Quorrin:::validation_context(set, attr(set, "scenario_model"))
  shocks <- Quorrin:::all_driver_shocks(context)
  expect_named(shocks, c("rate", "fx.spot", "fx.foreign", "equity", "abroad"))
  for (driver in names(shocks)) {
    expect_equal(shocks[[driver]]$values, attr(set, "shocks")[[driver]], tolerance = 1e-12,
                 info = driver)
  }
})

test_that("the closed-form moments are the exact transitions' recursions", {
  delta <- 1/12
  times <- seq(0, 5, by = delta)
  theta <- c(0.012, 0.4, 0.07)
  x0 <- 0.02
  e <- exp(-theta[2] * delta)
  m <- v_ou <- v_cir <- numeric(length(times))
  m[1] <- x0
  for (i in seq_along(times)[-1]) {
    m[i] <- e * m[i - 1] + theta[1] * (1 - e) / theta[2]
    v_ou[i] <- e^2 * v_ou[i - 1] + theta[3]^2 * (1 - e^2) / (2 * theta[2])
    v_cir[i] <- e^2 * v_cir[i - 1] + theta[3]^2 * e * (1 - e) / theta[2] * m[i - 1] +
      theta[1] * theta[3]^2 * (1 - e)^2 / (2 * theta[2]^2)
  }
  ou <- Quorrin:::factor_moments(ou_model(theta, x0), times)
  cir <- Quorrin:::factor_moments(cir_model(theta, x0, method = "qe"), times)
  expect_equal(ou$mean, m, tolerance = 1e-12)
  expect_equal(ou$variance, v_ou, tolerance = 1e-12)
  expect_equal(cir$mean, m, tolerance = 1e-12)
  expect_equal(cir$variance, v_cir, tolerance = 1e-12)
  expect_null(Quorrin:::factor_moments(cir_model(theta, x0, method = "euler"), times))
  euler <- ou_model(theta, x0, method = "euler")
  euler$delta <- delta
  a <- 1 - theta[2] * delta
  expect_equal(Quorrin:::factor_moments(euler, times)$mean[3],
               a * (a * x0 + theta[1] * delta) + theta[1] * delta)
})

test_that("a variance other than the closed form's fails its row", {
  set <- scenario_fixture()
  model <- attr(set, "scenario_model")
  model$factors$rate$parameters$theta[3] <- 0.015
  attr(set, "scenario_model") <- model
  v <- validate(set)
  expect_identical(rows_of(v, "variance", "rate")$verdict, "fail")
  expect_identical(rows_of(v, "variance", "fx.foreign")$verdict, "pass")
})

test_that("CIR rates and jumps pass, their correlation rows saying how they are estimated", {
  v <- validate(scenario_fixture(rate = "cir", jumps = jumps_lognormal(1, -0.05, 0.1)))
  expect_identical(attr(v, "verdict"), "pass")
  expect_identical(unique(v$verdict[v$check != "correlation"]), "pass")
  correlations <- rows_of(v, "correlation")
  expect_identical(grepl("quadratic-exponential", correlations$note),
                   grepl("rate", correlations$factor))
  expect_identical(grepl("jumps' noise", correlations$note), grepl("equity", correlations$factor))
  expect_identical(rows_of(v, "mean", "rate")$note, "qe scheme: the exact law's moments")
})

test_that("under the real-world measure the market-consistency rows are left out", {
  set <- scenario_fixture(n = 500)
  model <- attr(set, "scenario_model")
  model$measure <- "real_world"
  attr(set, "scenario_model") <- model
  v <- validate(set)
  expect_false(any(v$check %in% c("martingale", "tail", "deflator", "bond")))
  expect_named(attr(v, "skipped"), c("martingale", "tail", "deflator", "bond"))
})

test_that("validate() refuses what it cannot check", {
  set <- scenario_fixture(n = 50, horizon = 1)
  expect_error(validate(unclass(set)), class = "quorrin_bad_argument")
  plain <- set
  attr(plain, "scenario_model") <- NULL
  expect_error(validate(plain), "carries no scenario model", class = "quorrin_bad_argument")
  expect_error(validate(set, level = 1), class = "quorrin_bad_argument")
  one <- set[, 1]
  attr(one, "scenario_model") <- attr(set, "scenario_model")
  expect_error(validate(one), "needs at least 30", class = "quorrin_bad_argument")
  few <- set[, 1:29]
  attr(few, "scenario_model") <- attr(set, "scenario_model")
  expect_error(validate(few), "has 29 independent scenarios", class = "quorrin_bad_argument")
  expect_warning(validate(set, tolerance = 0.05), "no effect", class = "quorrin_deprecated")
  partial <- set["rate"]
  attr(partial, "scenario_model") <- attr(set, "scenario_model")
  expect_error(validate(partial), "lacks the output \"fx\"", class = "quorrin_bad_argument")
})

test_that("plot() draws the page of charts", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  v <- correct_validation()
  expect_identical(withVisible(plot(v))$visible, FALSE)
})

test_that("the foreign bank account is the trapezoid rule's, block by block", {
  set.seed(3)
  rates <- sim_ou(40, 5, 1/12, x0 = 0.03, theta = c(0.01, 0.3, 0.02))
  for (size in c(1, 7, 40)) {
    account <- Quorrin:::trapezoid_account(rates, 1/12, split(1:40, ceiling(1:40 / size)))
    expect_equal(account, 1 / plain(discount_factors(rates)), tolerance = 1e-13)
  }
})

test_that("quotes add a repricing row per instrument with a closed form", {
  today <- zero_curve(c(1, 2, 5, 10), yields = c(0.02, 0.022, 0.025, 0.027))
  model <- scenario_model(r = ou_model(c(0, 0.1, 0.01), x0 = 0, curve = today),
                          equity = gbm_model(0.2, S0 = 100))
  set <- simulate(model, 4000, seed = 1, horizon = 6, delta = 1/12)
  calls <- option_quotes(c(1, 2), 100, vol = 0.2, spot = 100, curve = today)
  swaptions <- swaption_quotes(c(1, 2), c(2, 3), vol = 0.01, type = "normal", curve = today,
                               frequency = 1)
  v <- validate(set, quotes = list(calls, swaptions))
  rows <- v[v$check == "repricing", ]
  expect_identical(nrow(rows), 4L)
  expect_identical(rows$verdict, rep("pass", 4))
  market <- v[v$check == "market", ]
  expect_identical(market$factor, rows$factor)
  expect_identical(market$expected, c(calls$price, swaptions$price))
  expect_match(rows$factor[1], "^call 100, 1y$")
  expect_match(rows$factor[3], "^swaption 1y x 2y at ")
  expect_identical(rows$estimate[1:2], price_mc(set, calls)$mc)
  expect_match(attr(v, "seed"), "R's generators, seed 1")
  # A set whose index is 5% too high misprices every call.
  rich <- option_quotes(c(1, 2), 100, vol = 0.2, spot = 100, curve = today)
  wrong <- set
  wrong$equity <- wrong$equity * 1.05
  attributes(wrong$equity) <- attributes(set$equity)
  w <- validate(wrong, quotes = rich)
  expect_true(all(w$verdict[w$check == "repricing"] == "fail"))
})

test_that("a G2++ rate and a Heston equity are validated by their closed forms and drivers", {
  today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
  drivers <- c("rate.x", "rate.y", "equity.price", "equity.variance")
  cor <- diag(4)
  dimnames(cor) <- list(drivers, drivers)
  cor["rate.x", "rate.y"] <- cor["rate.y", "rate.x"] <- -0.7
  cor["equity.price", "equity.variance"] <- cor["equity.variance", "equity.price"] <- -0.7
  cor["rate.x", "equity.price"] <- cor["equity.price", "rate.x"] <- 0.2
  model <- scenario_model(rate = g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = today),
                          equity = heston_model(0.04, 1.5, 0.04, 0.5, -0.7, S0 = 100,
                                                dividend = 0.01), cor = cor)
  set <- simulate(model, 10000, horizon = 10, delta = 1/12, rng = streams(2))
  v <- validate(set, maturities = 10)
  expect_identical(paste(v$check, v$factor),
                   c(paste("start", c("rate", "rate.x", "rate.y", "equity", "equity.variance",
                                      "deflator")),
                     "martingale equity", "tail equity", "deflator deflator", "bond rate, 10y",
                     paste("correlation", c("rate.x ~ rate.y", "rate.x ~ equity.price",
                                            "rate.x ~ equity.variance", "rate.y ~ equity.price",
                                            "rate.y ~ equity.variance",
                                            "equity.price ~ equity.variance")),
                     "mean rate", "variance rate", "mean equity.variance",
                     "variance equity.variance"))
  expect_identical(v$verdict, rep("pass", 20))
  expect_match(rows_of(v, "tail")$note, "Markov")
  # G2++'s drivers are backed out of x and y exactly.
  correlation <- rows_of(v, "correlation", "rate.x ~ rate.y")
  expect_lt(abs(correlation$estimate + 0.7), 3 * correlation$std_error)
  # A variance declared too small fails the variance row.
  wrong <- set
  attr(wrong, "scenario_model")$factors$rate$parameters$eta <- 0.004
  expect_identical(rows_of(validate(wrong, maturities = NULL), "variance")$verdict,
                   c("fail", "pass"))
})

# A model whose trapezoid deflator is exact (a flat rate without volatility),
# so that a set of antithetic pairs, whose deflator and bond means carry
# almost no sampling error, can pass every row.
flat_model <- function() {
  scenario_model(rate = ou_model(c(0.3 * 0.02, 0.3, 0), x0 = 0.02),
                 fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.006, 0.2, 0.008), x0 = 0.03)),
                 equity = gbm_model(0.18, S0 = 100, dividend = 0.01),
                 cor = matrix(c(1, 0, 0, 0, 0, 1, -0.3, 0.2, 0, -0.3, 1, 0.1, 0, 0.2, 0.1, 1), 4,
                              dimnames = rep(list(c("rate", "fx.spot", "fx.foreign", "equity")),
                                             2)))
}

test_that("antithetic pairs are the units of every mean and standard error", {
  set <- simulate(flat_model(), 3000, seed = 4, horizon = 5, delta = 1/12, antithetic = TRUE)
  context <- Quorrin:::validation_context(set, attr(set, "scenario_model"))
  expect_identical(context$unit, rep(seq_len(1500), each = 2))
  expect_identical(context$units, 1500L)
  # Against a plain restatement over the pairs, at one time point.
  x <- unclass(set$fx.foreign)[37, ]
  a <- x[c(TRUE, FALSE)]
  b <- x[c(FALSE, TRUE)]
  result <- Quorrin:::pass_over_units(context, Quorrin:::moment_statistics(list(fx.foreign = 1)))
  estimates <- Quorrin:::unit_estimates(result[[1]], context)
  expect_equal(estimates$mean[37], mean(x), tolerance = 1e-13)
  expect_equal(estimates$std_error[37], sd((a + b) / 2) / sqrt(1500), tolerance = 1e-9)
  expect_equal(estimates$variance[37], mean((a - b)^2) / 4 + var((a + b) / 2), tolerance = 1e-9)
  g <- (a - mean(x))^2 + (b - mean(x))^2
  expect_equal(estimates$variance_error[37], sd(g / 2) / sqrt(1500), tolerance = 1e-6)
  # A subset keeps the scenario numbers: a member without its partner is a unit alone,
  # and the blocks keep every pair whole.
  part <- set[, c(5, 1, 2, 6, 9)]
  context <- Quorrin:::validation_context(part, attr(set, "scenario_model"))
  expect_identical(context$unit, c(1L, 2L, 2L, 1L, 3L))
  expect_identical(Quorrin:::validation_blocks(7, 2^18, c(1L, 2L, 2L, 1L, 3L, 4L, 4L)),
                   list(c(1L, 4L), c(2L, 3L), 5L, 6:7))
})

test_that("correct sets pass overall, under both sources, antithetic or not", {
  sets <- list(
    simulate(flat_model(), 2000, seed = 1, horizon = 5, delta = 1/12, antithetic = TRUE),
    simulate(flat_model(), 2000, horizon = 5, delta = 1/12, rng = streams(3), antithetic = TRUE,
             threads = 2),
    scenario_fixture(n = 1000, horizon = 5),
    simulate(attr(scenario_fixture(10, horizon = 1), "scenario_model"), 1000, horizon = 5,
             delta = 1/12, rng = streams(5), threads = 2))
  for (k in seq_along(sets)) {
    v <- validate(sets[[k]])
    expect_identical(attr(v, "verdict"), "pass", info = k)
  }
  expect_match(capture.output(print(v))[2], "1,000 scenarios on")
  expect_match(capture.output(print(validate(sets[[1]])))[2], "1,000 independent units")
})

# Each corruption of a correct set fails overall, and in the row named.
corrupted_sets_fail <- function(set, n) {
  horizon <- nrow(set$equity)
  # A scenario of a typical deflated equity value at the horizon.
  typical <- order(set$equity[horizon, ])[n / 2]
  cases <- list(
    list(name = "equity x 1.01 from t = 0", output = "equity", rows = seq_len(horizon),
         columns = seq_len(n), factor = 1.01, check = "start"),
    list(name = "one scenario x 100 at the horizon", output = "equity", rows = horizon,
         columns = typical, factor = 100, check = "tail"),
    list(name = "deflator x 1.001", output = "deflator", rows = seq_len(horizon),
         columns = seq_len(n), factor = 1.001, check = "start"))
  for (case in cases) {
    wrong <- set
    values <- wrong[[case$output]]
    values[case$rows, case$columns] <- values[case$rows, case$columns] * case$factor
    wrong[[case$output]] <- values
    v <- validate(wrong, maturities = NULL)
    expect_identical(attr(v, "verdict"), "fail", info = case$name)
    row <- rows_of(v, case$check, case$output)
    expect_identical(row$verdict, "fail", info = case$name)
    if (case$check == "tail") expect_match(row$note, sprintf("scenario %d\\)", typical))
    if (case$check == "start") expect_match(row$note, "^scenario 1 starts at")
  }
}

test_that("every corrupted set fails overall, and the row that shows it, on both sources", {
  n <- 10000
  fixture <- scenario_fixture(n = n, horizon = 10)
  streamed <- simulate(attr(fixture, "scenario_model"), n, horizon = 10, delta = 1/12,
                       rng = streams(31), threads = 2)
  for (set in list(fixture, streamed)) corrupted_sets_fail(set, n)
})


test_that("the deflator row holds its level without an allowance and fails a wrong deflator", {
  # Fine steps: the trapezoid rule's error is far below the sampling error.
  set <- scenario_fixture(n = 20000, horizon = 2, delta = 1/96)
  v <- validate(set, maturities = NULL)
  expect_identical(rows_of(v, "deflator")$verdict, "pass")
  wrong <- set
  later <- -1
  wrong$deflator[later, ] <- wrong$deflator[later, ] * 1.001
  w <- validate(wrong, maturities = NULL)
  expect_identical(rows_of(w, "deflator")$verdict, "fail")
  expect_identical(rows_of(w, "start", "deflator")$verdict, "pass")
})

test_that("bad sets are refused naming the output, the time and the scenario", {
  set <- scenario_fixture(n = 50, horizon = 1)
  with_value <- function(value) {
    wrong <- set
    wrong$equity[4, 7] <- value
    wrong
  }
  narrow <- set
  narrow$fx <- narrow$fx[, 1:49]
  flat <- set
  flat$rate <- as.vector(flat$rate)
  cases <- list(list(with_value(NA), "\"equity\" of `set` holds NA at time 0.25 in scenario 7"),
                list(with_value(Inf), "holds Inf at time 0.25 in scenario 7"),
                list(with_value(NaN), "holds NaN at time 0.25"),
                list(narrow, "\"fx\" of `set` must be a numeric matrix of 13 rows .* and 50 columns"),
                list(flat, "\"rate\" of `set` must be a numeric matrix"))
  for (case in cases) {
    expect_error(validate(case[[1]]), case[[2]], class = "quorrin_bad_set")
  }
})

test_that("quotes without a closed form get a row saying so, never none", {
  today <- zero_curve(c(1, 2, 5, 10), yields = c(0.02, 0.022, 0.025, 0.027))
  model <- scenario_model(r = cir_model(c(0.012, 0.4, 0.05), x0 = 0.02, curve = today),
                          equity = gbm_model(0.2, S0 = 100,
                                             jumps = jumps_lognormal(0.5, -0.05, 0.1)))
  set <- simulate(model, 2000, seed = 2, horizon = 2, delta = 1/12)
  calls <- option_quotes(c(1, 2), 100, vol = 0.2, spot = 100, curve = today)
  v <- validate(set, quotes = calls, maturities = NULL)
  untested <- v[v$check == "repricing", ]
  expect_identical(untested$verdict, rep("not tested", 2))
  expect_match(untested$note, "^not tested: no closed form")
  expect_true(all(is.na(untested$p_value)))
  expect_identical(nrow(v[v$check == "market", ]), 2L)
  # A quote off the grid is not tested either, with the reason.
  off <- option_quotes(1.01, 100, vol = 0.2, spot = 100, curve = today)
  expect_match(validate(set, quotes = off)$note[validate(set, quotes = off)$check == "repricing"],
               "not a time point of the set's grid")
})

test_that("the tail bound of a log-normal law is its Chernoff bound", {
  law <- Quorrin:::martingale_power(gbm_model(0.2), "equity", NULL)
  s2 <- 0.04 * 3
  c <- c(0.5, 2, 50)
  z <- (log(c) + s2 / 2) / sqrt(s2)
  expect_equal(Quorrin:::log_tail_bound(law, c, rep(3, 3)),
               c(0, pmin(-z[2:3]^2 / 2, -log(c[2:3]))), tolerance = 1e-6)
  # jumps add lambda (E[Y^p] - 1 - p (E[Y] - 1)) per unit of time
  jumps <- Quorrin:::jump_power(jumps_double_exp(1, 20, 10, 0.4))
  ey <- function(p) 0.4 * 20 / (20 - p) + 0.6 * 10 / (10 + p)
  expect_equal(jumps$rate(3), ey(3) - 1 - 3 * (ey(1) - 1))
  expect_identical(jumps$upper, 20)
})

test_that("the variance rows hold their level for few scenarios", {
  # 20,000 Gaussian samples of 30 values: their sample variance's z-score
  # under the closed form (variance 1, kurtosis 3) exceeds 3 in absolute
  # value in 0.27% of samples. The sample variance's own standard error
  # made that 27 times as often.
  set.seed(3)
  n <- 30
  x <- matrix(stats::rnorm(20000 * n), n)
  m <- colMeans(x)
  variance <- colSums((x - rep(m, each = n))^2) / (n - 1)
  squares <- (x - rep(m, each = n))^2
  own_error <- apply(squares, 2, stats::sd) / sqrt(n)
  closed <- list(mean = rep(0, ncol(x)), variance = rep(1, ncol(x)), kurtosis = rep(3, ncol(x)))
  estimates <- list(mean = m, std_error = own_error, variance = variance,
                    variance_error = own_error)
  null <- Quorrin:::null_moment_errors(closed, estimates, list(n = n, units = n))
  z <- Quorrin:::variance_z(data.frame(estimate = variance, expected = 1), null$relative)
  rejected <- sum(abs(z) > 3)
  expect_gt(stats::binom.test(rejected, length(z), 2 * stats::pnorm(-3))$p.value, 1e-3)
  # The mean's z-score takes the closed-form variance: exactly normal here.
  z_mean <- m / null$mean
  expect_gt(stats::binom.test(sum(abs(z_mean) > 3), length(z), 2 * stats::pnorm(-3))$p.value,
            1e-3)
})
