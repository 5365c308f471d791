# price_mc(): a scenario set reprices the closed-form prices of its own
# model within the joint bound; its Monte Carlo prices are the means of the
# deflated payoffs; what it cannot reprice is refused.
# (Quorrin::model_price(): helper-market.R has a model_price() of its own.)

mc_curve <- zero_curve(c(1, 2, 5, 10, 20), yields = c(0.02, 0.022, 0.025, 0.027, 0.028))
mc_options <- option_quotes(rep(c(1, 3, 5), each = 3), rep(c(80, 100, 125), 3), vol = 0.2,
                            spot = 100, curve = mc_curve, dividend = 0.01,
                            right = rep(c("put", "call", "call"), 3))
mc_swaptions <- swaption_quotes(c(1, 2, 5), c(2, 5, 5), vol = 0.01, curve = mc_curve)
mc_caps <- cap_quotes(c(2, 5), vol = 0.01, curve = mc_curve)
hw_bs <- scenario_model(
  r = ou_model(c(0, 0.1, 0.015), x0 = 0, curve = mc_curve),
  eq = gbm_model(0.2, S0 = 100, dividend = 0.01),
  cor = matrix(c(1, 0.5, 0.5, 1), 2, dimnames = rep(list(c("r", "eq")), 2)))

test_that("a set reprices its model's closed-form prices within the joint bound", {
  g2_bs <- scenario_model(
    r = g2_model(0.5, 0.012, 0.05, 0.008, -0.7, curve = mc_curve),
    eq = gbm_model(0.2, S0 = 100, dividend = 0.01,
                   jumps = jumps_lognormal(0.3, -0.1, 0.15)),
    cor = matrix(c(1, -0.7, 0.3, -0.7, 1, 0.2, 0.3, 0.2, 1), 3,
                 dimnames = rep(list(c("r.x", "r.y", "eq")), 2)))
  sets <- list(simulate(hw_bs, 2e4, seed = 1, horizon = 5, delta = 1 / 4),
               simulate(hw_bs, 2e4, seed = 6, horizon = 5, delta = 1 / 4, antithetic = TRUE),
               simulate(g2_bs, 2e4, seed = 3, horizon = 5, delta = 1 / 4))
  for (set in sets) {
    model <- attr(set, "scenario_model")
    for (quotes in list(mc_options, mc_swaptions, mc_caps)) {
      check <- price_mc(set, quotes)
      expect_s3_class(check, "quorrin_repricing")
      expect_identical(check$verdict, rep("within", nrow(quotes)),
                       info = paste(class(quotes)[1], names(model$factors)[1]))
      if (!inherits(quotes, "quorrin_option_quotes")) {
        expect_identical(check$model, Quorrin::model_price(model$factors$r, quotes))
      }
    }
  }
  expect_output(print(check), "all 2 within the bound")
  expect_error(print(check, digits = -1), class = "quorrin_bad_argument")
})

test_that("the Monte Carlo prices are the means of the deflated payoffs", {
  set <- simulate(hw_bs, 500, seed = 4, horizon = 5, delta = 1 / 4)
  d <- unclass(set$deflator)
  s <- unclass(set$eq)
  row <- 13  # t = 3
  check <- price_mc(set, mc_options)
  expect_equal(check$mc[5], mean(d[row, ] * pmax(s[row, ] - 100, 0)), tolerance = 1e-15)
  expect_equal(check$mc[4], mean(d[row, ] * pmax(80 - s[row, ], 0)), tolerance = 1e-15)
  expect_equal(check$se[5], sd(d[row, ] * pmax(s[row, ] - 100, 0)) / sqrt(500),
               tolerance = 1e-12)
  # the 2 x 5 swaption from the bond prices at t = 2
  bonds <- bond_prices(set$r, 1:5)[9, , ]
  strike <- mc_swaptions$strike[2]
  payoff <- d[9, ] * pmax(1 - bonds[, 5] - strike * rowSums(bonds), 0)
  expect_equal(price_mc(set, mc_swaptions)$mc[2], mean(payoff), tolerance = 1e-14)
  # the 2-year cap's caplets from the quarterly bond prices at each reset
  quarter <- bond_prices(set$r, 0.25)[, , 1]
  scale <- 1 + mc_caps$strike[1] / 4
  payoff <- colSums(d[2:8, ] * pmax(1 - scale * quarter[2:8, ], 0))
  expect_equal(price_mc(set, mc_caps)$mc[1], mean(payoff), tolerance = 1e-14)
})

test_that("what a set cannot reprice is refused or left without a closed form", {
  set <- simulate(hw_bs, 50, seed = 5, horizon = 5, delta = 1 / 4)
  real <- simulate(scenario_model(r = ou_model(c(0, 0.1, 0.015), x0 = 0, curve = mc_curve),
                                  eq = gbm_model(0.2, S0 = 100), measure = "real_world"),
                   50, seed = 5, horizon = 5, delta = 1 / 4)
  two <- simulate(scenario_model(r = ou_model(c(0, 0.1, 0.015), x0 = 0, curve = mc_curve),
                                 a = gbm_model(0.2, S0 = 100), b = gbm_model(0.3, S0 = 100)),
                  50, seed = 5, horizon = 5, delta = 1 / 4)
  off <- option_quotes(1.1, 100, vol = 0.2, spot = 100, curve = mc_curve)
  expect_error(price_mc(set, off), class = "quorrin_off_grid")
  expect_error(price_mc(simulate(hw_bs, 50, seed = 5, horizon = 5, delta = 1 / 3), mc_caps),
               class = "quorrin_off_grid")
  refusals <- list(quote(price_mc(set$r, mc_options)), quote(price_mc(set, data.frame())),
                   quote(price_mc(set, mc_options, level = 1)), quote(price_mc(real, mc_caps)),
                   quote(price_mc(two, mc_options)),
                   quote(price_mc(two, mc_options, factor = "r")))
  for (r in refusals) expect_error(eval(r), class = "quorrin_bad_argument", info = deparse(r))
  expect_equal(price_mc(two, mc_options, factor = "b")$mc[2],
               mean(unclass(two$deflator)[5, ] * pmax(unclass(two$b)[5, ] - 100, 0)),
               tolerance = 1e-15)
  # a Heston asset under a stochastic rate has no closed form to compare
  heston <- simulate(scenario_model(r = ou_model(c(0, 0.1, 0.015), x0 = 0, curve = mc_curve),
                                    eq = heston_model(0.04, 1.5, 0.04, 0.5, -0.7, S0 = 100)),
                     50, seed = 5, horizon = 5, delta = 1 / 4)
  check <- price_mc(heston, mc_options)
  expect_true(all(is.na(check$model) & is.na(check$verdict)) && all(is.finite(check$mc)))
  expect_output(print(check), "no closed form")
})
