# Market quotes: their prices against the textbook formulas, the way back
# from prices to volatilities, and the refusals of quotes no model can fit.

quote_curve <- zero_curve(c(1, 2, 5, 10, 20, 30),
                          yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))

test_that("swaption and option prices are Bachelier's, Black's and Black-Scholes' formulas", {
  p <- function(t) discount(quote_curve, t)
  annuity <- sum(p(2 + 1:5))
  S <- (p(2) - p(7)) / annuity
  K <- 0.02
  s <- 0.009 * sqrt(2)
  d <- (S - K) / s
  normal <- swaption_quotes(2, 5, vol = 0.009, curve = quote_curve, strike = K)
  expect_equal(normal$price, annuity * ((S - K) * pnorm(d) + s * dnorm(d)), tolerance = 1e-14)
  v <- 0.3 * sqrt(2)
  d1 <- log(S / K) / v + v / 2
  lognormal <- swaption_quotes(2, 5, vol = 0.3, type = "lognormal", curve = quote_curve,
                               strike = K)
  expect_equal(lognormal$price, annuity * (S * pnorm(d1) - K * pnorm(d1 - v)),
               tolerance = 1e-14)
  expect_equal(swaption_quotes(2, 5, vol = 0.009, curve = quote_curve)$strike, S)

  # Black-Scholes with the curve's zero rate r and dividend yield q
  r <- -log(p(1.5)) / 1.5
  q <- 0.015
  d1 <- (log(100 / 90) + (r - q + 0.25^2 / 2) * 1.5) / (0.25 * sqrt(1.5))
  d2 <- d1 - 0.25 * sqrt(1.5)
  calls <- option_quotes(1.5, 90, vol = 0.25, spot = 100, curve = quote_curve, dividend = q)
  puts <- option_quotes(1.5, 90, vol = 0.25, spot = 100, curve = quote_curve, dividend = q,
                        right = "put")
  expect_equal(calls$price, 100 * exp(-q * 1.5) * pnorm(d1) - 90 * p(1.5) * pnorm(d2),
               tolerance = 1e-13)
  expect_equal(puts$price, 90 * p(1.5) * pnorm(-d2) - 100 * exp(-q * 1.5) * pnorm(-d1),
               tolerance = 1e-13)
})

test_that("a cap is the sum of its caplets, the first period left out", {
  p <- function(t) discount(quote_curve, t)
  ends <- seq(0.5, 3, by = 0.25)
  resets <- ends - 0.25
  forward <- (p(resets) / p(ends) - 1) / 0.25
  K <- 0.024
  v <- 0.2 * sqrt(resets)
  d1 <- log(forward / K) / v + v / 2
  caplets <- 0.25 * p(ends) * (forward * pnorm(d1) - K * pnorm(d1 - v))
  cap <- cap_quotes(3, vol = 0.2, type = "lognormal", curve = quote_curve, strike = K)
  expect_equal(cap$price, sum(caplets), tolerance = 1e-14)
  # at the money: the forward swap rate of the caplets' dates
  atm <- cap_quotes(3, vol = 0.2, type = "lognormal", curve = quote_curve)
  expect_equal(atm$strike, (p(0.25) - p(3)) / (0.25 * sum(p(ends))))
  # a volatility whose total overflows prices each caplet at its forward's value
  huge <- cap_quotes(3, vol = .Machine$double.xmax, type = "lognormal", curve = quote_curve, strike = K)
  expect_equal(huge$price, sum(0.25 * p(ends) * forward), tolerance = 1e-14)
})

test_that("prices convert back to their volatilities, deep in and out of the money", {
  cases <- list(
    list(make = swaption_quotes, first = c(0.5, 5), second = c(1, 10), type = "normal",
         vol = 0.01, strikes = c(-0.005, 0.001, 0.025, 0.06), args = list(frequency = 2)),
    list(make = swaption_quotes, first = c(0.5, 5), second = c(1, 10), type = "lognormal",
         vol = 0.35, strikes = c(0.008, 0.025, 0.1), args = list()),
    list(make = cap_quotes, first = c(1, 5, 20), type = "normal", vol = 0.008,
         strikes = c(-0.01, 0.025, 0.06), args = list()),
    list(make = cap_quotes, first = c(1, 5, 20), type = "lognormal", vol = 0.4,
         strikes = c(0.005, 0.025, 0.08), args = list(frequency = 2)))
  for (case in cases) {
    for (strike in case$strikes) {
      build <- function(...) {
        if (is.null(case$second)) {
          do.call(case$make, c(list(case$first, ..., type = case$type, curve = quote_curve,
                                    strike = strike), case$args))
        } else {
          do.call(case$make, c(list(case$first, case$second, ..., type = case$type,
                                    curve = quote_curve, strike = strike), case$args))
        }
      }
      by_vol <- build(vol = case$vol)
      back <- build(price = by_vol$price)
      expect_equal(back$vol, rep(case$vol, nrow(back)), tolerance = 1e-9,
                   info = paste(case$type, strike))
    }
  }
  strikes <- c(20, 60, 100, 150, 400)
  for (right in c("call", "put")) {
    by_vol <- option_quotes(c(0.1, 1, 10), strikes, vol = matrix(0.3, 3, 5), spot = 100,
                            curve = quote_curve, dividend = 0.01, right = right)
    # a deep in-the-money price holds its time value in its last digits only,
    # or (a call at 20 for 0.1) not at all: only a volatility of 0 gives it
    expect_error(option_quotes(c(0.1, 1, 10), strikes, price = matrix(by_vol$price, 3, 5),
                               spot = 100, curve = quote_curve, dividend = 0.01, right = right),
                 "is at its intrinsic value", class = "quorrin_bad_quote")
    time_value <- by_vol$price - by_vol$discount *
      pmax((by_vol$forward - by_vol$strike) * (if (right == "call") 1 else -1), 0)
    usable <- time_value > 1e-6 * by_vol$price
    back <- option_quotes(by_vol$expiry[usable], by_vol$strike[usable],
                          price = by_vol$price[usable], spot = 100, curve = quote_curve,
                          dividend = 0.01, right = right)
    expect_equal(back$vol, rep(0.3, sum(usable)), tolerance = 1e-8, info = right)
  }
})

test_that("many quotes convert at once as each does alone", {
  set.seed(7)
  n <- 300
  maturity <- sample(c(1, 2, 5, 20), n, TRUE)
  strike <- stats::runif(n, -0.005, 0.05)
  caps <- cap_quotes(maturity, vol = stats::runif(n, 0.004, 0.012), curve = quote_curve,
                     strike = strike)
  back <- cap_quotes(maturity, price = caps$price, curve = quote_curve, strike = strike)
  expiry <- sample(c(0.5, 2, 7), n, TRUE)
  tenor <- sample(c(1, 5), n, TRUE)
  swaptions <- swaption_quotes(expiry, tenor, price = stats::runif(n, 1e-4, 0.05),
                               curve = quote_curve)
  for (i in c(1, 137, n)) {
    alone <- cap_quotes(maturity[i], vol = caps$vol[i], curve = quote_curve, strike = strike[i])
    expect_identical(alone$price, caps$price[i])
    alone <- cap_quotes(maturity[i], price = caps$price[i], curve = quote_curve,
                        strike = strike[i])
    expect_identical(alone$vol, back$vol[i])
    alone <- swaption_quotes(expiry[i], tenor[i], price = swaptions$price[i], curve = quote_curve)
    expect_identical(alone$vol, swaptions$vol[i])
  }
  expect_equal(back$vol, caps$vol, tolerance = 1e-9)
})

test_that("quotes that no model can fit are refused with classed errors", {
  refusals <- list(
    list(quote(swaption_quotes(1, 5, vol = -0.01, curve = quote_curve)), "quorrin_bad_quote"),
    list(quote(swaption_quotes(c(1, 2), 5, vol = c(0.01, 0), curve = quote_curve)),
         "quorrin_bad_quote"),
    list(quote(swaption_quotes(25, 10, vol = 0.01, curve = quote_curve)),
         "quorrin_quote_beyond_curve"),
    list(quote(cap_quotes(40, vol = 0.01, curve = quote_curve)), "quorrin_quote_beyond_curve"),
    list(quote(option_quotes(31, 100, vol = 0.2, spot = 100, curve = quote_curve)),
         "quorrin_quote_beyond_curve"),
    list(quote(option_quotes(1, 0, vol = 0.2, spot = 100, curve = quote_curve)),
         "quorrin_bad_quote"),
    list(quote(swaption_quotes(1, 5, vol = 0.2, type = "lognormal", curve = quote_curve,
                               strike = 0)), "quorrin_bad_quote"),
    list(quote(swaption_quotes(1, 2.5, vol = 0.01, curve = quote_curve)), "quorrin_bad_quote"),
    list(quote(cap_quotes(0.25, vol = 0.01, curve = quote_curve)), "quorrin_bad_quote"),
    list(quote(option_quotes(1, 80, price = 10, spot = 100, curve = quote_curve)),
         "quorrin_arbitrage"),
    list(quote(option_quotes(1, 80, price = 100, spot = 100, curve = quote_curve)),
         "quorrin_arbitrage"),
    list(quote(option_quotes(1, 120, price = 120, spot = 100, curve = quote_curve,
                             right = "put")), "quorrin_arbitrage"),
    list(quote(swaption_quotes(1, 5, price = -1e-4, curve = quote_curve)), "quorrin_arbitrage"),
    list(quote(cap_quotes(5, price = 1e-6, curve = quote_curve, strike = 0)),
         "quorrin_arbitrage"),

    list(quote(swaption_quotes(1, 5, vol = 0.01, price = 0.01, curve = quote_curve)),
         "quorrin_bad_argument"),
    list(quote(swaption_quotes(1:3, 1:2, vol = matrix(0.01, 2, 3), curve = quote_curve)),
         "quorrin_bad_argument"),
    list(quote(swaption_quotes(1, 5, vol = 0.01, curve = list())), "quorrin_bad_argument"),
    list(quote(swaption_quotes(1, 5, vol = 0.01, curve = quote_curve, frequency = 0.5)),
         "quorrin_bad_argument"))
  for (r in refusals) {
    expect_error(eval(r[[1]]), class = r[[2]], info = deparse(r[[1]]))
  }
})

test_that("a price that only a volatility of 0 gives is refused as a volatility of 0 is", {
  expect_error(option_quotes(1, 100, vol = 0, spot = 100, curve = quote_curve),
               class = "quorrin_bad_quote")
  at_intrinsic <- list(
    quote(option_quotes(1, 150, price = 0, spot = 100, curve = quote_curve)),
    quote(option_quotes(1, 50, price = 0, spot = 100, curve = quote_curve, right = "put")),
    quote(option_quotes(1, 1e-3, price = 100 - 1e-3 * discount(quote_curve, 1), spot = 100,
                        curve = quote_curve)),
    quote(swaption_quotes(1, 5, price = 0, curve = quote_curve, strike = 0.5,
                          type = "lognormal")),
    quote(cap_quotes(5, price = 0, curve = quote_curve, strike = 0.5)))
  for (call in at_intrinsic) {
    failure <- tryCatch(eval(call), error = identity)
    expect_s3_class(failure, "quorrin_bad_quote")
    expect_false(inherits(failure, "quorrin_arbitrage"), label = deparse(call)[1])
    expect_match(conditionMessage(failure), paste(
      "^The price .* of quote 1 is at its intrinsic value .*: only a volatility of 0 gives it,",
      "and a volatility cannot be 0"), label = deparse(call)[1])
  }
  # Just above it, a small volatility.
  price <- 1e-3 * option_quotes(1, 150, vol = 0.05, spot = 100, curve = quote_curve)$price
  expect_gt(option_quotes(1, 150, price = price, spot = 100, curve = quote_curve)$vol, 0)
})

test_that("quotes print as a surface by expiry and tenor", {
  quotes <- swaption_quotes(c(1, 5), c(2, 10), vol = matrix(c(0.011, 0.012, 0.013, 0.014), 2),
                            curve = quote_curve)
  expect_output(print(quotes), "normal \\(Bachelier\\)")
  expect_output(print(quotes), "5 +0.012 +0.014")
  expect_output(print(quotes, what = "price"), "Prices")
  expect_error(print(quotes, digits = 1e10), class = "quorrin_bad_argument")
  # a class on a number does not ride into the quotes' columns
  odd <- option_quotes(1, 100, vol = 0.2, spot = structure(100, class = "odd"), curve = quote_curve,
                       dividend = structure(0.01, class = "odd"))
  expect_identical(odd, option_quotes(1, 100, vol = 0.2, spot = 100, curve = quote_curve,
                                      dividend = 0.01))
})

test_that("quotes with several strikes in one cell print with the strike in the column", {
  cv <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
  smile <- swaption_quotes(c(1, 1), c(5, 5), vol = c(0.006, 0.007), strike = c(0.02, 0.03),
                           curve = cv)
  printed <- capture.output(print(smile))
  expect_true(any(grepl("K=0.02", printed, fixed = TRUE)) && any(grepl("K=0.03", printed, fixed = TRUE)))
  twice <- cap_quotes(c(2, 2), vol = c(0.006, 0.006), strike = c(0.02, 0.02), curve = cv)
  expect_output(print(twice), "maturity")
})
