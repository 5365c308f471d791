# Total-return indices: a plain-R restatement, reinvestment step by step,
# and the martingale of the deflated index.

test_that("the index is the price times exp(q (t - t0)), as restated in plain R", {
  set.seed(2)
  prices <- sim_gbm(4, 2, 1/4, c(100, 90, 80, 70), 0.01, 0.2)
  q <- 0.025
  total <- total_return_index(prices, q)
  times <- as.numeric(time(prices))
  values <- unclass(prices)[1:9, ]
  expect_identical(unclass(total)[1:9, ], values * exp(q * (times - times[1])))
  expect_identical(tsp(total), tsp(prices))
  expect_identical(class(total), class(prices))
  expect_null(path_model(total))
  # reinvesting each step's dividend gives the same index up to rounding
  step <- values[1, ]
  for (i in 2:9) {
    step <- step * values[i, ] / values[i - 1, ] * exp(q * 0.25)
    expect_equal(unclass(total)[i, ], step, tolerance = 1e-14)
  }
  # one yield per step: the exponential of the cumulative sum
  yields <- seq(0.01, 0.05, length.out = 8)
  expect_identical(unclass(total_return_index(prices, yields))[1:9, ],
                   values * exp(c(0, cumsum(yields * diff(times)))))
  # a window starting at 1 reinvests from its own start
  later <- window(prices, start = 1)
  expect_identical(unclass(total_return_index(later, q))[1:5, ],
                   values[5:9, ] * exp(q * (times[5:9] - 1)))
  # the yield of the record, where the record has one
  recorded <- prices
  attr(recorded, "quorrin_model")$parameters$dividend <- q
  expect_identical(total_return_index(recorded), total)
})

test_that("the deflated total-return index is a martingale, the deflated price is not", {
  r <- 0.03
  q <- 0.04
  set.seed(8)
  constant <- sim_ou(20000, 10, 1/4, x0 = r, theta = c(0, 0, 0))
  prices <- sim_gbm(20000, 10, 1/4, 100, mu = r - q, sigma = 0.25)
  deflators <- discount_factors(constant)
  total <- martingale_test(total_return_index(prices, q), deflators)
  expect(all(abs(total$z) <= attr(total, "bound")),
         sprintf("largest |z| %.2f", max(abs(total$z))))
  expect_equal(total$start, rep(100, 41))
  price <- martingale_test(prices, deflators)
  expect(max(abs(price$z)) > 10, sprintf("price index: largest |z| only %.2f", max(abs(price$z))))
})

test_that("paths without an asset model, a missing yield and bad yields are refused", {
  set.seed(1)
  prices <- sim_gbm(2, 1, 0.5, 100, 0.05, 0.2)
  rates <- sim_ou(2, 1, 0.5, 0.01, c(0.01, 0.5, 0.01))
  needed <- paste("`prices` must be asset paths made by sim_gbm(), which carry the record of",
                  "their model (see path_model());")
  model_cases <- list(
    refusal(total_return_index(rates, 0.02), paste(needed, "these are paths of the model \"ou\".")),
    refusal(total_return_index(unclass(prices)[1:3, ], 0.02),
            paste(needed, "a plain matrix (3 rows by 2 columns) carries no model record.")),
    refusal(total_return_index(prices * 2, 0.02),
            paste(needed, "a time series matrix (3 rows by 2 columns) carries no model record."))
  )
  for (case in model_cases) {
    condition <- error_of(eval(case$expr))
    expect_identical(class(condition), unknown_model_class)
    expect_identical(conditionMessage(condition), case$message)
    expect_identical(conditionCall(condition), case$expr)
  }
  missing <- error_of(total_return_index(prices))
  expect_identical(class(missing), c("quorrin_missing_dividend", "quorrin_bad_argument", "error",
                                     "condition"))
  expect_identical(conditionMessage(missing),
                   paste("`dividend` is needed: the record of these paths (see path_model())",
                         "holds no dividend yield; give the continuous dividend yield q, a",
                         "single number or one per step."))
  expected <- "`dividend` must be a finite dividend yield, or a vector of 2 finite yields (one per step)"
  cases <- list(
    refusal(total_return_index(prices, NA_real_), paste0(expected, ", not NA.")),
    refusal(total_return_index(prices, c(0.01, 0.02, 0.03)),
            paste0(expected, ", not a double vector of length 3.")),
    refusal(total_return_index(prices, matrix(0.01, 2, 2)),
            paste0(expected, ", not a double matrix of 2 rows and 2 columns.")),
    refusal(total_return_index(prices, "0.02"), paste0(expected, ", not the string \"0.02\"."))
  )
  for (case in cases) {
    condition <- expect_bad_argument(eval(case$expr), case$message)
    expect_identical(conditionCall(condition), case$expr)
  }
})
