# Par swap rates, annuities and coupon bonds against the annuity identities,
# the zero-coupon prices they are sums of, and today's curve.

curve <- zero_curve(test_curve_points$maturities, yields = test_curve_points$yields)

swap_models <- list(
  ou = list(model = "ou", simulate = sim_ou, x0 = 0.03, theta = c(0.5 * 0.04, 0.5, 0.01)),
  cir = list(model = "cir", simulate = sim_cir, x0 = 0.02, theta = c(0.3 * 0.03, 0.3, 0.08))
)

swap_paths <- function(case, n = 5, horizon = 3, curve = NULL) {
  set.seed(11)
  case$simulate(n, horizon, 1/4, case$x0, case$theta, curve = curve)
}

test_that("annuities and coupon bonds are the sums of the zero-coupon prices, bit for bit", {
  tenors <- c(0.5, 2, 7)
  for (case in swap_models) for (shift in list(NULL, curve)) {
    rates <- swap_paths(case, curve = shift)
    zeros <- unclass(bond_prices(rates, seq_len(14) / 2))
    sum_of <- function(n) Reduce(`+`, lapply(seq_len(n), function(i) zeros[, , i])) / 2
    annuities <- swap_annuities(rates, tenors, frequency = 2)
    bonds <- coupon_bond_prices(rates, tenors, coupon = c(0.01, 0.03, -0.002), frequency = 2)
    for (k in seq_along(tenors)) {
      n <- 2 * tenors[k]
      expect_identical(unclass(annuities)[, , k], sum_of(n))
      expect_identical(unclass(bonds)[, , k], c(0.01, 0.03, -0.002)[k] * sum_of(n) + zeros[, , n])
    }
  }
})

test_that("par rates satisfy S A + P = 1 and price a par bond at 1", {
  tenors <- c(1, 5, 10, 30)
  for (case in swap_models) for (shift in list(NULL, curve)) {
    rates <- swap_paths(case, curve = shift)
    for (frequency in c(1, 4)) {
      swaps <- swap_rates(rates, tenors, frequency)
      annuities <- swap_annuities(rates, tenors, frequency)
      zeros <- bond_prices(rates, tenors)
      expect_equal(unclass(swaps) * unclass(annuities) + unclass(zeros), array(1, dim(zeros)),
                   tolerance = 1e-14, ignore_attr = TRUE)
      # a bond paying the par rate of one scenario and time, priced there
      par <- swaps["2", 3, ]
      priced <- coupon_bond_prices(rates, tenors, coupon = par, frequency = frequency)
      expect_equal(unname(priced["2", 3, ]), rep(1, 4), tolerance = 1e-14)
    }
  }
})

test_that("at time 0 the swap rate is today's par rate", {
  par_rate <- function(discount_at, tenor, frequency) {
    payments <- seq_len(tenor * frequency) / frequency
    (1 - discount_at(tenor)) / (sum(discount_at(payments)) / frequency)
  }
  tenors <- c(1, 2, 5, 10, 30)
  for (case in swap_models) {
    fitted <- swap_rates(swap_paths(case, curve = curve), tenors, frequency = 2)
    plain <- swap_rates(swap_paths(case), tenors, frequency = 2)
    for (k in seq_along(tenors)) {
      expect_equal(unname(fitted[1, 4, k]),
                   par_rate(function(t) discount(curve, t), tenors[k], 2), tolerance = 1e-13)
      expect_equal(unname(plain[1, 4, k]),
                   par_rate(function(t) model_price(case$model, case$x0, t, case$theta),
                            tenors[k], 2), tolerance = 1e-12)
    }
  }
})

test_that("a short swap keeps its digits, and many tenors give each tenor alone", {
  # One daily period: S = f (1 / P - 1) = f expm1(y / f) with the zero
  # yield y; 1 - P would lose five digits of its 5e-5.
  rates <- swap_paths(swap_models$cir)
  daily <- swap_rates(rates, 1 / 365, frequency = 365)
  yields <- zero_yields(rates, 1 / 365)
  expect_equal(unclass(daily)[, , 1], 365 * expm1(unclass(yields)[, , 1] / 365),
               tolerance = 1e-14)
  tenors <- c(0.25, 3, 10, 1.75)
  swaps <- swap_rates(rates, tenors, frequency = 4)
  for (k in seq_along(tenors)) {
    expect_identical(unclass(swaps)[, , k], unclass(swap_rates(rates, tenors[k], 4))[, , 1])
  }
  # 0.3 * 10 is not 3 in binary, yet 0.3 years at 10 payments a year is
  # three periods.
  tenths <- unclass(bond_prices(rates, (1:3) / 10))
  expect_identical(unclass(swap_annuities(rates, 0.3, 10))[, , 1],
                   (tenths[, , 1] + tenths[, , 2] + tenths[, , 3]) / 10)
  expect_identical(dimnames(swaps),
                   list(time = as.character(seq(0, 3, by = 0.25)), scenario = as.character(1:5),
                        tenor = c("0.25", "3", "10", "1.75")))
  expect_s3_class(swaps, c("quorrin_swap_rates", "quorrin_term_array", "array"),
                  exact = TRUE)
})

test_that("paths without a short-rate model, broken periods and bad coupons are refused", {
  set.seed(1)
  rates <- sim_ou(2, 1, 0.5, 0.01, c(0.01, 0.5, 0.01))
  index <- sim_gbm(2, 1, 0.5, 100, 0.05, 0.2)
  needed <- paste("`rates` must be short-rate paths made by sim_ou() or sim_cir(), which",
                  "carry the record of their model (see path_model()); these are paths of",
                  "the model \"gbm\".")
  for (expr in list(quote(swap_rates(index, 1)), quote(swap_annuities(index, 1)),
                    quote(coupon_bond_prices(index, 1, 0.02)))) {
    condition <- error_of(eval(expr))
    expect_identical(class(condition), unknown_model_class)
    expect_identical(conditionMessage(condition), needed)
    expect_identical(conditionCall(condition), expr)
  }
  periods <- function(name, period, end, count) {
    sprintf(paste("`%s` must be whole numbers of payment periods (of 1 / `frequency` = %s)",
                  "from 1 to 100,000; %s is %s periods. Give tenors and maturities that are",
                  "multiples of the period."), name, period, end, count)
  }
  cases <- list(
    refusal(swap_rates(rates, c(1, 1.5)), periods("tenors", "1", "1.5", "1.5")),
    refusal(swap_annuities(rates, 0.1, frequency = 4), periods("tenors", "0.25", "0.1", "0.4")),
    refusal(coupon_bond_prices(rates, 1e5 + 1, 0.02), periods("maturities", "1", "100001", "100001")),
    refusal(swap_rates(rates, 0),
            "`tenors` must be a vector of positive finite times to maturity of at most 1e100, not 0."),
    refusal(swap_rates(rates, 1, frequency = 0),
            "`frequency` must be a positive finite number of payments per time unit, not 0."),
    refusal(swap_rates(rates, 1, frequency = c(1, 2)),
            paste("`frequency` must be a positive finite number of payments per time unit, not",
                  "a double vector of length 2.")),
    refusal(coupon_bond_prices(rates, c(1, 2), coupon = c(0.01, NA)),
            paste("`coupon` must be a finite annual coupon rate, or 2 finite rates (one per",
                  "maturity), not a double vector of length 2.")),
    refusal(coupon_bond_prices(rates, 1, coupon = NULL),
            paste("`coupon` must be a finite annual coupon rate, or 1 finite rate (one per",
                  "maturity), not NULL.")),
    refusal(coupon_bond_prices(rates, c(1, 2)),
            "`coupon` is needed: the annual coupon rate, such as 0.03 for 3% a year.")
  )
  for (case in cases) {
    condition <- expect_bad_argument(eval(case$expr), case$message)
    expect_identical(conditionCall(condition), case$expr)
  }
})

test_that("G2++ swaps and coupon bonds come from its two-factor closed form", {
  today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
  set.seed(3)
  s <- sim_g2(50, 5, 1/4, a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7,
              curve = today, factors = TRUE)
  rates <- swap_rates(s, c(2, 5))
  annuities <- swap_annuities(s, c(2, 5))
  bonds <- bond_prices(s, c(2, 5))
  expect_lt(max(abs(rates * annuities + bonds - 1)), 1e-14)
  d <- discount(today, 1:5)
  expect_equal(unname(rates[1, 1, ]), c((1 - d[2]) / sum(d[1:2]), (1 - d[5]) / sum(d)),
               tolerance = 1e-13)
  expect_identical(unclass(coupon_bond_prices(s, 5, coupon = 0))[, , 1],
                   unclass(bond_prices(s, 5))[, , 1])
  expect_error(swap_rates(s$r, 2), class = "quorrin_unknown_model")
})
