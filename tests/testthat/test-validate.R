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

test_that("a correct set passes every check, with a row per check and factor", {
  v <- correct_validation()
  expect_s3_class(v, "quorrin_validation")
  expect_identical(v$verdict, rep("pass", nrow(v)))
  expect_identical(paste(v$check, v$factor),
                   c("martingale fx", "martingale equity", "deflator deflator",
                     paste("correlation", c("rate ~ fx.spot", "rate ~ fx.foreign",
                                            "rate ~ equity", "fx.spot ~ fx.foreign",
                                            "fx.spot ~ equity", "fx.foreign ~ equity")),
                     "mean rate", "variance rate", "mean fx.foreign", "variance fx.foreign"))
  expect_identical(attr(v, "seed"), "R's generators, seed 11")
  expect_identical(attr(v, "scenarios"), 2000L)
  expect_length(attr(v, "detail"), nrow(v))
  expect_identical(nrow(attr(v, "detail")[[1]]), 121L)
  expect_match(paste(capture.output(print(v)), collapse = "\n"), "every row passes")
  # digits R's print() would refuse with an unclassed error, or after printing
  for (digits in list(-1, 1e10, 1i)) {
    expect_error(print(v, digits = digits), class = "quorrin_bad_argument")
  }
})

test_that("a wrong drift fails the asset's martingale row and no other", {
  v <- validate(scenario_fixture(drift = 0.05))
  expect_identical(v$verdict[v$check == "martingale"], c("pass", "fail"))
  expect_identical(unique(v$verdict[v$check != "martingale"]), "pass")
  expect_gt(rows_of(v, "martingale", "equity")$estimate, 1)
})

test_that("an index quoted abroad is a martingale in domestic terms with its quanto drift", {
  right <- validate(scenario_fixture(abroad = TRUE))
  expect_identical(unique(right$verdict), "pass")
  wrong <- validate(scenario_fixture(n = 5000, horizon = 30, abroad = TRUE, quanto = FALSE))
  expect_identical(wrong$factor[wrong$verdict == "fail"], "abroad")
})

test_that("a correlation simulated other than declared fails that pair's row", {
  simulated <- attr(correct_validation(), "model")$cor
  simulated["rate", "equity"] <- simulated["equity", "rate"] <- 0.1
  v <- validate(scenario_fixture(simulated_cor = simulated))
  correlations <- rows_of(v, "correlation")
  expect_identical(correlations$factor[correlations$verdict == "fail"], "rate ~ equity")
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
  expect_identical(unique(v$verdict), "pass")
  correlations <- rows_of(v, "correlation")
  expect_identical(grepl("approximate", correlations$note), grepl("rate", correlations$factor))
  expect_identical(grepl("covariance", correlations$note), grepl("equity", correlations$factor))
  expect_identical(rows_of(v, "mean", "rate")$note, "qe scheme: the exact law's moments")
})

test_that("under the real-world measure the market-consistency rows are left out", {
  set <- scenario_fixture(n = 500)
  model <- attr(set, "scenario_model")
  model$measure <- "real_world"
  attr(set, "scenario_model") <- model
  v <- validate(set)
  expect_false(any(v$check %in% c("martingale", "deflator")))
  expect_named(attr(v, "skipped"), c("martingale", "deflator"))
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
  expect_error(validate(one), "at least 2 scenarios", class = "quorrin_bad_argument")
  expect_error(validate(set, tolerance = -1), class = "quorrin_bad_argument")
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
  set <- simulate(model, 10000, horizon = 10, delta = 1/4, rng = streams(2))
  v <- validate(set)
  expect_identical(paste(v$check, v$factor),
                   c("martingale equity", "deflator deflator", "correlation rate.x ~ rate.y",
                     "mean rate", "variance rate"))
  expect_identical(v$verdict, rep("pass", 5))
  # G2++'s drivers are backed out of x and y exactly.
  expect_lt(abs(v$estimate[3] + 0.7), 3 * v$std_error[3])
  # A variance declared too small fails the variance row.
  wrong <- set
  attr(wrong, "scenario_model")$factors$rate$parameters$eta <- 0.004
  expect_identical(validate(wrong)$verdict[5], "fail")
})
