# Closed-form prices and calibration of G2++ (swaptions, caps) and Heston /
# Bates (options): recovery of the parameters that made the quotes, the
# limits where the models reduce to one-factor ones, Feller's condition
# reported, a quote set no parameters fit.
# (Quorrin::model_price(): helper-market.R has a model_price() of its own.)

g2h_curve <- zero_curve(c(1, 2, 5, 10, 20, 30),
                        yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))
smile <- function(...) {
  option_quotes(c(0.25, 0.5, 1, 2, 3), seq(70, 135, length.out = 10), ..., spot = 100,
                curve = g2h_curve, dividend = 0.01)
}
surface <- function(...) swaption_quotes(1:5, c(1, 2, 3, 5, 10), ..., curve = g2h_curve)
# Quotes at the prices of `truth`, a surface of `shape` (a vector for one column).
quotes_at <- function(truth, make, shape) {
  as_shape <- function(x) if (shape[2] > 1) matrix(x, shape[1], shape[2]) else x
  template <- make(vol = as_shape(rep(0.2, prod(shape))))
  make(price = as_shape(Quorrin::model_price(truth, template)))
}

test_that("calibration recovers G2++, Heston and Bates parameters from their own quotes", {
  heston <- function(jumps, ...) {
    heston_model(0.04, 1.5, 0.05, 0.6, -0.7, S0 = 100, dividend = 0.01, jumps = jumps)
  }
  cases <- list(
    list(truth = g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = g2h_curve),
         start = g2_model(0.3, 0.015, 0.1, 0.005, -0.3, curve = g2h_curve),
         make = surface, shape = c(5, 5),
         expected = c(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7)),
    list(truth = g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = g2h_curve),
         start = g2_model(0.3, 0.015, 0.1, 0.005, -0.3, curve = g2h_curve),
         make = function(...) cap_quotes(c(2, 3, 5, 7, 10), ..., curve = g2h_curve),
         shape = c(5, 1), expected = c(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7)),
    list(truth = heston(NULL),
         start = heston_model(0.02, 1, 0.03, 0.4, -0.3, S0 = 100, dividend = 0.01),
         make = smile, shape = c(5, 10),
         expected = c(v0 = 0.04, kappa = 1.5, theta = 0.05, xi = 0.6, rho = -0.7)),
    list(truth = heston(jumps_lognormal(0.3, -0.1, 0.15)),
         start = heston_model(0.03, 1, 0.04, 0.4, -0.5, S0 = 100, dividend = 0.01,
                              jumps = jumps_lognormal(0.2, -0.05, 0.1)),
         make = smile, shape = c(5, 10),
         expected = c(v0 = 0.04, kappa = 1.5, theta = 0.05, xi = 0.6, rho = -0.7,
                      lambda = 0.3, mu_jump = -0.1, sigma_jump = 0.15)),
    list(truth = heston(jumps_double_exp(0.5, 15, 8, 0.4)),
         start = heston_model(0.03, 1, 0.04, 0.4, -0.5, S0 = 100, dividend = 0.01,
                              jumps = jumps_double_exp(0.3, 20, 10, 0.5)),
         make = smile, shape = c(5, 10),
         expected = c(v0 = 0.04, kappa = 1.5, theta = 0.05, xi = 0.6, rho = -0.7,
                      lambda = 0.5, eta_up = 15, eta_down = 8, p_up = 0.4)))
  for (case in cases) {
    quotes <- quotes_at(case$truth, case$make, case$shape)
    fit <- calibrate(case$start, quotes)
    info <- describe_record(case$truth)
    # every parameter to 1e-3 relative, the prices to 1e-8 of the spot (options)
    expect_equal(fit$parameters, case$expected, tolerance = 1e-6, info = info)
    scale <- if (inherits(quotes, "quorrin_option_quotes")) 100 else 1
    expect_lt(max(abs(Quorrin::model_price(fit$model, quotes) - quotes$price)) / scale, 1e-8)
  }
})

test_that("Heston and G2++ prices reduce to Black-Scholes and Hull-White in their limits", {
  # Heston with a still variance at theta: Black-Scholes with sigma^2 = theta
  calls_puts <- option_quotes(c(0.5, 2, 2), c(80, 120, 100), vol = 0.2, spot = 100,
                              curve = g2h_curve, dividend = 0.01,
                              right = c("call", "put", "put"))
  still <- heston_model(0.04, 1, 0.04, 1e-4, -0.5, S0 = 100, dividend = 0.01)
  expect_equal(Quorrin::model_price(still, calls_puts),
               Quorrin::model_price(gbm_model(0.2, S0 = 100, dividend = 0.01), calls_puts),
               tolerance = 1e-4)
  # G2++ whose second factor has no volatility: Hull-White's bond options
  caps <- cap_quotes(c(2, 5, 10), vol = 0.01, curve = g2h_curve)
  one <- g2_model(0.3, 0.01, 2, 1e-9, 0, curve = g2h_curve)
  hw <- ou_model(c(0, 0.3, 0.01), x0 = 0, curve = g2h_curve)
  expect_equal(Quorrin::model_price(one, caps), Quorrin::model_price(hw, caps),
               tolerance = 1e-12)
})

test_that("Feller's condition is reported, fixed parameters held, misfits warned", {
  truth <- heston_model(0.04, 1.5, 0.05, 0.6, -0.7, S0 = 100, dividend = 0.01)
  quotes <- quotes_at(truth, smile, c(5, 10))
  start <- heston_model(0.02, 1, 0.03, 0.4, -0.7, S0 = 100, dividend = 0.01)
  fit <- calibrate(start, quotes, fixed = c(rho = -0.7))
  expect_identical(fit$parameters[["rho"]], -0.7)
  expect_equal(fit$feller, list(twice_kappa_theta = 0.15, sigma_squared = 0.36, holds = FALSE),
               tolerance = 1e-6)
  expect_output(print(fit), "Feller's condition .* fails")
  # the fit's volatilities are the quotes', shown in basis points
  expect_equal(fit$fitted_vol, quotes$vol, tolerance = 1e-8)
  expect_output(print(summary(fit)), "vol_error_bp")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_identical(plot(fit), fit)
  cir <- cir_model(c(0.3 * 0.03, 0.3, 0.07), x0 = 0.02, curve = g2h_curve)
  caps <- function(...) cap_quotes(c(2, 3, 5, 7, 10), ..., curve = g2h_curve)
  fit <- calibrate(cir, quotes_at(cir, caps, c(5, 1)))
  expect_true(fit$feller$holds)
  expect_output(print(fit), "Feller's condition .* holds")
  expect_null(calibrate(gbm_model(0.3, S0 = 100, dividend = 0.01), quotes,
                        vol_tolerance = 1)$feller)
  # volatilities of 10% and 40% by turns from one expiry to the next: no
  # parameters fit them
  wrong <- smile(vol = matrix(c(0.1, 0.4, 0.1, 0.4, 0.1), 5, 10))
  # (the fit it ends at may also be degenerate: only the misfit is asked for)
  caught <- character(0)
  fit <- withCallingHandlers(calibrate(start, wrong), warning = function(w) {
    caught <<- c(caught, class(w))
    invokeRestart("muffleWarning")
  })
  expect_true("quorrin_calibration_misfit" %in% caught)
  expect_true(all(is.finite(fit$fitted)) && all(is.finite(fit$parameters)))
})

test_that("quotes and values the closed forms cannot price are refused", {
  g2 <- g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = g2h_curve)
  heston <- heston_model(0.04, 1.5, 0.05, 0.6, -0.7, S0 = 100, dividend = 0.01)
  calls <- smile(vol = matrix(0.2, 5, 10))
  refusals <- list(
    quote(Quorrin::model_price(g2, calls)),
    quote(Quorrin::model_price(heston, surface(vol = matrix(0.01, 5, 5)))),
    quote(calibrate(heston, calls, start = c(rho = 1))),
    quote(calibrate(heston, calls, fixed = c(lambda = 1))),
    quote(calibrate(g2, surface(vol = matrix(0.01, 5, 5)), start = c(a = 0))),
    # Kou without a diffusion: the characteristic function does not decay
    quote(Quorrin::model_price(gbm_model(0, S0 = 100, dividend = 0.01,
                                         jumps = jumps_double_exp(1, 20, 10, 0.4)), calls)),
    # A model of another market: its S0 (1 unless given) or dividend not the quotes'
    quote(Quorrin::model_price(heston_model(0.04, 1.5, 0.05, 0.6, -0.7, dividend = 0.01),
                               calls)),
    quote(calibrate(gbm_model(0.2, S0 = 100), calls)))
  for (r in refusals) expect_error(eval(r), class = "quorrin_bad_argument", info = deparse(r))
})
