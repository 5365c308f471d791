# Zero-coupon bond prices and yields against the models' closed forms,
# written independently in helper-market.R.

curve <- zero_curve(test_curve_points$maturities, yields = test_curve_points$yields)
taus <- c(0.25, 1, 5, 30)

models <- list(
  ou = list(model = "ou", simulate = sim_ou, x0 = 0.03, theta = c(0.5 * 0.04, 0.5, 0.01)),
  cir = list(model = "cir", simulate = sim_cir, x0 = 0.02, theta = c(0.3 * 0.03, 0.3, 0.08))
)

simulate <- function(case, n, horizon = 10, seed = 1, ...) {
  set.seed(seed)
  case$simulate(n, horizon, 1/12, case$x0, case$theta, ...)
}

test_that("bond prices at time 0 are the closed form, or the curve's, to rounding", {
  for (case in models) {
    prices <- bond_prices(simulate(case, 3, 1), taus)
    expect_equal(unname(prices[1, 2, ]), model_price(case$model, case$x0, taus, case$theta),
                 tolerance = 1e-13, label = case$model)
    fitted <- bond_prices(simulate(case, 3, 1, curve = curve), c(taus, 2, 10))
    expect_equal(unname(fitted[1, 3, ]), discount(curve, c(taus, 2, 10)), tolerance = 1e-13,
                 label = paste("shifted", case$model))
    expect_equal(unname(fitted[1, 3, 5:6]), exp(-c(2, 10) * test_curve_points$yields[c(2, 4)]),
                 tolerance = 1e-13)
  }
})

test_that("every price is the closed form at its path's rate, whatever the scheme", {
  # The scheme does not matter, only the model: Euler paths of each model.
  for (case in models) {
    rates <- simulate(case, 4, 2, method = "euler")
    prices <- bond_prices(rates, taus)
    for (k in seq_along(taus)) {
      expect_equal(unname(prices[, , k]),
                   model_price(case$model, unclass(rates)[1:25, ], taus[k], case$theta),
                   tolerance = 1e-13)
    }
  }
  # A Brownian motion with drift (no mean reversion) has Vasicek's limit:
  # P = exp(-x tau - theta1 tau^2 / 2 + sigma^2 tau^3 / 6).
  brownian <- sim_ou(3, 2, 1/12, 0.02, c(0.001, 0, 0.01), method = "euler")
  x <- unclass(brownian)[1:25, ]
  expect_equal(unname(bond_prices(brownian, 7)[, , 1]),
               exp(-x * 7 - 0.001 * 7^2 / 2 + 0.01^2 * 7^3 / 6), tolerance = 1e-13)
})

test_that("CIR yields keep their digits as the maturity goes to 0", {
  # -log(P(0, tau)) / tau at x0 = 0.02, from the textbook form in 80-digit
  # arithmetic at the double inputs; near tau = 1 / h the package changes
  # from a series to closed forms.
  cases <- list(
    list(theta = c(0.015, 0.5, 0.08), tau = 10^-(1:15),
         yield = c(0.020245678104802144, 0.02002495625868492, 0.020002499562058744,
                   0.020000249995620059, 0.0200000249999562, 0.020000002499999562,
                   0.020000000249999996, 0.020000000025, 0.0200000000025, 0.02000000000025,
                   0.020000000000025, 0.0200000000000025, 0.02000000000000025,
                   0.020000000000000025, 0.020000000000000003)),
    list(theta = c(0.02, -0.3, 0.1), tau = c(1e-2, 1e-8, 1e-14, 2.9, 3.1, 30, 1e4),
         yield = c(0.020130126745855987, 0.020000000130000001, 0.02000000000000013,
                   0.070398926094382162, 0.074975990681264703, 0.89990294227484182,
                   1.2622344375069899)),
    list(theta = c(0.01, 0.5, 0.001), tau = c(1e-2, 1e-8, 1e-14, 1.9, 2.1, 30),
         yield = c(0.019999999999667914, 0.02, 0.02, 0.019999993739045502,
                   0.01999999281344063, 0.019999964000129924)),
    list(theta = c(0.01, 0, 0.2), tau = c(1e-2, 1e-8, 1e-14, 3.4, 3.6, 30),
         yield = c(0.020049986650010676, 0.02000000005, 0.02000000000000005,
                   0.034971695463391758, 0.035706394659394888, 0.063873765023404205))
  )
  for (case in cases) {
    rates <- sim_cir(1, 1, 0.5, 0.02, case$theta, method = "euler")
    yields <- zero_yields(rates, case$tau)[1, 1, ]
    expect_equal(unname(yields), case$yield, tolerance = 4e-15,
                 label = paste("theta =", toString(case$theta)))
  }
})

test_that("yields are -log(P) / tau, with dimnames of times, scenarios and maturities", {
  rates <- simulate(models$cir, 3, 1, curve = curve)
  prices <- bond_prices(rates, taus)
  yields <- zero_yields(rates, taus)
  expect_equal(yields, -log(prices) / rep(taus, each = 13 * 3), tolerance = 1e-13,
               ignore_attr = c("initial_prices", "class"))
  expect_identical(dimnames(yields),
                   list(time = as.character(signif(time_grid(1, 1/12), 12)),
                        scenario = c("1", "2", "3"), maturity = c("0.25", "1", "5", "30")))
  expect_identical(dimnames(prices)[[1]][13], "1")
})

test_that("deflated bonds are martingales: E[D(t) P(t, t + tau)] = P(0, t + tau)", {
  cases <- list(
    list(case = models$ou, curve = NULL), list(case = models$cir, curve = NULL),
    list(case = models$ou, curve = curve), list(case = models$cir, curve = curve)
  )
  for (c in cases) {
    rates <- simulate(c$case, 4000, 10, seed = 7, curve = c$curve)
    deflators <- discount_factors(rates)
    prices <- bond_prices(rates, c(1, 5, 20))
    initial <- attr(prices, "initial_prices")
    for (t in c(1, 5, 10)) {
      row <- 12 * t + 1
      for (tau in c(1, 5, 20)) {
        expected <- if (is.null(c$curve)) {
          model_price(c$case$model, c$case$x0, t + tau, c$case$theta)
        } else {
          discount(curve, t + tau)
        }
        expect_equal(initial[row, as.character(tau)], expected, tolerance = 1e-13)
        expect_within_se(prices[row, , as.character(tau)] * deflators[row, ], expected,
                         sprintf("%s%s t = %g tau = %g", if (is.null(c$curve)) "" else "shifted ",
                                 c$case$model, t, tau))
      }
    }
  }
})

test_that("a window starting later keeps its true prices", {
  for (case in models) {
    rates <- simulate(case, 3, 4, curve = curve)
    later <- Quorrin:::as_paths(unclass(rates)[25:49, ], 1/12, path_model(rates), start = 2)
    expect_equal(bond_prices(later, taus), bond_prices(rates, taus)[25:49, , , drop = FALSE],
                 tolerance = 1e-14, ignore_attr = TRUE)
  }
})

test_that("rates without a short-rate model, and bad maturities, are refused", {
  set.seed(1)
  rates <- sim_ou(2, 1, 0.5, 0.01, c(0.01, 0.5, 0.01))
  index <- sim_gbm(2, 1, 0.5, 100, 0.05, 0.2)
  needed <- paste("`rates` must be short-rate paths made by sim_ou() or sim_cir(), which",
                  "carry the record of their model (see path_model());")
  model_cases <- list(
    refusal(bond_prices(index, 1), paste(needed, "these are paths of the model \"gbm\".")),
    refusal(zero_yields(unclass(rates)[1:3, ], 1),
            paste(needed, "a plain matrix (3 rows by 2 columns) carries no model record.")),
    refusal(bond_prices(ts(matrix(0.01, 3, 2)), 1),
            paste(needed, "a time series matrix (3 rows by 2 columns) carries no model record."))
  )
  for (case in model_cases) {
    condition <- error_of(eval(case$expr))
    expect_identical(class(condition), unknown_model_class)
    expect_identical(conditionMessage(condition), case$message)
    expect_identical(conditionCall(condition), case$expr)
  }
  expected <- "`maturities` must be a vector of positive finite times to maturity of at most 1e100"
  maturity_cases <- list(
    refusal(bond_prices(rates, 0), paste0(expected, ", not 0.")),
    refusal(bond_prices(rates, c(1, -1)), paste0(expected, ", not a double vector of length 2.")),
    refusal(zero_yields(rates, NA), paste0(expected, ", not NA (logical).")),
    refusal(zero_yields(rates, Inf), paste0(expected, ", not Inf.")),
    refusal(zero_yields(rates, 1e300), paste0(expected, ", not 1e+300."))
  )
  for (case in maturity_cases) {
    condition <- expect_bad_argument(eval(case$expr), case$message)
    expect_identical(conditionCall(condition), case$expr)
  }
})

test_that("many maturities at once give each maturity's prices alone, across the blocks", {
  # 13 time points: the terms of 80,659 maturities are computed at once.
  curve <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
  maturities <- seq(0.01, by = 0.001, length.out = 80662)
  picks <- c(1, 2, 80659, 80660, 80662)
  for (shift in list(NULL, curve)) {
    set.seed(9)
    rates <- sim_cir(1, 1, 1/12, 0.03, c(0.02, 0.5, 0.1), curve = shift)
    prices <- bond_prices(rates, maturities)
    yields <- zero_yields(rates, maturities)
    for (k in picks) {
      one <- bond_prices(rates, maturities[k])
      expect_identical(unname(prices[, , k]), unname(one[, , 1]))
      expect_identical(unname(attr(prices, "initial_prices")[, k]),
                       unname(attr(one, "initial_prices")[, 1]))
      expect_identical(unname(yields[, , k]), unname(zero_yields(rates, maturities[k])[, , 1]))
    }
  }
})
