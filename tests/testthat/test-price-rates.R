# Closed-form prices of bond options, caps and swaptions in the short-rate
# models, against each other, against a direct integral and against Monte
# Carlo with the package's simulators. (Quorrin::model_price(): the helper
# in helper-market.R has a model_price() of its own.)

rate_curve <- zero_curve(c(1, 2, 5, 10, 20, 30),
                         yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))

bond_options <- function(model) {
  call_x <- if (inherits(model, "quorrin_model_ou")) Quorrin:::vasicek_bond_call(model)
            else Quorrin:::cir_bond_call(model)
  Quorrin:::short_rate_pricer(model, call_x, if (inherits(model, "quorrin_model_ou")) -Inf else 0)
}

# Monte Carlo of D(T) payoff(P(T, T + maturities)) along simulated paths.
mc_at <- function(rates, expiry, maturities, payoff) {
  row <- which(abs(time(rates) - expiry) < 1e-9)
  bonds <- matrix(bond_prices(rates, maturities)[row, , ], ncol = length(maturities))
  values <- discount_factors(rates)[row, ] * payoff(bonds)
  c(mean = mean(values), se = sd(values) / sqrt(length(values)))
}

expect_within_se <- function(mc, exact, bias = 0) {
  expect_lt(abs(mc[["mean"]] - exact), 4 * mc[["se"]] + bias)
}

test_that("bond options, caps and swaptions of Hull-White and CIR++ match Monte Carlo", {
  hw <- ou_model(c(0.1 * 0.03, 0.1, 0.012), x0 = 0.02, curve = rate_curve)
  cir <- cir_model(c(0.3 * 0.03, 0.3, 0.08), x0 = 0.02, curve = rate_curve)
  set.seed(1)
  paths <- list(
    hw = sim_ou(20000, horizon = 2, delta = 1 / 100, x0 = 0.02, theta = hw$parameters$theta,
                curve = rate_curve),
    cir = sim_cir(20000, horizon = 2, delta = 1 / 100, x0 = 0.02,
                  theta = cir$parameters$theta, curve = rate_curve))
  models <- list(hw = hw, cir = cir)
  X <- discount(rate_curve, 7) / discount(rate_curve, 2)
  swaptions <- swaption_quotes(2, 5, vol = 0.01, curve = rate_curve)
  coupons <- c(rep(swaptions$strike, 4), 1 + swaptions$strike)
  for (name in names(models)) {
    pricer <- bond_options(models[[name]])
    rates <- paths[[name]]
    expect_within_se(mc_at(rates, 2, 5, function(b) pmax(b - X, 0)), pricer$call(2, 7, X),
                     bias = 1e-5)
    expect_within_se(mc_at(rates, 2, 5, function(b) pmax(X * 1.02 - b, 0)),
                     pricer$put(2, 7, X * 1.02), bias = 1e-5)
    expect_within_se(mc_at(rates, 2, 1:5, function(b) pmax(1 - b %*% coupons, 0)),
                     Quorrin::model_price(models[[name]], swaptions), bias = 1e-5)
  }
})

test_that("Jamshidian's swaption is the direct integral over the forward-measure law", {
  theta <- c(0.2 * 0.04, 0.2, 0.015)
  x0 <- 0.025
  vasicek <- ou_model(theta, x0 = x0)
  # payers and receivers; strikes below 0 make the coupons before the last negative
  quotes <- swaption_quotes(c(1, 3, 1, 3, 2, 2), 4, vol = 0.01, curve = rate_curve,
                            strike = c(0.03, 0.045, -0.004, -0.02, 0, 0.03),
                            right = c("payer", "payer", "receiver", "payer", "receiver",
                                      "receiver"))
  p0 <- function(t) vasicek_price(x0, t, theta)
  direct <- vapply(seq_len(nrow(quotes)), function(i) {
    omega <- if (quotes$right[i] == "payer") 1 else -1
    T <- quotes$expiry[i]
    k <- theta[2]
    # x_T under the T-forward measure
    m <- x0 * exp(-k * T) + theta[1] / k * (1 - exp(-k * T)) -
      theta[3]^2 / k^2 * ((1 - exp(-k * T)) - (1 - exp(-2 * k * T)) / 2)
    v <- theta[3]^2 * (1 - exp(-2 * k * T)) / (2 * k)
    coupons <- c(rep(quotes$strike[i], 3), 1 + quotes$strike[i])
    payoff <- function(x) {
      vapply(x, function(xi) max(omega * (1 - sum(coupons * vasicek_price(xi, 1:4, theta))), 0),
             0) *
        dnorm(x, m, sqrt(v))
    }
    p0(T) * integrate(payoff, m - 12 * sqrt(v), m + 12 * sqrt(v), rel.tol = 1e-12)$value
  }, 0)
  expect_equal(Quorrin::model_price(vasicek, quotes), direct, tolerance = 1e-9)
})

test_that("parities: bond call less put, cap less floor, payer less receiver", {
  hw <- ou_model(c(0, 0.05, 0.01), x0 = 0.01, curve = rate_curve)
  cir <- cir_model(c(0.5 * 0.03, 0.5, 0.1), x0 = 0.03, curve = rate_curve)
  caps <- cap_quotes(c(2, 10), vol = 0.01, curve = rate_curve, strike = 0.026)
  for (model in list(hw, cir)) {
    pricer <- bond_options(model)
    expect_equal(pricer$call(3, 8, 0.85) - pricer$put(3, 8, 0.85),
                 discount(rate_curve, 8) - 0.85 * discount(rate_curve, 3), tolerance = 1e-12)
    for (i in 1:2) {
      caplets <- Quorrin:::cap_caplets(rate_curve, caps$maturity[i], 0.026, 4)
      floor <- Quorrin:::short_rate_cap(pricer, caplets, -1)
      swap <- sum(caplets$weight * (caplets$forward - 0.026))
      expect_equal(Quorrin::model_price(model, caps[i, ]) - floor, swap, tolerance = 1e-10)
    }
  }
  # The caplet of Hull-White is Black's formula on the bond with its Gaussian
  # log volatility.
  k <- 0.05
  s <- 0.01 * (1 - exp(-k * 0.25)) / k * sqrt((1 - exp(-2 * k * 1.75)) / (2 * k))
  X <- 1 / (1 + 0.25 * 0.026)
  p1 <- discount(rate_curve, 1.75)
  p2 <- discount(rate_curve, 2)
  h <- log(p2 / (X * p1)) / s + s / 2
  caplet <- (X * p1 * pnorm(-h + s) - p2 * pnorm(-h)) / X
  one <- cap_quotes(2, vol = 0.01, curve = rate_curve, strike = 0.026, frequency = 4)
  first <- Quorrin:::cap_caplets(rate_curve, 2, 0.026, 4)
  expect_equal(tail(first$resets, 1), 1.75)
  expect_equal(Quorrin:::short_rate_cap(bond_options(hw), lapply(first, function(v)
    if (length(v) > 1) tail(v, 1) else v)), caplet, tolerance = 1e-12)
})

test_that("G2++ reduces to Hull-White: equal speeds, or a second factor without volatility", {
  quotes <- swaption_quotes(c(1, 5), c(2, 10), vol = matrix(0.01, 2, 2), curve = rate_curve)
  caps <- cap_quotes(c(3, 10), vol = 0.01, curve = rate_curve)
  g2 <- function(a, sigma, b, eta, rho, q) {
    Quorrin:::g2_quote_prices(a, sigma, b, eta, rho, rate_curve, q, NULL)
  }
  # x + y with equal speeds is one Ornstein-Uhlenbeck factor
  combined <- sqrt(0.01^2 + 0.008^2 + 2 * 0.4 * 0.01 * 0.008)
  hw <- ou_model(c(0, 0.15, combined), x0 = 0, curve = rate_curve)
  for (q in list(quotes, caps)) {
    expect_equal(g2(0.15, 0.01, 0.15, 0.008, 0.4, q), Quorrin::model_price(hw, q), tolerance = 1e-9)
  }
  hw <- ou_model(c(0, 0.3, 0.012), x0 = 0.01, curve = rate_curve)
  expect_equal(g2(1, 1e-12, 0.3, 0.012, -0.6, quotes), Quorrin::model_price(hw, quotes),
               tolerance = 1e-9)
  # payer less receiver is the forward swap
  leg <- Quorrin:::swap_leg(rate_curve, 5, 10, 1)
  both <- vapply(c(1, -1), function(omega) {
    Quorrin:::g2_swaption(0.5, 0.01, 0.05, 0.008, -0.7, rate_curve, 5, leg, 0.035, omega)
  }, 0)
  swap <- discount(rate_curve, 5) - 0.035 * leg$annuity - discount(rate_curve, 15)
  expect_equal(both[1] - both[2], swap, tolerance = 1e-9)
})

test_that("model prices refuse quotes the model does not price", {
  hw <- ou_model(c(0, 0.1, 0.01), x0 = 0, curve = rate_curve)
  calls <- option_quotes(1, 100, vol = 0.2, spot = 100, curve = rate_curve)
  expect_error(Quorrin::model_price(hw, calls), class = "quorrin_bad_argument")
  expect_error(Quorrin::model_price(hw, data.frame(expiry = 1)), class = "quorrin_bad_argument")
  expect_error(Quorrin::model_price(list(), calls), class = "quorrin_bad_argument")
})

test_that("a short-rate record damaged or built by hand is refused, not priced", {
  curve <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
  caps <- cap_quotes(c(2, 3), vol = 0.01, curve = curve)
  damaged <- list(structure(list(), class = c("quorrin_model_ou", "quorrin_model")),
                  structure(list(parameters = list(theta = c(NA, 1, 1), x0 = 0)),
                            class = c("quorrin_model_cir", "quorrin_model")))
  for (model in damaged) {
    expect_error(Quorrin::model_price(model, caps), class = "quorrin_bad_argument")
  }
  expect_length(Quorrin::model_price(ou_model(c(0.006, 0.3, 0.01), x0 = 2L, curve = curve), caps), 2)
})
