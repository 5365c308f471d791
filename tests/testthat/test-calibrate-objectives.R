# What a calibration minimises and what it warns of: volatility errors by
# default, spreads, quote sets calibrated jointly, parameters freed, and a
# misfit judged on the quotes' own scale.
# (Quorrin::model_price(): helper-market.R has a model_price() of its own.)

objectives_curve <- zero_curve(c(1, 2, 5, 10, 20, 30),
                               yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))
# `make(price = )` at the prices of `truth` for the instruments of `make(vol = 0.01)`.
priced_by <- function(truth, make) {
  make(price = Quorrin::model_price(truth, make(vol = 0.01)))
}
swaption_grid <- function(...) {
  swaption_quotes(rep(1:5, 5), rep(c(1, 2, 3, 5, 10), each = 5), ..., curve = objectives_curve)
}

test_that("Heston fitted to a smile with 0.5 vol point noise is within 1 vol point of the truth", {
  smile <- function(...) {
    option_quotes(rep(c(0.25, 0.5, 1, 2, 3), 10), rep(seq(70, 135, length.out = 10), each = 5),
                  ..., spot = 100, curve = objectives_curve, dividend = 0.01)
  }
  truth <- heston_model(0.04, 1.5, 0.05, 0.6, -0.7, S0 = 100, dividend = 0.01)
  true_vol <- priced_by(truth, smile)$vol
  start <- heston_model(0.02, 1, 0.03, 0.4, -0.3, S0 = 100, dividend = 0.01)
  set.seed(3)
  noisy <- smile(vol = true_vol + 0.005 * rnorm(50))
  expect_no_warning(fit <- calibrate(start, noisy))
  expect_lt(max(abs(fit$fitted_vol - true_vol)), 0.01)
  # relative price errors let the cheapest options pull the fit: it misses
  # the truth by several vol points
  expect_warning(by_price <- calibrate(start, noisy, objective = "relative_price"),
                 class = "quorrin_calibration_misfit")
  expect_gt(max(abs(by_price$fitted_vol - true_vol)), 0.03)
  expect_lt(sum(residuals(fit)^2), sum(residuals(by_price, type = "vol")^2))
})

test_that("spreads weigh the quotes and bound the misfit; a tolerance given keeps its meaning", {
  truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = objectives_curve)
  exact <- priced_by(truth, swaption_grid)
  set.seed(5)
  noisy <- swaption_grid(vol = exact$vol + 1e-4 * rnorm(25))
  spread <- rep(c(6e-4, 1e-3, 2e-3, 1e-3, 6e-4), 5)
  # a spread weighs a quote's squared error by 1 / spread^2, in the
  # objective's units (price: the spread times the quote's vega)
  expect_identical(calibrate(truth, noisy, spread = spread)$parameters,
                   calibrate(truth, noisy, weights = 1 / spread^2)$parameters)
  by_price <- calibrate(truth, noisy, spread = spread, objective = "price")
  vega <- Quorrin:::quote_vegas(Quorrin:::requote_terms(noisy), noisy$vol)
  expect_equal(by_price$weights, 1 / (vega * spread)^2)
  # a quote 30 bp off with a spread of 1000 bp barely moves the fit; a fit
  # outside half the bid-ask warns so
  off <- swaption_grid(vol = exact$vol + c(3e-3, rep(0, 24)))
  wide <- calibrate(truth, off, spread = c(0.1, rep(1e-4, 24)))
  expect_equal(wide$parameters, c(kappa = 0.08, sigma = 0.009), tolerance = 1e-3)
  expect_warning(calibrate(truth, noisy, spread = 1e-5), "half its bid-ask spread",
                 class = "quorrin_calibration_misfit")
  expect_no_warning(calibrate(truth, noisy, spread = 1e-3))
  # `tolerance` is deprecated and still a relative price error: 1 bp of
  # noise is some 1% of a price
  expect_warning(expect_warning(calibrate(truth, noisy, tolerance = 1e-3),
                                class = "quorrin_calibration_misfit"),
                 class = "quorrin_deprecated")
  expect_warning(calibrate(truth, noisy, tolerance = 0.5), class = "quorrin_deprecated")
  # `vol_tolerance` in the quotes' units
  expect_warning(calibrate(truth, noisy, vol_tolerance = 1e-5), "bp of normal volatility",
                 class = "quorrin_calibration_misfit")
})

test_that("G2++ calibrates to swaptions and caps together, a weight per set", {
  truth <- g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = objectives_curve)
  start <- g2_model(0.3, 0.015, 0.1, 0.005, -0.3, curve = objectives_curve)
  swaptions <- priced_by(truth, function(...) {
    swaption_quotes(rep(c(1, 3, 5), 3), rep(c(2, 5, 10), each = 3), ..., curve = objectives_curve)
  })
  caps <- priced_by(truth, function(...) {
    cap_quotes(c(2, 3, 5, 7, 10), ..., type = "lognormal", curve = objectives_curve)
  })
  # normal vols in basis points against Black vols in points: a weight per set
  fit <- calibrate(start, list(swaptions = swaptions, caps = caps), weights = list(1, 1e-4 / 1e-2))
  expect_equal(fit$parameters, c(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7),
               tolerance = 1e-6)
  expect_identical(fit$set, rep(1:2, c(9, 5)))
  expect_identical(fit$weights, rep(c(1, 0.01), c(9, 5)))
  expect_equal(fitted(fit, type = "price"), c(swaptions$price, caps$price), tolerance = 1e-8)
  expect_output(print(fit), "14 quotes in 2 sets")
  expect_output(print(summary(fit)), "set")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_identical(plot(fit), fit)
})

test_that("CIR++ frees its level and start value on request and recovers them", {
  truth <- cir_model(c(0.3 * 0.03, 0.3, 0.07), x0 = 0.02, curve = objectives_curve)
  quotes <- priced_by(truth, swaption_grid)
  wrong <- cir_model(c(0.1 * 0.06, 0.1, 0.1), x0 = 0.04, curve = objectives_curve)
  fit <- calibrate(wrong, quotes, free = c("level", "x0"))
  expect_equal(fit$parameters, c(kappa = 0.3, sigma = 0.07, level = 0.03, x0 = 0.02),
               tolerance = 1e-6)
  expect_equal(fit$model$parameters$theta, c(0.009, 0.3, 0.07), tolerance = 1e-6)
  # held, by default, they stay at the start's values
  held <- calibrate(wrong, quotes)
  expect_identical(names(held$parameters), c("kappa", "sigma"))
  expect_identical(held$model$parameters$x0, 0.04)
  # a Gaussian rate's shift absorbs them: freed, they leave the fit undetermined
  hw <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = objectives_curve)
  expect_warning(calibrate(hw, priced_by(hw, swaption_grid), free = "x0"),
                 "direction of x0", class = "quorrin_degenerate_fit")
})
