# Survival curves from CDS spreads, the credit factor of a scenario set and
# its closed forms.

credit_intensity_of <- function(scenario) unclass(scenario$factors$name)$parameters$intensity

# The par spread of the contract to `maturity` restated from the legs of
# ?survival_curve: quarterly (or `frequency`) premiums back from the
# maturity, the protection grid of steps of at most 1/52, defaults at the
# steps' midpoints.
restated_par_spread <- function(maturity, survival, discount, recovery, frequency) {
  periods <- max(1, ceiling(maturity * frequency - 1e-9))
  dates <- maturity - ((periods - 1):0) / frequency
  premium <- 0
  protection <- 0
  start <- 0
  for (date in dates) {
    steps <- max(1, ceiling((date - start) * 52 - 1e-9))
    edges <- start + (0:steps) * (date - start) / steps
    edges[steps + 1] <- date
    mid <- (edges[-1] + edges[-(steps + 1)]) / 2
    defaults <- (survival(edges[-(steps + 1)]) - survival(edges[-1])) * discount(mid)
    premium <- premium + (date - start) * discount(date) * survival(date) +
      sum((mid - start) * defaults)
    protection <- protection + sum(defaults)
    start <- date
  }
  (1 - recovery) * protection / premium
}

test_that("the bootstrapped curve reprices its spreads to 1e-10", {
  today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
  flat <- zero_curve(c(1, 30), yields = c(0.01, 0.01))
  cases <- list(
    list(m = c(1, 3, 5, 10), s = c(0.006, 0.008, 0.01, 0.012), r = 0.4, curve = today, f = 4),
    list(m = c(0.7, 2.3, 7), s = c(0.03, 0.02, 0.025), r = 0, curve = flat, f = 2),
    list(m = 5, s = 0.05, r = 0.75, curve = today, f = 12))
  for (case in cases) {
    curve <- survival_curve(case$m, case$s, case$r, case$curve, frequency = case$f)
    repriced <- vapply(case$m, restated_par_spread, 0, function(t) discount(curve, t),
                       function(t) discount(case$curve, t), case$r, case$f)
    expect_lt(max(abs(repriced - case$s)), 1e-10)
    expect_equal(credit_prices(credit_model(cir_model(c(0.002, 0.3, 0.03), 0.002, curve = curve)),
                               case$m)$cds_spread, case$s, tolerance = 1e-10)
    expect_true(all(curve$hazards > 0))
  }
})

test_that("a flat spread gives the credit triangle less the premium's discounting", {
  # With flat r and hazard h, each period of length D repeats: the exact
  # continuous legs give s = (1 - R) h I0 / (D exp(-c D) + h I1), c = r + h.
  exact_hazard <- function(s, recovery, r, frequency) {
    d <- 1 / frequency
    spread <- function(h) {
      c <- r + h
      i0 <- -expm1(-c * d) / c
      i1 <- (1 - exp(-c * d) * (1 + c * d)) / c^2
      (1 - recovery) * h * i0 / (d * exp(-c * d) + h * i1) - s
    }
    stats::uniroot(spread, c(1e-8, 1), tol = 1e-15)$root
  }
  for (case in list(c(s = 0.01, R = 0.4, r = 0.03, f = 4), c(s = 0.03, R = 0.25, r = 0.05, f = 1),
                    c(s = 0.02, R = 0, r = 0, f = 4))) {
    flat <- zero_curve(c(1, 30), yields = rep(case[["r"]], 2))
    curve <- survival_curve(c(1, 5, 10), rep(case[["s"]], 3), case[["R"]], flat, case[["f"]])
    triangle <- case[["s"]] / (1 - case[["R"]])
    expect_equal(curve$hazards, rep(exact_hazard(case[["s"]], case[["R"]], case[["r"]],
                                                 case[["f"]]), 3), tolerance = 1e-6)
    expect_equal(curve$hazards / triangle, rep(1 - case[["r"]] / (2 * case[["f"]]), 3),
                 tolerance = 2 * (case[["r"]] / case[["f"]])^2 + 1e-6)
  }
})

test_that("the closed forms: survival, zero and market-value recovery bonds", {
  curve <- credit_test_curve()
  prices <- credit_prices(credit_test_model(curve), c(1, 5, 10))
  nominal <- discount(curve$curve, c(1, 5, 10))
  expect_equal(prices$survival, discount(curve, c(1, 5, 10)))
  expect_equal(prices$zero_recovery, nominal * prices$survival)
  expect_equal(prices$credit_spread, -log(prices$market_value_recovery / nominal) / c(1, 5, 10))
  nothing_back <- credit_model(unclass(credit_test_model(curve))$parameters$intensity, 0)
  expect_equal(credit_prices(nothing_back, c(1, 5, 10))$market_value_recovery,
               prices$zero_recovery, tolerance = 1e-12)
  # E[exp(-(1 - R) integral of lambda)] from the intensity's paths on a fine grid
  set.seed(11)
  lambda <- sim_cir(20000, 5, 0.02, 0.002, c(0.002, 0.3, 0.03), curve = curve)
  weighted <- discount_factors(lambda)[251, ]^0.6
  expect_lt(abs(mean(weighted) - prices$market_value_recovery[2] / nominal[2]),
            4 * sd(weighted) / sqrt(20000))
})

test_that("a set's credit outputs follow their rule after R's generators", {
  model <- credit_test_scenario(rho = 0.4)
  # The intensity as a second short rate, made last, then the thresholds.
  two_rates <- scenario_model(rate = model$factors$rate,
                              name = unclass(model$factors$name)$parameters$intensity,
                              cor = model$cor)
  set.seed(5)
  reference <- simulate(two_rates, 300, horizon = 3, delta = 0.25)
  thresholds <- stats::rexp(300)
  set <- simulate(model, 300, seed = 5, horizon = 3, delta = 0.25)
  expect_identical(unclass(set$name), unclass(reference$name)[, ], ignore_attr = TRUE)
  expect_identical(unclass(set$deflator), unclass(reference$deflator), ignore_attr = TRUE)
  survival <- unclass(set$name.survival)
  default <- unclass(set$name.default)
  expected <- matrix(0, nrow(survival), 300)
  for (j in 1:300) {
    first <- match(TRUE, -log(survival[, j]) >= thresholds[j])
    if (!is.na(first)) expected[first:nrow(survival), j] <- 1
  }
  expect_identical(default, expected, ignore_attr = TRUE)
  expect_gt(sum(expected[nrow(expected), ]), 0)
})

test_that("validate() checks the survival and default frequencies under both sources", {
  for (case in list(list(rho = 0, rng = NULL), list(rho = 0.5, rng = streams(4)))) {
    set <- simulate(credit_test_scenario(case$rho), 20000, seed = if (is.null(case$rng)) 2,
                    horizon = 5, delta = 0.25, rng = case$rng)
    rows <- validate(set)
    ours <- rows[rows$factor %in% c("name.survival", "name.default"), ]
    expect_setequal(paste(ours$check, ours$factor),
                    paste(rep(c("start", "mean", "variance"), each = 2),
                          c("name.survival", "name.default")))
    expect_identical(attr(rows, "verdict"), "pass")
  }
  # The rows can fail: defaults recorded a year late.
  late <- set
  late$name.default[] <- rbind(matrix(0, 4, 20000), unclass(set$name.default)[1:17, ])
  rows <- validate(late)
  expect_true(any(rows$verdict[rows$factor == "name.default"] == "fail"))
})

test_that("under streams a scenario's outputs, its default included, are its own", {
  model <- credit_test_scenario(0.5)
  whole <- simulate(model, 400, horizon = 3, delta = 0.25, rng = streams(9), threads = 2)
  listed <- c(377, 2, 150)
  part <- simulate(model, 400, horizon = 3, delta = 0.25, rng = streams(9), threads = 1,
                   chunk_size = 2, scenarios = listed)
  for (output in c("name", "name.survival", "name.default", "deflator")) {
    expect_identical(unclass(part[[output]])[, ], unclass(whole[[output]])[, listed],
                     ignore_attr = TRUE, label = output)
  }
  # The indicator never falls back, and defaults happen where survival fell.
  default <- unclass(whole$name.default)
  expect_true(all(diff(default) >= 0) && any(default == 1))
  expect_true(all(unclass(whole$name.survival)[default == 1] < 1))
})

test_that("a file's header gives the credit model back, survival curve included", {
  model <- credit_test_scenario(0.5)
  set <- simulate(model, 40, seed = 1, horizon = 2, delta = 0.5)
  file <- tempfile(fileext = ".csv")
  on.exit(unlink(file))
  write_scenarios(set, file)
  back <- scenario_model_from(file)
  expect_identical(Quorrin:::record_text(Quorrin:::model_record(back$factors$name)),
                   Quorrin:::record_text(Quorrin:::model_record(model$factors$name)))
  expect_equal(discount(unclass(credit_intensity_of(back))$shift$curve, c(0.5, 7)),
               discount(credit_test_curve(), c(0.5, 7)), tolerance = 1e-15)
  expect_identical(unclass(read_scenarios(file)$name.default)[, ],
                   unclass(set$name.default)[, ], ignore_attr = TRUE)
})

test_that("the refusals are classed", {
  today <- zero_curve(c(1, 5), yields = c(0.02, 0.025))
  curve <- credit_test_curve()
  bad <- list(
    quote(survival_curve(c(1, 5), c(0.01, -0.01), 0.4, today)),
    quote(survival_curve(c(1, 5), c(0.01, 0.02), 1, today)),
    quote(survival_curve(c(5, 1), c(0.01, 0.02), 0.4, today)),
    quote(survival_curve(c(1, 5), c(0.01, 0.02), 0.4, NULL)),
    quote(survival_curve(c(1, 5), c(0.01, 0.02), 0.4, curve)),
    quote(survival_curve(c(1, 5), c(0.01, 0.02), 0.4, today, frequency = 0)),
    quote(survival_curve(c(1, 5), c(0.05, 0.001), 0.4, today)),
    quote(survival_curve(c(1, 2000), c(0.01, 0.02), 0.4, today)),
    quote(credit_model(1)),
    quote(credit_model(cir_model(c(0.002, 0.3, 0.03), 0.002))),
    quote(credit_model(cir_model(c(0.002, 0.3, 0.03), 0.002, curve = today))),
    quote(credit_model(ou_model(c(0.002, 0.3, 0.03), 0.002, curve = curve))),
    quote(credit_model(cir_model(c(0.002, 0.3, 0.03), 0.002, curve = curve), recovery = 2)),
    quote(credit_prices(credit_test_scenario(), 1, factor = "rate")),
    quote(credit_prices(today, 1)))
  for (call in bad) expect_error(eval(call), class = "quorrin_bad_argument", label = deparse1(call))
  expect_error(credit_model(cir_model(c(0.002, 0.3, 0.03), 0.002, curve = curve, premium = 0.1)),
               class = "quorrin_not_supported")
  expect_error(credit_prices(credit_test_scenario(0.3), 1), class = "quorrin_not_supported")
})
