# Calibration to quotes made from known parameters recovers them; quotes no
# parameters fit end in a classed warning with the best fit.
# (Quorrin::model_price(): helper-market.R has a model_price() of its own.)

calibration_curve <- zero_curve(c(1, 2, 5, 10, 20, 30),
                                yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))

# Quotes of `make(price = )` at the prices of `truth` for the instruments of `template`.
quotes_of <- function(truth, template, make) make(price = Quorrin::model_price(truth, template))

test_that("calibration recovers the parameters that made the quotes", {
  expiries <- rep(1:5, 5)
  tenors <- rep(c(1, 2, 3, 5, 10), each = 5)
  swaptions <- function(...) swaption_quotes(expiries, tenors, ..., curve = calibration_curve)
  caps <- function(...) cap_quotes(c(2, 3, 5, 7, 10), ..., curve = calibration_curve)
  strikes <- rep(c(70, 85, 100, 115, 130), each = 3)
  options <- function(...) {
    option_quotes(rep(c(0.25, 1, 2), 5), strikes, ..., spot = 100, curve = calibration_curve,
                  dividend = 0.01)
  }
  cases <- list(
    list(truth = ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = calibration_curve),
         start = ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = calibration_curve),
         make = swaptions, expected = c(kappa = 0.08, sigma = 0.009)),
    list(truth = ou_model(c(0.2 * 0.03, 0.2, 0.012), x0 = 0.02),
         start = ou_model(c(0.05 * 0.03, 0.05, 0.005), x0 = 0.02),
         make = swaptions, expected = c(kappa = 0.2, sigma = 0.012)),
    list(truth = cir_model(c(0.3 * 0.03, 0.3, 0.07), x0 = 0.02, curve = calibration_curve),
         start = cir_model(c(0.1 * 0.03, 0.1, 0.1), x0 = 0.02, curve = calibration_curve),
         make = caps, expected = c(kappa = 0.3, sigma = 0.07)),
    list(truth = gbm_model(0.2, S0 = 100, dividend = 0.01,
                           jumps = jumps_lognormal(0.8, -0.08, 0.25)),
         start = gbm_model(0.3, S0 = 100, dividend = 0.01,
                           jumps = jumps_lognormal(0.3, -0.1, 0.2)),
         make = options, expected = c(sigma = 0.2, lambda = 0.8, mu_jump = -0.08,
                                      sigma_jump = 0.25)),
    # from a start whose volatility errors lead to rare large jumps, a local
    # minimum, relative price errors still find the truth
    list(truth = gbm_model(0.2, S0 = 100, dividend = 0.01,
                           jumps = jumps_lognormal(0.8, -0.08, 0.25)),
         start = gbm_model(0.3, S0 = 100, dividend = 0.01,
                           jumps = jumps_lognormal(0.3, -0.02, 0.1)),
         make = options, objective = "relative_price",
         expected = c(sigma = 0.2, lambda = 0.8, mu_jump = -0.08, sigma_jump = 0.25)),
    list(truth = ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = calibration_curve),
         start = ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = calibration_curve),
         make = swaptions, objective = "price", expected = c(kappa = 0.08, sigma = 0.009)),
    list(truth = gbm_model(0.15, S0 = 100, dividend = 0.01,
                           jumps = jumps_double_exp(1.2, 12, 7, 0.35)),
         start = gbm_model(0.25, S0 = 100, dividend = 0.01,
                           jumps = jumps_double_exp(0.5, 20, 10, 0.5)),
         make = options, expected = c(sigma = 0.15, lambda = 1.2, eta_up = 12, eta_down = 7,
                                      p_up = 0.35)))
  for (case in cases) {
    template <- case$make(vol = 0.01)
    quotes <- quotes_of(case$truth, template, case$make)
    fit <- calibrate(case$start, quotes, objective = if (is.null(case$objective)) "vol" else case$objective)
    expect_s3_class(fit, "quorrin_calibration")
    expect_equal(fit$parameters, case$expected, tolerance = 1e-4,
                 info = describe_record(case$truth))
    expect_equal(Quorrin::model_price(fit$model, quotes), quotes$price, tolerance = 1e-6)
  }
})

test_that("fixed parameters are held, start values replace the model's, weights count", {
  truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = calibration_curve)
  make <- function(...) swaption_quotes(1:4, 5, ..., curve = calibration_curve)
  quotes <- quotes_of(truth, make(vol = 0.01), make)
  start <- ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = calibration_curve)
  fit <- calibrate(start, quotes, fixed = c(kappa = 0.08))
  expect_identical(fit$parameters[["kappa"]], 0.08)
  expect_equal(fit$parameters[["sigma"]], 0.009, tolerance = 1e-6)
  fit <- calibrate(start, quotes, start = c(kappa = 0.1, sigma = 0.01))
  expect_equal(fit$start, c(kappa = 0.1, sigma = 0.01))
  # one quote off the model's prices, weighed 0, does not move the fit
  off <- make(price = quotes$price * c(1, 1, 1.5, 1))
  fit <- calibrate(start, off, weights = c(1, 1, 0, 1))
  expect_equal(fit$parameters, c(kappa = 0.08, sigma = 0.009), tolerance = 1e-4)
  expect_output(print(fit), "calibrated")
  expect_output(print(summary(fit)), "Quotes")
  # digits are checked before anything is printed
  expect_silent(expect_error(print(fit, digits = -1), class = "quorrin_bad_argument"))
  expect_error(print(summary(fit), digits = 1i), class = "quorrin_bad_argument")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_identical(plot(fit), fit)
  # a title or axis label of the caller's replaces the plot's own
  expect_identical(plot(fit, main = "Fit", xlab = "years"), fit)
  expect_error(plot(fit, main = globalenv()), class = "quorrin_bad_argument")
  expect_identical(plot(fit, main = quote(alpha^2)), fit)
})

test_that("quotes no parameters fit end in a classed warning with the best fit", {
  # normal volatilities alternating between 20 and 300 basis points by expiry
  quotes <- swaption_quotes(1:5, 5, vol = c(0.002, 0.03, 0.002, 0.03, 0.002),
                            curve = calibration_curve)
  start <- ou_model(c(0, 0.1, 0.01), x0 = 0.02, curve = calibration_curve)
  expect_warning(fit <- calibrate(start, quotes), class = "quorrin_calibration_misfit")
  expect_s3_class(fit, "quorrin_calibration")
  expect_true(all(is.finite(fit$fitted)))
})

test_that("calibration refuses what it cannot calibrate", {
  quotes <- swaption_quotes(1:2, 5, vol = 0.01, curve = calibration_curve)
  start <- ou_model(c(0, 0.1, 0.01), x0 = 0.02, curve = calibration_curve)
  refusals <- list(
    quote(calibrate(start, data.frame(price = 1))),
    quote(calibrate(list(), quotes)),
    quote(calibrate(start, quotes, weights = c(1, -1))),
    quote(calibrate(start, quotes, weights = c(0, 0))),
    quote(calibrate(start, quotes, fixed = c(speed = 1))),
    quote(calibrate(start, quotes, fixed = c(kappa = 0.1, sigma = 0.01))),
    quote(calibrate(start, quotes, start = c(sigma = -0.01))),
    quote(calibrate(gbm_model(0.2), quotes)),
    quote(calibrate(start, quotes, tolerance = 0)),
    quote(calibrate(start, quotes, objective = "bp")),
    quote(calibrate(start, quotes, weights = "gamma")),
    quote(calibrate(start, quotes, weights = c(1, 1, 1))),
    quote(calibrate(start, quotes, spread = c(0, 1e-4))),
    # its weight 1 / spread^2 is not a finite number
    quote(calibrate(start, quotes, spread = 1e-200)),
    quote(calibrate(start, quotes, spread = list(1e-4, 1e-4))),
    quote(calibrate(start, quotes, free = "theta")),
    quote(calibrate(start, quotes, free = "level", fixed = c(level = 0.03))),
    quote(calibrate(start, quotes, vol_tolerance = -1)),
    quote(calibrate(start, quotes, vol_tolerance = 1e-4, tolerance = 1e-3)),
    quote(calibrate(start, list(quotes, data.frame(price = 1)))),
    quote(calibrate(start, list(quotes, quotes), weights = list(1))),
    quote(calibrate(start, list())))
  for (r in refusals) expect_error(eval(r), class = "quorrin_bad_argument", info = deparse(r))
})

test_that("fewer quotes of positive weight than free parameters are refused", {
  quotes <- swaption_quotes(1:2, 5, vol = 0.01, curve = calibration_curve)
  calls <- option_quotes(1, c(90, 110), vol = 0.2, spot = 100, curve = calibration_curve)
  heston <- heston_model(0.04, 1.5, 0.04, 0.5, -0.7, S0 = 100)
  g2 <- g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = calibration_curve)
  start <- ou_model(c(0, 0.1, 0.01), x0 = 0.02, curve = calibration_curve)
  cases <- list(
    list(quote(calibrate(heston, calls)), "5 free parameters (v0, kappa, theta, xi, rho)", 2),
    list(quote(calibrate(g2, quotes)), "5 free parameters (a, sigma, b, eta, rho)", 2),
    list(quote(calibrate(start, quotes, weights = c(1, 0))), "2 free parameters (kappa, sigma)",
         1))
  for (case in cases) {
    failure <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(failure, c("quorrin_too_few_quotes", "quorrin_bad_argument"))
    expect_identical(conditionMessage(failure), sprintf(paste(
      "Calibrating %s needs at least as many quotes of positive weight; there %s %d. Give more",
      "quotes, or hold parameters at chosen values with `fixed`."), case[[2]],
      if (case[[3]] == 1) "is" else "are", case[[3]]))
  }
  # As many quotes as free parameters calibrate; so does a parameter held.
  expect_s3_class(calibrate(start, quotes), "quorrin_calibration")
  expect_s3_class(calibrate(start, quotes, weights = c(1, 0), fixed = c(kappa = 0.1)),
                  "quorrin_calibration")
})

test_that("a trial point's numerical failure counts as no fit; anything else ends the calibration", {
  # A GBM whose fifth pricing (the first is the start's check, the others
  # trial points of the search) ends as `failing()` says.
  calls <- option_quotes(1, c(90, 100, 110), vol = 0.2, spot = 100, curve = calibration_curve)
  priced <- 0
  failing <- NULL
  # Found by dispatch from the global environment, which the package's
  # namespace reaches; removed afterwards.
  assign("model_price.quorrin_model_trial", function(model, quotes, ...) {
    priced <<- priced + 1
    if (priced == 5) failing()
    NextMethod()
  }, envir = globalenv())
  withr::defer(rm("model_price.quorrin_model_trial", envir = globalenv()))
  start <- gbm_model(0.3, S0 = 100)
  class(start) <- c("quorrin_model_trial", class(start))
  outcome <- function(fail) {
    priced <<- 0
    failing <<- fail
    tryCatch(calibrate(start, calls)$parameters[["sigma"]], error = function(e) class(e)[1],
             interrupt = function(e) "interrupt")
  }
  numerical <- function() {
    stop(errorCondition("no tolerance", class = c("quorrin_fourier_inaccurate",
                                                  "quorrin_numerical_failure",
                                                  "quorrin_bad_argument")))
  }
  expect_equal(outcome(numerical), 0.2, tolerance = 1e-8)
  expect_identical(outcome(function() {
    signalCondition(structure(class = c("interrupt", "condition"), list(message = "",
                                                                        call = NULL)))
  }), "interrupt")
  expect_identical(outcome(function() stop(errorCondition("refused", class = "quorrin_bad_quote"))),
                   "quorrin_bad_quote")
  expect_identical(outcome(function() stop("a fault")), "simpleError")
  # R's time limit ends the calibration at once.
  began <- Sys.time()
  limited <- outcome(function() {
    setTimeLimit(elapsed = 0.2, transient = TRUE)
    repeat NULL
  })
  setTimeLimit()
  expect_identical(limited, "simpleError")
  expect_lt(as.numeric(Sys.time() - began, units = "secs"), 10)
})

test_that("a fit the quotes do not pin down warns, naming the parameters left undetermined", {
  flat_curve <- zero_curve(c(1, 2, 5), yields = c(0.02, 0.02, 0.02))
  # One maturity of a flat smile: Black-Scholes prices, which Heston meets
  # along a whole family of parameters.
  flat <- option_quotes(rep(1, 6), c(80, 90, 100, 110, 120, 130), vol = rep(0.2, 6), spot = 100,
                        curve = flat_curve)
  expect_warning(fit <- calibrate(heston_model(0.04, 1, 0.04, 0.5, -0.5, S0 = 100), flat),
                 "degenerate: .*undetermined", class = "quorrin_degenerate_fit")
  expect_lt(max(abs(fit$errors)), 1e-6)
  # A fit that the quotes determine says nothing.
  today <- zero_curve(c(1, 2, 5, 10, 20), yields = c(0.02, 0.022, 0.025, 0.027, 0.028))
  truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = today)
  template <- swaption_quotes(1:3, c(2, 5), vol = matrix(0.01, 3, 2), curve = today)
  prices <- matrix(Quorrin::model_price(truth, template), 3, 2)
  quotes <- swaption_quotes(1:3, c(2, 5), price = prices, curve = today)
  expect_no_warning(calibrate(ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = today), quotes))
})
