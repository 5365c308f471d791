# Rates below 0: receivers and floors, strikes of any sign in the Gaussian
# models and CIR++, normal and shifted log-normal quotes, and the refusals
# of what a law cannot quote or price. (Quorrin::model_price():
# helper-market.R has a model_price() of its own.)

eur <- zero_curve(c(1, 2, 5, 10, 20, 30),
                  yields = c(-0.005, -0.004, -0.002, 0.001, 0.004, 0.005))
neg_models <- list(
  hw = ou_model(c(0, 0.1, 0.008), x0 = 0, curve = eur),
  g2 = g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = eur),
  cir = cir_model(c(0.3 * 0.02, 0.3, 0.05), x0 = 0.01, curve = eur))

test_that("payer less receiver is the forward swap, cap less floor the caplets' swap", {
  expiry <- c(1, 2, 5, 10)
  tenor <- c(2, 5, 10, 10)
  for (strike in c(-0.008, -0.002, 0, 0.006)) {
    quotes <- function(right) {
      swaption_quotes(expiry, tenor, vol = 0.005, curve = eur, strike = strike, right = right,
                      frequency = 2)
    }
    payer <- quotes("payer")
    receiver <- quotes("receiver")
    p <- function(t) discount(eur, t)
    annuity <- vapply(seq_along(expiry), function(i) {
      sum(p(expiry[i] + seq_len(2 * tenor[i]) / 2)) / 2
    }, 0)
    swap <- p(expiry) - p(expiry + tenor) - strike * annuity
    expect_equal(payer$annuity * (payer$forward - payer$strike), swap, tolerance = 1e-13)
    expect_equal(payer$price - receiver$price, swap, tolerance = 1e-12)
    caps <- cap_quotes(c(2, 5, 10), vol = 0.005, curve = eur, strike = strike)
    floors <- cap_quotes(c(2, 5, 10), vol = 0.005, curve = eur, strike = strike,
                         right = "floor")
    caplets <- vapply(c(2, 5, 10), function(m) {
      ends <- seq(0.5, m, by = 0.25)
      p(0.25) - p(m) - strike * sum(p(ends)) / 4
    }, 0)
    expect_equal(caps$price - floors$price, caplets, tolerance = 1e-12)
    for (name in names(neg_models)) {
      model <- neg_models[[name]]
      info <- paste(name, strike)
      expect_equal(Quorrin::model_price(model, payer) - Quorrin::model_price(model, receiver),
                   swap, tolerance = 1e-12, info = info)
      expect_equal(Quorrin::model_price(model, caps) - Quorrin::model_price(model, floors),
                   caplets, tolerance = 1e-12, info = info)
    }
  }
})

test_that("a leg whose last cash flow is not positive is always exercised", {
  # 1 + K a_n <= 0: the coupon bond is below 1 in every state
  payer <- swaption_quotes(c(1, 5), c(2, 5), vol = 0.01, curve = eur, strike = -1.5)
  receiver <- swaption_quotes(c(1, 5), c(2, 5), vol = 0.01, curve = eur, strike = -1.5,
                              right = "receiver")
  caps <- cap_quotes(3, vol = 0.01, curve = eur, strike = -4.5)
  floors <- cap_quotes(3, vol = 0.01, curve = eur, strike = -4.5, right = "floor")
  ends <- seq(0.5, 3, by = 0.25)
  forward_caplets <- sum(discount(eur, ends - 0.25) - (1 - 4.5 / 4) * discount(eur, ends))
  for (model in neg_models) {
    expect_equal(Quorrin::model_price(model, payer), payer$annuity * (payer$forward + 1.5),
                 tolerance = 1e-14)
    expect_identical(Quorrin::model_price(model, receiver), c(0, 0))
    expect_equal(Quorrin::model_price(model, caps), forward_caplets, tolerance = 1e-14)
    expect_identical(Quorrin::model_price(model, floors), 0)
  }
})

test_that("prices run smoothly through strike 0", {
  # a jump at 0 between the routes for positive and negative coupons would
  # leave a residual off a quartic in the strike above rounding
  strikes <- seq(-10, 10) * 1e-5
  for (right in c("payer", "receiver")) {
    quotes <- swaption_quotes(rep(c(2, 5), each = 21), rep(c(5, 10), each = 21), vol = 0.005,
                              curve = eur, strike = rep(strikes, 2), right = right)
    for (name in c("hw", "g2")) {
      prices <- matrix(Quorrin::model_price(neg_models[[name]], quotes), 21)
      for (j in 1:2) {
        residual <- residuals(lm(prices[, j] ~ poly(strikes, 4)))
        expect_lt(max(abs(residual)), 1e-12 * max(prices[, j]), label = paste(name, right, j))
      }
    }
  }
})

test_that("Monte Carlo of the declared model reprices negative strikes", {
  swaptions <- swaption_quotes(c(1, 2, 5, 1, 2, 5), c(2, 5, 5, 2, 5, 5), vol = 0.005,
                               curve = eur, strike = rep(c(-0.004, -0.002, -0.001), 2),
                               right = rep(c("payer", "receiver"), each = 3))
  caps <- cap_quotes(c(2, 5, 2, 5), vol = 0.005, curve = eur, strike = -0.003,
                     right = rep(c("cap", "floor"), each = 2))
  for (name in c("hw", "g2")) {
    set <- simulate(scenario_model(r = neg_models[[name]]), 2e4, seed = 11, horizon = 5,
                    delta = 1 / 4)
    for (quotes in list(swaptions, caps)) {
      check <- price_mc(set, quotes)
      expect_identical(check$model, Quorrin::model_price(neg_models[[name]], quotes))
      expect_identical(check$verdict, rep("within", nrow(quotes)),
                       info = paste(name, class(quotes)[1]))
    }
    # validate()'s rows name the right
    expect_match(Quorrin:::instrument_label(price_mc(set, swaptions), 4),
                 "^receiver swaption 1y x 2y at -0.004$")
    expect_match(Quorrin:::instrument_label(check, 3), "^floor 2y at -0.003$")
  }
})

test_that("normal and shifted log-normal quotes convert both ways below 0", {
  # shifted Black restated: Black's formula on forward + shift at strike + shift
  shifted <- function(f, k, v, t, w, h) {
    d1 <- (log((f + h) / (k + h)) + v^2 * t / 2) / (v * sqrt(t))
    w * ((f + h) * pnorm(w * d1) - (k + h) * pnorm(w * (d1 - v * sqrt(t))))
  }
  quotes <- swaption_quotes(c(1, 5, 1, 5), c(2, 10, 10, 2), vol = 0.25, curve = eur,
                            type = "shifted_lognormal", shift = c(0.01, 0.02, 0.01, 0.02),
                            strike = c(-0.004, 0, 0.002, -0.009),
                            right = c("payer", "receiver", "receiver", "payer"))
  w <- ifelse(quotes$right == "payer", 1, -1)
  expect_equal(quotes$price, quotes$annuity * shifted(quotes$forward, quotes$strike, 0.25,
                                                      quotes$expiry, w, quotes$shift),
               tolerance = 1e-13)
  cases <- list(
    list(make = swaption_quotes, args = list(c(0.5, 5, 2), c(2, 10, 5), curve = eur,
                                             strike = c(-0.006, -0.001, 0.004),
                                             right = c("receiver", "payer", "payer"))),
    list(make = cap_quotes, args = list(c(2, 5, 10), curve = eur, strike = c(-0.006, 0, 0.003),
                                        right = c("floor", "floor", "cap"))))
  for (case in cases) {
    for (law in list(list(type = "normal", vol = 0.006),
                     list(type = "shifted_lognormal", shift = 0.015, vol = 0.3))) {
      args <- c(case$args, law[names(law) != "vol"])
      by_vol <- do.call(case$make, c(args, list(vol = law$vol)))
      back <- do.call(case$make, c(args, list(price = by_vol$price)))
      expect_equal(back$vol, rep(law$vol, nrow(back)), tolerance = 1e-9, info = law$type)
      again <- do.call(case$make, c(args, list(vol = back$vol)))
      expect_equal(again$price, by_vol$price, tolerance = 1e-12, info = law$type)
    }
  }
  # a calibration's fitted volatilities are read in the quotes' own right and shift
  receivers <- function(...) {
    swaption_quotes(c(1, 2, 5), 5, curve = eur, type = "shifted_lognormal", shift = 0.01,
                    strike = -0.002, right = "receiver", ...)
  }
  truth <- ou_model(c(0, 0.2, 0.006), x0 = 0, curve = eur)
  fit <- calibrate(neg_models$hw,
                   receivers(price = Quorrin::model_price(truth, receivers(vol = 0.3))))
  expect_identical(fit$fitted_vol, receivers(price = fit$fitted)$vol)
  expect_equal(fit$fitted_vol, fit$market_vol, tolerance = 1e-6)
})

test_that("what a law cannot quote or price is refused, saying why", {
  failure <- tryCatch(swaption_quotes(1, 5, vol = 0.3, type = "lognormal", curve = eur),
                      error = identity)
  expect_s3_class(failure, "quorrin_negative_rate_quote")
  expect_s3_class(failure, "quorrin_bad_quote")
  expect_match(conditionMessage(failure), "type = \"normal\".*type = \"shifted_lognormal\"")
  positive <- zero_curve(c(1, 2, 5, 10), yields = c(-0.002, 0.003, 0.01, 0.015))
  refusals <- list(
    # a positive forward swap rate but a first caplet's forward below 0
    list(quote(cap_quotes(5, vol = 0.3, type = "lognormal", curve = positive, strike = 0.01)),
         "quorrin_negative_rate_quote"),
    list(quote(swaption_quotes(1, 5, vol = 0.3, type = "shifted_lognormal", shift = 0.001,
                               curve = eur, strike = -0.002)), "quorrin_negative_rate_quote"),
    list(quote(swaption_quotes(1, 5, vol = 0.3, type = "shifted_lognormal", curve = eur)),
         "quorrin_bad_argument"),
    list(quote(swaption_quotes(1, 5, vol = 0.01, shift = 0.01, curve = eur)),
         "quorrin_bad_argument"),
    list(quote(swaption_quotes(1, 5, vol = 0.01, curve = eur, right = "floor")),
         "quorrin_bad_argument"),
    list(quote(cap_quotes(c(2, 5), vol = 0.01, curve = eur, right = c("cap", "floor", "cap"))),
         "quorrin_bad_argument"))
  for (r in refusals) expect_error(eval(r[[1]]), class = r[[2]], info = deparse(r[[1]])[1])
  # CIR without a curve stays at or above 0: floors and receivers at or below 0 are worth 0
  plain <- cir_model(c(0.3 * 0.02, 0.3, 0.05), x0 = 0.01)
  for (quotes in list(cap_quotes(c(3, 5), vol = 0.01, curve = eur, strike = 0, right = "floor"),
                      swaption_quotes(c(1, 2), 5, vol = 0.01, curve = eur, strike = -0.001,
                                      right = "receiver"))) {
    failure <- tryCatch(Quorrin::model_price(plain, quotes), error = identity)
    expect_s3_class(failure, "quorrin_outside_law")
    expect_s3_class(failure, "quorrin_not_supported")
    expect_match(conditionMessage(failure), "at or above 0.*worth 0.*curve")
    expect_error(calibrate(plain, quotes), class = "quorrin_outside_law")
  }
  expect_gt(Quorrin::model_price(plain, cap_quotes(5, vol = 0.01, curve = eur, strike = 0)), 0)
})

test_that("quotes print with their right and law", {
  mixed <- swaption_quotes(c(1, 1), c(5, 5), vol = 0.25, curve = eur, type = "shifted_lognormal",
                           shift = 0.02, strike = c(-0.004, 0.004),
                           right = c("receiver", "payer"))
  expect_output(print(mixed), "Receiver and payer swaption quotes: 2 quotes, shifted log-normal")
  expect_output(print(mixed), "shift 0.02")
  expect_output(print(mixed), "5 receiver +5 payer")
  floors <- cap_quotes(c(2, 5), vol = 0.005, curve = eur, right = "floor")
  expect_output(print(floors), "Floor quotes: 2 quotes, normal \\(Bachelier\\)")
})

test_that("calibration recovers a Hull-White rate from receivers and shifted quotes below 0", {
  eur <- zero_curve(c(1, 2, 5, 10, 30), yields = c(-0.005, -0.003, 0, 0.003, 0.005))
  truth <- ou_model(c(0, 0.08, 0.006), x0 = -0.005, curve = eur)
  cases <- list(list(type = "normal", right = "receiver", vol = 0.006),
                list(type = "shifted_lognormal", shift = 0.02, right = "payer", vol = 0.3))
  for (case in cases) {
    terms <- case[setdiff(names(case), "vol")]
    made <- do.call(swaption_quotes, c(list(c(1, 2, 5), c(2, 5, 10), vol = rep(case$vol, 3),
                                            curve = eur), terms))
    quotes <- do.call(swaption_quotes, c(list(c(1, 2, 5), c(2, 5, 10),
                                              price = as.vector(Quorrin::model_price(truth, made)),
                                              curve = eur), terms))
    fit <- calibrate(ou_model(c(0, 0.2, 0.01), x0 = -0.005, curve = eur), quotes)
    expect_equal(unname(coef(fit)), c(0.08, 0.006), tolerance = 1e-6, label = case$type)
  }
})
