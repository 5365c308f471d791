# The inflation index against a real short rate: its paths under both
# random sources against the closed forms, its records, its closed forms
# against plain-R restatements, its quotes, calibration and refusals.

nominal_curve <- zero_curve(c(1, 5, 10, 20), yields = c(0.02, 0.025, 0.027, 0.028))
real_curve <- zero_curve(c(1, 5, 10, 20), yields = c(0.005, 0.008, 0.01, 0.011))
jy_speeds <- c(nominal = 0.1, real = 0.15)
jy_vols <- c(nominal = 0.015, real = 0.03, index = 0.03)

jy_model <- function(rho = c(index_real = 0.8, nominal_real = 0.5, nominal_index = 0.2),
                     measure = "risk_neutral", premium = 0, real_premium = 0) {
  drivers <- c("n", "cpi.index", "cpi.real")
  cor <- diag(3)
  dimnames(cor) <- list(drivers, drivers)
  cor[2, 3] <- cor[3, 2] <- rho[["index_real"]]
  cor[1, 3] <- cor[3, 1] <- rho[["nominal_real"]]
  cor[1, 2] <- cor[2, 1] <- rho[["nominal_index"]]
  real <- ou_model(c(0, jy_speeds[["real"]], jy_vols[["real"]]), x0 = 0, curve = real_curve,
                   premium = real_premium)
  scenario_model(
    n = ou_model(c(0, jy_speeds[["nominal"]], jy_vols[["nominal"]]), x0 = 0,
                 curve = nominal_curve),
    cpi = inflation_model(jy_vols[["index"]], index0 = 100, real = real, premium = premium),
    cor = cor, measure = measure)
}

today <- function(curve, t) exp(-curve$minus_log_discount(t))
mean_z <- function(x, expected) (mean(x) - expected) / (stats::sd(x) / sqrt(length(x)))

# Brigo and Mercurio's convexity term of a year-on-year ratio over (S, T),
# written out at time 0.
bm_convexity <- function(S, T, rho) {
  b <- function(a, u) (1 - exp(-a * u)) / a
  an <- jy_speeds[["nominal"]]
  ar <- jy_speeds[["real"]]
  sn <- jy_vols[["nominal"]]
  sr <- jy_vols[["real"]]
  si <- jy_vols[["index"]]
  sr * b(ar, T - S) * (b(ar, S) * (rho[["index_real"]] * si - sr * b(ar, S) / 2 +
    rho[["nominal_real"]] * sn / (an + ar) * (1 + ar * b(an, S))) -
    rho[["nominal_real"]] * sn / (an + ar) * b(an, S))
}

test_that("the set holds the index and the real rate, with its declared records", {
  model <- jy_model()
  expect_identical(model$drivers$driver, c("n", "cpi.index", "cpi.real"))
  for (rng in list(NULL, streams(5))) {
    set <- simulate(model, 4, seed = if (is.null(rng)) 2, horizon = 2, delta = 0.5, rng = rng)
    expect_identical(names(set), c("n", "cpi", "cpi.real", "deflator"))
    expect_s3_class(path_model(set$cpi), "quorrin_model_inflation")
    expect_identical(path_model(set$cpi.real)$shift, list(curve = real_curve))
    expect_identical(unclass(set$cpi)[1, ], rep(100, 4))
  }
})

test_that("the index in nominal terms, index-linked bonds and caplets match the closed forms", {
  model <- jy_model()
  market <- Quorrin:::scenario_inflation_market(model, "cpi", NULL)
  for (rng in list(NULL, streams(11))) {
    set <- simulate(model, 20000, seed = if (is.null(rng)) 4, horizon = 6, delta = 1 / 12,
                    rng = rng)
    deflator <- unclass(set$deflator)
    index <- unclass(set$cpi)
    for (T in c(2, 6)) {
      at <- T * 12 + 1
      # E[D(T) I(T)] = I0 P_r(0, T)
      expect_lt(abs(mean_z(deflator[at, ] * index[at, ], 100 * today(real_curve, T))), 4)
      # the index-linked bond I(t) P_r(t, T) D(t), a martingale, at t = T / 2
      half <- T * 6 + 1
      bond <- bond_prices(set$cpi.real, T / 2)[half, , 1]
      expect_lt(abs(mean_z(deflator[half, ] * index[half, ] * bond,
                           100 * today(real_curve, T))), 4)
    }
  }
  # Caplets and floorlets, zero-coupon and year-on-year, in and out of the money
  quotes <- list(
    inflation_quotes(c(1, 3, 6), vol = 0.05, type = "lognormal", curve = nominal_curve,
                     real_curve = real_curve, strike = c(0.01, 0.02, 0.015)),
    inflation_quotes(c(2, 4, 6), vol = 0.04, type = "lognormal", curve = nominal_curve,
                     real_curve = real_curve, kind = "year_on_year", right = "floor",
                     strike = 0.02))
  for (q in quotes) {
    table <- price_mc(set, q)
    expect_true(all(abs(table$z) < 4))
    expect_equal(table$model, Quorrin::model_price(model$factors$cpi, q, nominal = model$factors$n,
                                          cor = c(index_real = 0.8, nominal_real = 0.5,
                                                  nominal_index = 0.2)))
  }
  # the set passes, and its repricing rows (not the quotes' market prices,
  # which the model was not fitted to)
  expect_identical(attr(validate(set), "verdict"), "pass")
  checked <- validate(set, quotes = quotes)
  expect_identical(checked$verdict[checked$check == "repricing"], rep("pass", 6))
})

test_that("year-on-year ratios carry the convexity term, of Brigo and Mercurio's size", {
  rho <- c(index_real = -0.5, nominal_real = 0.5, nominal_index = 0.2)
  model <- jy_model(rho)
  market <- Quorrin:::scenario_inflation_market(model, "cpi", NULL)
  S <- c(1, 4, 9)
  law <- Quorrin:::inflation_ratio_law(market, S, S + 1)
  expect_equal(law$convexity, bm_convexity(S, S + 1, rho), tolerance = 1e-12)
  # without correlations the term is - s_r^2 B_r(S, T) B_r(0, S)^2 / 2 < 0
  zero <- c(index_real = 0, nominal_real = 0, nominal_index = 0)
  plain <- Quorrin:::inflation_ratio_law(Quorrin:::scenario_inflation_market(
    jy_model(zero), "cpi", NULL), S, S + 1)
  b <- function(u) (1 - exp(-jy_speeds[["real"]] * u)) / jy_speeds[["real"]]
  expect_equal(plain$convexity, -jy_vols[["real"]]^2 * b(1) * b(S)^2 / 2, tolerance = 1e-12)
  # The simulated ratio's mean is the convex one, several standard errors
  # from the forward without the term.
  set <- simulate(model, 40000, horizon = 5, delta = 1 / 12, rng = streams(3))
  ratio <- unclass(set$deflator)[61, ] * unclass(set$cpi)[61, ] / unclass(set$cpi)[49, ]
  one <- Quorrin:::inflation_ratio_law(market, 4, 5)
  expect_lt(abs(mean_z(ratio, one$discount * one$mean)), 4)
  expect_gt(abs(mean_z(ratio, one$discount * one$forward)), 6)
  # the year-on-year swap rate is the convex legs' par rate
  rates <- inflation_swap_rates(model, 1:5, "year_on_year")
  legs <- Quorrin:::inflation_ratio_law(market, 0:4, 1:5)
  expect_equal(rates[5], sum(legs$discount * (legs$mean - 1)) / sum(legs$discount))
  expect_equal(rates[1], (today(real_curve, 1) / today(nominal_curve, 1)) - 1)
})

test_that("zero-coupon swap rates come from the two curves and price their swaps at par", {
  cpi <- jy_model()$factors$cpi
  maturity <- c(1, 5, 10)
  rates <- inflation_swap_rates(cpi, maturity, nominal = nominal_curve)
  expect_equal(rates, exp(nominal_curve$yields[1:3] - real_curve$yields[1:3]) - 1,
               tolerance = 1e-14)
  expect_identical(inflation_swap_rates(cpi, maturity, nominal = jy_model()$factors$n), rates)
  # an at-the-money zero-coupon cap less its floor is the swap: worth 0
  both <- lapply(c("cap", "floor"), function(right) {
    inflation_quotes(maturity, vol = 0.02, type = "lognormal", curve = nominal_curve,
                     real_curve = real_curve, right = right)
  })
  expect_equal(both[[1]]$strike, rates, tolerance = 1e-14)
  parity <- Quorrin::model_price(cpi, both[[1]]) - Quorrin::model_price(cpi, both[[2]])
  expect_equal(parity, rep(0, 3), tolerance = 1e-14)
})

test_that("a caplet's variance is the integral of the forward index's variance", {
  rho <- c(index_real = 0.4, nominal_real = 0.6, nominal_index = 0.3)
  model <- jy_model(rho)
  market <- Quorrin:::scenario_inflation_market(model, "cpi", NULL)
  b <- function(a, u) (1 - exp(-a * u)) / a
  forward_vol <- function(t, T) {
    cbind(jy_vols[["index"]], -jy_vols[["real"]] * b(jy_speeds[["real"]], T - t),
          jy_vols[["nominal"]] * b(jy_speeds[["nominal"]], T - t))
  }
  cm <- market$cor
  variance <- function(S, T) {
    f <- function(t) {
      d <- forward_vol(t, T) - if (S > 0 && all(t <= S)) forward_vol(t, S) else 0
      rowSums((d %*% cm) * d)
    }
    if (S == 0) return(stats::integrate(f, 0, T, rel.tol = 1e-12)$value)
    stats::integrate(f, 0, S, rel.tol = 1e-12)$value +
      stats::integrate(function(t) rowSums((forward_vol(t, T) %*% cm) * forward_vol(t, T)),
                       S, T, rel.tol = 1e-12)$value
  }
  S <- c(0, 0, 2, 6)
  T <- c(3, 10, 3, 7)
  expect_equal(Quorrin:::inflation_ratio_law(market, S, T)$variance,
               mapply(variance, S, T), tolerance = 1e-10)
})

test_that("calibration recovers the index's and the real rate's volatilities from caplets", {
  truth <- inflation_model(0.012, 100, ou_model(c(0, 0.15, 0.009), 0, curve = real_curve))
  market <- function(kind, maturity) {
    grid <- inflation_quotes(maturity, vol = 0.02, type = "lognormal", curve = nominal_curve,
                             real_curve = real_curve, kind = kind, strike = 0.015)
    inflation_quotes(maturity, price = Quorrin::model_price(truth, grid), type = "lognormal",
                     curve = nominal_curve, real_curve = real_curve, kind = kind,
                     strike = 0.015)
  }
  start <- inflation_model(0.03, 100, ou_model(c(0, 0.15, 0.02), 0, curve = real_curve))
  for (quotes in list(market("zero_coupon", c(1, 2, 3, 5, 7, 10)),
                      list(market("zero_coupon", c(2, 5, 10)),
                           market("year_on_year", c(2, 5, 10))))) {
    fit <- calibrate(start, quotes)
    expect_equal(fit$parameters[c("sigma", "real_sigma")], c(sigma = 0.012, real_sigma = 0.009),
                 tolerance = 1e-6)
  }
})

test_that("a subset of scenarios under other threads and chunks has the same columns", {
  model <- jy_model()
  whole <- simulate(model, 9, horizon = 2, delta = 0.25, rng = streams(7), threads = 1)
  picked <- c(7, 2, 9, 4)
  subset <- simulate(model, 9, horizon = 2, delta = 0.25, rng = streams(7), threads = 3,
                     scenarios = picked, chunk_size = 2)
  for (name in names(whole)) {
    expect_identical(unname(unclass(subset[[name]])[, ]), unname(unclass(whole[[name]])[, picked]),
                     label = name)
  }
})

test_that("the real-world index grows by its premium, and the file header rebuilds the model", {
  # With the index and the real rate's drivers independent the real rate is
  # the same under both measures, and the index apart by exp(premium t).
  rho <- c(index_real = 0, nominal_real = 0.5, nominal_index = 0.2)
  neutral <- simulate(jy_model(rho), 5, horizon = 2, delta = 0.25, rng = streams(9))
  world <- jy_model(rho, measure = "real_world", premium = 0.02)
  real <- simulate(world, 5, horizon = 2, delta = 0.25, rng = streams(9))
  expect_identical(unclass(real$cpi.real)[, ], unclass(neutral$cpi.real)[, ])
  expect_equal(unclass(real$cpi)[, ] / unclass(neutral$cpi)[, ],
               matrix(exp(0.02 * seq(0, 2, 0.25)), 9, 5), tolerance = 1e-13)
  skip_if_not_installed("data.table")
  file <- withr::local_tempfile(fileext = ".csv")
  model <- jy_model(measure = "real_world", premium = 0.01, real_premium = -0.3)
  set <- simulate(model, 6, seed = 2, horizon = 2, delta = 0.5)
  write_scenarios(set, file)
  back <- scenario_model_from(file)
  expect_identical(Quorrin:::scenario_model_text(back, NULL, NULL),
                   Quorrin:::scenario_model_text(model, NULL, NULL))
  again <- simulate(back, 6, seed = 2, horizon = 2, delta = 0.5)
  expect_identical(lapply(again, function(x) unname(unclass(x)[, ])),
                   lapply(set, function(x) unname(unclass(x)[, ])))
})

test_that("bad inflation input is refused with classed errors", {
  real <- ou_model(c(0, 0.15, 0.009), 0, curve = real_curve)
  cpi <- inflation_model(0.01, 100, real)
  refused <- list(
    quote(inflation_model(0.01, 100, cir_model(c(0.01, 0.3, 0.05), 0.02))),
    quote(inflation_model(0.01, 100)),
    quote(inflation_model(-0.01, 100, real)),
    quote(inflation_model(0.01, 0, real)),
    quote(inflation_swap_rates(cpi, 5)),
    quote(inflation_swap_rates(cpi, 5i, nominal = nominal_curve)),
    quote(inflation_swap_rates(cpi, 5, nominal = nominal_curve, cor = c(index_real = 2))),
    quote(inflation_swap_rates(cpi, 5, nominal = nominal_curve, cor = c(other = 0.1))),
    quote(inflation_swap_rates(cpi, 2.5, "year_on_year", nominal = nominal_curve)),
    quote(inflation_swap_rates(jy_model(), 5, nominal = nominal_curve)),
    quote(inflation_quotes(0.5, vol = 0.02, curve = nominal_curve, real_curve = real_curve,
                           kind = "year_on_year")),
    quote(inflation_quotes(2, vol = 0.02, curve = nominal_curve, real_curve = real_curve,
                           strike = -1)),
    quote(inflation_quotes(2, vol = 0.02, curve = nominal_curve, real_curve = real_curve,
                           strike = 1e308)),
    quote(inflation_quotes(2, vol = 0.02, curve = nominal_curve, real_curve = real_curve,
                           kind = "year_on_year", period = 1e-308)),
    quote(inflation_quotes(2, vol = 0.02, curve = nominal_curve)),
    quote(Quorrin::model_price(cpi, cap_quotes(2, vol = 0.01, curve = nominal_curve))))
  for (call in refused) {
    expect_error(eval(call), class = "quorrin_bad_argument", label = deparse(call))
  }
  # volatilities whose law overflows, and swaps too long to price
  wild <- inflation_model(1e200, 100, ou_model(c(0, 0.2, 1e200), 0, curve = real_curve))
  expect_error(inflation_swap_rates(wild, 1:3, "year_on_year", nominal = nominal_curve),
               class = "quorrin_numerical_failure")
  expect_error(inflation_swap_rates(cpi, 2e5, "year_on_year", nominal = nominal_curve),
               class = "quorrin_bad_argument")
  # closed forms need a Gaussian nominal rate
  cir_nominal <- scenario_model(n = cir_model(c(0.01, 0.3, 0.05), 0.02, curve = nominal_curve),
                                cpi = cpi)
  expect_error(inflation_swap_rates(cir_nominal, 5), class = "quorrin_not_supported")
  # a caplet off the set's grid
  set <- simulate(jy_model(), 4, horizon = 2, delta = 1, rng = streams(1))
  off <- inflation_quotes(1.5, vol = 0.02, curve = nominal_curve, real_curve = real_curve)
  expect_error(price_mc(set, off), class = "quorrin_off_grid")
  expect_error(price_mc(set, inflation_quotes(1, vol = 0.02, curve = nominal_curve,
                                              real_curve = real_curve), factor = "n"),
               class = "quorrin_bad_argument")
})

test_that("an inner set is the plain simulation of the model started at the outer state", {
  make <- function(state) {
    drivers <- c("n", "cpi.index", "cpi.real")
    cor <- matrix(c(1, 0.2, 0.5, 0.2, 1, 0.6, 0.5, 0.6, 1), 3, dimnames = list(drivers, drivers))
    scenario_model(n = ou_model(c(0.003, 0.1, 0.01), x0 = state("n")),
                   cpi = inflation_model(0.02, index0 = state("cpi"),
                                         real = ou_model(c(0.001, 0.2, 0.01), state("cpi.real"))),
                   cor = cor)
  }
  first <- function(output) c(n = 0.02, cpi = 100, cpi.real = 0.005)[[output]]
  outer <- simulate(make(first), 3, horizon = 2, delta = 1 / 2, rng = streams(5))
  nested <- simulate(make(first), 4, horizon = 1, delta = 1 / 3, from = outer, at = 1,
                     rng = streams(6))
  for (j in 1:3) {
    plain <- simulate(make(function(output) unclass(outer[[output]])[3, j]), 4 * j, horizon = 1,
                      delta = 1 / 3, rng = streams(6), scenarios = 4 * (j - 1) + 1:4)
    expect_identical(lapply(nested$sets[[j]], function(x) unname(unclass(x)[, ])),
                     lapply(plain, function(x) unname(unclass(x)[, ])))
  }
})
