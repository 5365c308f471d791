# Finite inputs whose simulation leaves double precision: one warning of
# class quorrin_overflow, the same rule for every simulator and both
# sources, and the values as IEEE arithmetic gives them.

test_that("every simulator warns once when finite inputs overflow, under both sources", {
  set.seed(1)
  prices <- sim_gbm(3, 1, 0.5, 100, 0.05, 0.2)
  overflowing <- scenario_model(rate = ou_model(c(0.02, 0.5, 0.01), 0.02),
                                equity = gbm_model(0.2, 100, dividend = -1000))
  cases <- list(
    gbm_drift = quote(sim_gbm(3, 1, 0.5, 100, 1e15, 0.2)),
    gbm_drift_streams = quote(sim_gbm(3, 1, 0.5, 100, 1e15, 0.2, rng = streams(1))),
    gbm_horizon = quote(sim_gbm(3, 1e6, 1e5, 100, 0.05, 0.2)),
    heston_drift = quote(sim_heston(3, 1, 0.5, 100, 0.04, 1.5, 0.04, 0.5, -0.7, 1e15)),
    heston_drift_streams = quote(sim_heston(3, 1, 0.5, 100, 0.04, 1.5, 0.04, 0.5, -0.7, 1e15,
                                            rng = streams(1))),
    ou_explosive = quote(sim_ou(3, 1, 0.5, 0.02, c(0.02, -2000, 0.01))),
    ou_explosive_deflator = quote(sim_ou(3, 1, 0.5, 0.02, c(0.02, -2000, 0.01),
                                         deflator = TRUE)),
    cir_explosive = quote(sim_cir(3, 200, 1, 0.02, c(0.02, -1000, 0.01), method = "euler")),
    total_return = quote(total_return_index(prices, dividend = 2e6)),
    declared_dividend = quote(simulate(overflowing, 3, seed = 1, horizon = 2, delta = 1)),
    declared_dividend_streams = quote(simulate(overflowing, 3, rng = streams(1), horizon = 2,
                                               delta = 1))
  )
  for (name in names(cases)) {
    warnings <- list()
    result <- withCallingHandlers(eval(cases[[name]]), warning = function(w) {
      warnings[[length(warnings) + 1]] <<- w
      invokeRestart("muffleWarning")
    })
    expect_length(warnings, 1)
    expect_s3_class(warnings[[1]], "quorrin_overflow")
    expect_match(conditionMessage(warnings[[1]]), "left double precision: [0-9,]+ of [0-9,]+ are Inf or NaN, the first at time",
                 label = name)
    # The user's call (simulate() as its method).
    expect_identical(as.list(warnings[[1]]$call)[-1], as.list(cases[[name]])[-1], label = name)
    values <- unlist(lapply(if (is.list(result)) unclass(result) else list(result), as.vector))
    expect_false(all(is.finite(values)), label = name)
  }
})

test_that("the overflow warning says where the values first left double precision", {
  set.seed(1)
  w <- tryCatch(sim_heston(2, 2, 1, 100, 0.04, 1.5, 0.04, 0.5, -0.7, 800), warning = identity)
  expect_identical(conditionMessage(w), paste(
    "The simulated values of `price` left double precision: 4 of 6 are Inf or NaN, the first",
    "at time 1 in column 1. The inputs are finite, but a drift, dividend yield, volatility or",
    "horizon this large overflows; take smaller ones (or a shorter horizon)."))
  # Large finite values whose sum alone overflows are no overflow.
  big <- sim_gbm(3, 1, 0.5, 1e308, 0, 0)
  expect_silent(warn_if_overflowed(big * 1.7, NULL))
})
