# The jump compensator and the martingale test: risk-neutral equity with
# each jump law passes, and fails without the compensator.

laws <- list(
  lognormal = jumps_lognormal(lambda = 1, mu_jump = -0.1, sigma_jump = 0.15),
  double_exp = jumps_double_exp(lambda = 2, eta_up = 10, eta_down = 5, p_up = 0.3)
)

test_that("the compensator is lambda (E[V] - 1) of each law", {
  # E[V] of the textbook forms: exp(m + s^2 / 2) for a normal log size with
  # mean m, p eta1 / (eta1 - 1) + (1 - p) eta2 / (eta2 + 1) for Kou's law.
  m <- log(1 - 0.1) - 0.15^2 / 2
  expect_equal(jump_compensator(laws$lognormal), 1 * (exp(m + 0.15^2 / 2) - 1),
               tolerance = 1e-14)
  expect_equal(jump_compensator(laws$double_exp), 2 * (0.3 * 10 / 9 + 0.7 * 5 / 6 - 1),
               tolerance = 1e-14)
  expect_identical(jump_compensator(NULL), 0)
  expect_identical(jump_compensator(jumps_double_exp(0, 20, 10, 0.4)), 0)
  # rates of Inf: no jumps in that direction
  expect_equal(jump_compensator(jumps_double_exp(1, Inf, 4, 0.5)), 0.5 * (4 / 5 - 1),
               tolerance = 1e-15)
  expect_identical(jump_compensator(jumps_double_exp(1, 3, Inf, 1)), 0.5)
  set.seed(1)
  index <- sim_gbm(2, 1, 0.5, 100, 0.05, 0.2, jumps = laws$double_exp)
  expect_identical(jump_compensator(index), jump_compensator(laws$double_exp))
  expect_identical(jump_compensator(sim_gbm(2, 1, 0.5, 100, 0.05, 0.2)), 0)
})

test_that("a risk-neutral index passes the martingale test with each jump law", {
  r <- 0.03
  for (name in names(laws)) {
    jumps <- laws[[name]]
    for (compensated in c(TRUE, FALSE)) {
      set.seed(21)
      mu <- if (compensated) r - jump_compensator(jumps) else r
      index <- sim_gbm(4000, 5, 1/12, 100, mu, 0.2, jumps = jumps)
      test <- martingale_test(index, exp(-r * time(index)))
      if (compensated) {
        expect(all(abs(test$z) < 4), sprintf("%s: largest |z| %.2f", name, max(abs(test$z))))
      } else {
        expect(max(abs(test$z)) > 10, sprintf("%s uncompensated: largest |z| only %.2f", name,
                                              max(abs(test$z))))
      }
    }
  }
})

test_that("an index on the simulated rate is a martingale under the left-point deflator", {
  set.seed(4)
  eps <- correlated_shocks(4000, 10, 1/12, matrix(c(1, -0.3, -0.3, 1), 2))
  rates <- sim_cir(4000, 10, 1/12, 0.02, c(0.5 * 0.03, 0.5, 0.08), eps = eps[[1]])
  jumps <- laws$double_exp
  index <- sim_gbm(4000, 10, 1/12, 100, rates[-121, ] - jump_compensator(jumps), 0.15,
                   eps = eps[[2]], jumps = jumps)
  test <- martingale_test(index, discount_factors(rates, "left"))
  expect(all(abs(test$z) < 4), sprintf("largest |z| %.2f", max(abs(test$z))))
  expect_identical(test$time, time_grid(10, 1/12))
})

test_that("the test's moments restate in plain R, for matrices and bond arrays", {
  prices <- matrix(c(1, 1, 1, 1.1, 0.9, 1.3, 1.2, 0.7, 1.4), 3, byrow = TRUE)
  deflators <- c(1, 0.98, 0.95)
  test <- martingale_test(prices, deflators)
  deflated <- prices * deflators
  expect_s3_class(test, c("quorrin_martingale_test", "data.frame"))
  expect_identical(names(test), c("time", "start", "mean", "se", "ratio", "z"))
  expect_identical(test$time, c(0, 1, 2))
  expect_equal(test$mean, rowMeans(deflated), tolerance = 1e-15)
  expect_equal(test$se, apply(deflated, 1, sd) / sqrt(3), tolerance = 1e-15)
  expect_equal(test$z[-1], (rowMeans(deflated)[-1] - 1) / test$se[-1], tolerance = 1e-15)
  expect_identical(test$z[1], 0)
  expect_identical(attr(test, "tested"), 2L)
  expect_equal(attr(test, "bound"), qnorm(1 - 0.05 / 4))
  expect_identical(martingale_test(prices * 2, deflators, start = 1)$z[1], Inf)
  # a row of one value whose long-double mean is off in the last digit
  same <- matrix(0.88029341583422116013, 2, 10000)
  same[2, ] <- same[2, ] * c(0.99, 1.01)
  constant <- martingale_test(same, c(1, 1))
  expect_identical(c(constant$se[1], constant$z[1]), c(0, 0))

  set.seed(3)
  rates <- sim_ou(50, 2, 0.5, 0.03, c(0.5 * 0.04, 0.5, 0.01))
  bonds <- bond_prices(rates, c(1, 5))
  test <- martingale_test(bonds, discount_factors(rates))
  expect_identical(names(test), c("time", "maturity", "start", "mean", "se", "ratio", "z"))
  expect_identical(test$maturity, rep(c(1, 5), each = 5))
  expect_identical(test$start, as.vector(attr(bonds, "initial_prices")))
  deflated <- bonds[, , 2] * discount_factors(rates)
  expect_equal(test$mean[6:10], unname(rowMeans(deflated)), tolerance = 1e-15)
  expect_identical(test$z[c(1, 6)], c(0, 0))
  # a subset has lost its time-0 prices and needs `start`
  expect_bad_argument(martingale_test(bonds[, 1:10, , drop = FALSE], discount_factors(rates)[, 1:10]),
                      paste("`start` is needed: these bond prices carry no \"initial_prices\"",
                            "(subsetting drops them); give the prices P(0, t + tau) as a",
                            "matrix [time, maturity]."))

  # the market functions are deterministic and draw nothing
  before <- stored_seed()
  expect_identical(martingale_test(bonds, discount_factors(rates)), test)
  expect_identical(bond_prices(rates, c(1, 5)), bonds)
  zero_yields(rates, 1)
  discount(zero_curve(1, yields = 0.01), 2)
  expect_identical(stored_seed(), before)

  expect_output(print(test), "every z-score within \\+/-2.73 \\(joint 95% bound over 8 values\\): yes")
  # digits and row counts R cannot take, refused before anything is printed
  for (bad in list(list(digits = 0), list(max_rows = NA), list(max_rows = "24"), list(max_rows = 0))) {
    expect_silent(expect_error(do.call(print, c(list(test), bad)), class = "quorrin_bad_argument"))
  }
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(test), test)
})

test_that("prices near the ends of the double range give the z-scores of ordinary prices", {
  set.seed(5)
  prices <- matrix(c(rep(100, 400), 100 * exp(rnorm(800, 0.01, 0.2))), 3, byrow = TRUE)
  deflators <- c(1, 0.99, 0.98)
  ordinary <- martingale_test(prices, deflators)
  # Scaling by a power of 2 rounds nothing: the same z-scores, bit for bit,
  # where the sums of squares would overflow (2^1016) or underflow (2^-1000).
  for (power in c(1016, -1000)) {
    scaled <- martingale_test(prices * 2^power, deflators, start = 100 * 2^power)
    expect_identical(scaled$z, ordinary$z)
    expect_identical(scaled$ratio, ordinary$ratio)
    expect_identical(scaled$se, ordinary$se * 2^power)
  }
  # prices about 1e306 against a start of 100 fail, as they clearly do
  huge <- martingale_test(prices * 1e304, deflators, start = 100)
  expect_true(all(abs(huge$z) > 50))
  expect_output(print(huge), "bound over 2 values\\): NO")
  # A subnormal deflator: the deflated value 100 * 5e-324 is far from the
  # start of 100 with no sampling error, not NaN.
  for (deflator in c(5e-324, -5e-324)) {
    tiny <- martingale_test(matrix(100, 1, 5), deflator)
    expect_identical(tiny$z, -Inf)
  }
  expect_bad_argument(martingale_test(matrix(1e308, 2, 3), c(1, 2), start = 1),
                      paste("The mean or the standard error of the deflated prices at time 1",
                            "is beyond the range of doubles (about 1.8e308): divide `prices`",
                            "and `start` by a large number, as the test does not depend on",
                            "their unit."))
})

test_that("rows of a test print their own verdict against the whole test's bound", {
  set.seed(6)
  index <- sim_gbm(500, 5, 1/12, 100, 0.03, 0.2)
  test <- martingale_test(index, exp(-0.03 * time(index)))
  rows <- test[test$time %in% c(1, 5), ]
  expect_s3_class(rows, "quorrin_martingale_test")
  bound <- sprintf("%.2f", attr(test, "bound"))
  output <- capture.output(print(rows))
  expect_identical(output[1], paste("Rows of a martingale test of deflated prices: 500",
                                    "scenarios, 2 time points (2 of the test's 61 rows)"))
  expect_identical(output[2], sprintf(paste("every z-score of these rows within +/-%s (the",
                                            "whole test's joint 95%% bound over 60 values): %s"),
                                      bound, if (all(abs(rows$z) <= attr(test, "bound"))) "yes" else "NO"))
  expect_match(output[3], "of 2 outside the pointwise 95% band")
  expect_identical(class(test[, c("time", "z")]), "data.frame")
  expect_null(attr(test[, c("time", "z")], "bound"))
  edited <- test
  edited$z[3] <- NaN
  expect_output(print(edited), "over 60 values\\): not computable")
})

test_that("subsets and plots of a test refuse indices and options that do not apply", {
  set.seed(6)
  index <- sim_gbm(20, 2, 1/2, 100, 0.03, 0.2)
  test <- martingale_test(index, exp(-0.03 * time(index)))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  bad <- list(quote(test[, "zz"]), quote(test[99, ]), quote(test[c(NA, 1), ]), quote(test[list(1)]),
              quote(test[1:2, 9]), quote(plot(test, col = "no colour")),
              quote(plot(test, main = function(x) x)))
  for (call in bad) {
    expect_silent(expect_error(eval(call), class = "quorrin_bad_argument", info = deparse(call)))
  }
  expect_identical(test[-1, c("time", "z")], as.data.frame(unclass(test))[-1, c("time", "z")])
})

test_that("mismatched or missing values are refused", {
  prices <- matrix(1, 3, 2)
  cases <- list(
    refusal(martingale_test(prices, matrix(1, 2, 2)),
            paste("`deflators` must be a numeric matrix of 3 rows and 2 columns, as `prices`,",
                  "or a vector of 3 values (one per time point), not a double matrix of 2 rows",
                  "and 2 columns.")),
    refusal(martingale_test(matrix(1, 3, 1), 1:3),
            paste("`prices` must be prices of at least 2 scenarios, for a standard error, not",
                  "a double matrix of 3 rows and 1 column.")),
    refusal(martingale_test(rbind(prices, NA), rep(1, 4)),
            "`prices` must not hold NA or NaN values."),
    refusal(martingale_test(prices, c(1, NA, 1)), "`deflators` must not hold NA or NaN values."),
    refusal(martingale_test(rbind(prices, c(1, Inf)), rep(1, 4)),
            "`prices` must hold finite values, not Inf or -Inf."),
    refusal(martingale_test(prices, cbind(1, c(1, -Inf, 1))),
            "`deflators` must hold finite values, not Inf or -Inf."),
    refusal(martingale_test(prices, rep(1, 3), start = 0),
            paste("`start` must be a single number or a vector of 3 values (one per time",
                  "point) of finite non-zero prices, not 0.")),
    refusal(martingale_test(1:3, rep(1, 3)),
            paste("`prices` must be a numeric matrix of prices (one row per time point, one",
                  "column per scenario) or an array [time, scenario, maturity] of",
                  "bond_prices(), not an integer vector of length 3.")),
    refusal(martingale_test(prices, rep(1, 3), level = 1),
            "`level` must be a probability strictly between 0 and 1, not 1."),
    refusal(jump_compensator(jumps_double_exp(1, 1, 10, 0.5)),
            paste("`eta_up` = 1 gives an infinite expected jump factor, so no drift",
                  "compensates the jumps; the compensator needs `eta_up` > 1.")),
    refusal(jump_compensator(sim_ou(2, 1, 0.5, 0.01, c(0.01, 0.5, 0.01))),
            paste("`jumps` must be a jump law, NULL, or paths made by sim_gbm(), not paths",
                  "of the model \"ou\"."))
  )
  for (case in cases) {
    condition <- expect_bad_argument(eval(case$expr), case$message)
    expect_identical(conditionCall(condition), case$expr)
  }
})
