# scenario_model(): its checks and its print.

model_rate <- ou_model(c(0.006, 0.3, 0.01), x0 = 0.02)
model_usd <- fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.006, 0.2, 0.008), x0 = 0.03))

test_that("scenario_model() refuses what cannot make a set, with classed errors", {
  bad_cor <- function(values, drivers = c("rate", "equity")) {
    matrix(values, length(drivers), dimnames = list(drivers, drivers))
  }
  equity <- gbm_model(0.2, S0 = 100)
  cases <- list(
    list(quote(scenario_model()), "at least one factor"),
    list(quote(scenario_model(model_rate)), "must be named"),
    list(quote(scenario_model(rate = model_rate, rate = model_rate)), "`rate` is given twice"),
    list(quote(scenario_model(deflator = model_rate)), "`deflator` cannot name a factor"),
    list(quote(scenario_model(my.rate = model_rate)), "cannot contain \".\""),
    list(quote(scenario_model(rate = sim_ou(2, 1, 1, 0, c(0, 1, 0.1)))), "a declared model"),
    list(quote(scenario_model(equity = equity)), "needs a short-rate factor"),
    list(quote(scenario_model(rate = model_rate, equity = gbm_model(0.2, currency = "usd"))),
         "currency \"usd\""),
    list(quote(scenario_model(rate = model_rate, cor = model_rate)),
         "`cor` is an argument of scenario_model(), not a factor"),
    list(quote(scenario_model(rate = model_rate, measure = model_rate)),
         "`measure` is an argument"),
    list(quote(scenario_model(rate = model_rate, measure = "physical")), "`measure` must be one of")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], class = "quorrin_bad_argument", fixed = TRUE)
  }
  correlations <- list(
    list(matrix(1, 1, 1), "a 2 x 2 numeric matrix"),
    list(matrix(c(1, 0, 0, 1), 2, dimnames = list(c("a", "b"), c("a", "b"))), "named by the drivers"),
    list(bad_cor(c(1, 0.2, 0.3, 1)), "must be symmetric"),
    list(bad_cor(c(1, 0, 0, 2)), "1 in every diagonal element"),
    list(bad_cor(c(1, NA, NA, 1)), "finite numbers"),
    list(bad_cor(c(1, 0.9, 0.6, 0.9, 1, -0.6, 0.6, -0.6, 1), c("rate", "equity", "x")),
         "a 2 x 2 numeric matrix"),
    list(bad_cor(c(1, 1.5, 1.5, 1)), "between -1 and 1")
  )
  for (case in correlations) {
    expect_error(scenario_model(rate = model_rate, equity = equity, cor = case[[1]]), case[[2]],
                 class = "quorrin_bad_correlation", fixed = TRUE)
  }
  three <- bad_cor(c(1, 0.9, 0.6, 0.9, 1, -0.6, 0.6, -0.6, 1), c("rate", "other", "equity"))
  expect_error(scenario_model(rate = model_rate, other = model_rate, equity = equity, cor = three),
               "positive semi-definite", class = "quorrin_bad_correlation")
})

test_that("a positive semi-definite singular matrix and any order of the drivers are taken", {
  drivers <- c("equity", "rate")
  cor <- matrix(1, 2, 2, dimnames = list(drivers, drivers))
  model <- scenario_model(rate = model_rate, equity = gbm_model(0.2), cor = cor)
  expect_identical(dimnames(model$cor), list(c("rate", "equity"), c("rate", "equity")))
  expect_identical(model$domestic, "rate")
})

test_that("print() shows the factors in the order they are made, the measure and the correlations", {
  drivers <- c("rate", "equity", "usd.spot", "usd.foreign", "rate2")
  cor <- diag(5)
  dimnames(cor) <- list(drivers, drivers)
  cor["rate", "equity"] <- cor["equity", "rate"] <- -0.25
  model <- scenario_model(rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, method = "qe"),
                          equity = gbm_model(0.18, S0 = 100, dividend = 0.02, premium = 0.04),
                          usd = model_usd, rate2 = model_rate, cor = cor,
                          measure = "real_world")
  lines <- printed(model)
  expect_identical(lines[1], "Quorrin scenario model: 4 factors, 5 drivers, real-world measure")
  starts <- vapply(c("rate ", "rate2", "usd ", "equity"), function(name) {
    grep(paste0("^  ", name), lines)[1]
  }, 1L)
  expect_false(anyNA(starts))
  expect_false(is.unsorted(starts))
  expect_match(lines[starts[1]], "short rate, domestic +Cox-Ingersoll-Ross, qe scheme")
  expect_match(paste(lines, collapse = " "), "dividend = 0.02, +premium = 0.04")
  expect_true("Correlation of the drivers:" %in% lines)
  expect_match(lines, "^equity +-0.25 +1", all = FALSE)
  expect_lte(max(nchar(lines)), getOption("width", 80))
  expect_match(printed(scenario_model(rate = model_rate, equity = gbm_model(0.2))),
               "Drivers independent", all = FALSE)
})
