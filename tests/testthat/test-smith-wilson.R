# The regulator's curve: Smith-Wilson to the UFR (with its convergence rule,
# the credit risk and volatility adjustments) and the LLFR extrapolation,
# against a plain restatement that builds the Wilson matrix element by
# element and solves on prices.

wilson <- function(t, u, alpha, omega) {
  low <- min(t, u)
  exp(-omega * (t + u)) *
    (alpha * low - 0.5 * exp(-alpha * max(t, u)) * (exp(alpha * low) - exp(-alpha * low)))
}

# P(t) of the Smith-Wilson fit to the inputs, as a function of t.
plain_smith_wilson <- function(maturities, rates, instrument, frequency, ufr, alpha) {
  omega <- log(1 + ufr)
  if (instrument == "zero") {
    dates <- maturities
    cash <- diag(length(maturities))
    prices <- (1 + rates)^-maturities
  } else {
    dates <- (1:round(max(maturities) * frequency)) / frequency
    cash <- matrix(0, length(maturities), length(dates))
    for (i in seq_along(maturities)) {
      for (j in seq_along(dates)) {
        if (dates[j] <= maturities[i] + 1e-9) cash[i, j] <- rates[i] / frequency
        if (abs(dates[j] - maturities[i]) < 1e-9) cash[i, j] <- cash[i, j] + 1
      }
    }
    prices <- rep(1, length(maturities))
  }
  w <- matrix(0, length(dates), length(dates))
  for (i in seq_along(dates)) {
    for (j in seq_along(dates)) w[i, j] <- wilson(dates[i], dates[j], alpha, omega)
  }
  zeta <- t(cash) %*% solve(cash %*% w %*% t(cash), prices - cash %*% exp(-omega * dates))
  function(t) {
    vapply(t, function(s) {
      exp(-omega * s) + sum(zeta * vapply(dates, function(u) wilson(s, u, alpha, omega), 0))
    }, 0)
  }
}

# Annual-compounded spots of the liquid part plus va, fitted again as zero rates.
plain_volatility_adjusted <- function(basic, maturities, ufr, alpha, va) {
  points <- sort(unique(c(maturities, seq_len(floor(max(maturities))))))
  spots <- basic(points)^(-1 / points) - 1 + va
  plain_smith_wilson(points, spots, "zero", 1, ufr, alpha)
}

# The forward's integral, in pieces between the half years (the payment
# dates of the inputs, where its second derivative jumps).
integral_of <- function(forward, curve, from, to) {
  breaks <- unique(c(from, seq(ceiling(2 * from) / 2, to, by = 0.5), to))
  sum(vapply(seq_along(breaks[-1]), function(i) {
    integrate(function(t) forward(curve, t), breaks[i], breaks[i + 1], rel.tol = 1e-12)$value
  }, 0))
}

par_rate <- function(curve, maturity, frequency) {
  payments <- (1:round(maturity * frequency)) / frequency
  (1 - discount(curve, maturity)) / (sum(discount(curve, payments)) / frequency)
}

swap_years <- c(1:10, 12, 15, 20, 25, 30)
swap_rates_given <- c(0.0310, 0.0295, 0.0290, 0.0288, 0.0287, 0.0287, 0.0288, 0.0289, 0.0290,
                      0.0292, 0.0295, 0.0296, 0.0293, 0.0286, 0.0280)

sw_cases <- list(
  `annual swaps, cra` = list(maturities = swap_years[1:13], rates = swap_rates_given[1:13],
                             instrument = "swap", frequency = 1, ufr = 0.0345, cra = 0.001,
                             va = 0, alpha = NULL, convergence = NULL),
  `semi-annual swaps, alpha given` = list(maturities = c(1, 2, 3, 5, 7, 10, 15, 20, 30),
                                          rates = c(0.012, 0.015, 0.018, 0.021, 0.023, 0.025,
                                                    0.026, 0.0265, 0.027),
                                          instrument = "swap", frequency = 2, ufr = 0.036,
                                          cra = 0, va = 0, alpha = 0.12, convergence = NULL),
  `zero rates, va, later convergence` = list(maturities = c(0.5, 1, 2, 5, 10, 20),
                                             rates = c(-0.002, 0.001, 0.006, 0.012, 0.018,
                                                       0.021),
                                             instrument = "zero", frequency = 1, ufr = 0.033,
                                             cra = 0.0005, va = 0.0025, alpha = NULL,
                                             convergence = 80)
)

build_case <- function(case, ...) {
  smith_wilson_curve(case$maturities, case$rates, instrument = case$instrument,
                     frequency = case$frequency, ufr = case$ufr, alpha = case$alpha,
                     convergence = case$convergence, cra = case$cra, va = case$va, ...)
}

test_that("the curve is the plain Smith-Wilson fit, and its forwards integrate back to it", {
  times <- c(0.25, 1, 3.3, 7, 12, 20, 26, 45, 60, 90, 150)
  for (name in names(sw_cases)) {
    case <- sw_cases[[name]]
    curve <- build_case(case)
    expect_s3_class(curve, c("quorrin_smith_wilson_curve", "quorrin_curve"), exact = TRUE)
    plain <- plain_smith_wilson(case$maturities, case$rates - case$cra, case$instrument,
                                case$frequency, case$ufr, curve$alpha)
    if (case$va != 0) {
      plain <- plain_volatility_adjusted(plain, case$maturities, case$ufr, curve$alpha, case$va)
    }
    expect_equal(discount(curve, times), plain(times), tolerance = 1e-11, label = name)
    expect_identical(discount(curve, 0), 1)
    for (T in c(5, 20, 60, 150)) {
      expect_equal(integral_of(forward, curve, 0, T), -log(plain(T)), tolerance = 1e-10,
                   label = paste(name, T))
    }
    expect_identical(curve$omega, log1p(case$ufr))
    expect_identical(curve[c("maturities", "ufr")], list(maturities = case$maturities,
                                                         ufr = case$ufr))
  }
})

test_that("every input reprices to 1e-12 in rate", {
  for (name in names(sw_cases)[1:2]) {
    case <- sw_cases[[name]]
    curve <- build_case(case)
    repriced <- vapply(case$maturities, par_rate, 0, curve = curve, frequency = case$frequency)
    expect_lt(max(abs(repriced - (case$rates - case$cra))), 1e-12, label = name)
  }
  zero <- sw_cases[[3]]
  zero$va <- 0
  curve <- build_case(zero)
  spots <- discount(curve, zero$maturities)^(-1 / zero$maturities) - 1
  expect_lt(max(abs(spots - (zero$rates - zero$cra))), 1e-12)
  # with the va, the liquid part's spots are those without, plus the va
  adjusted <- build_case(sw_cases[[3]])
  points <- c(0.5, 1:20)
  expect_lt(max(abs(discount(adjusted, points)^(-1 / points) -
                      discount(curve, points)^(-1 / points) - 0.0025)), 1e-12)
  expect_identical(adjusted$alpha, curve$alpha)
})

test_that("alpha is the smallest multiple of 1e-6 from 0.05 that brings the forward within 1 bp", {
  for (name in names(sw_cases)[c(1, 3)]) {
    case <- sw_cases[[name]]
    case$va <- 0
    curve <- build_case(case)
    point <- if (is.null(case$convergence)) 60 else case$convergence
    expect_identical(curve$convergence, point)
    expect_identical(round(curve$alpha * 1e6) / 1e6, curve$alpha)
    expect_lte(abs(forward(curve, point) - log1p(case$ufr)), 1e-4)
    expect_identical(curve$gap, abs(forward(curve, point) - log1p(case$ufr)))
    expect_gt(curve$alpha, 0.05)
    case$alpha <- curve$alpha - 1e-6
    expect_gt(build_case(case)$gap, 1e-4, label = name)
  }
  # a later convergence point needs a slower convergence
  later <- sw_cases[[1]]
  later$convergence <- 100
  expect_lt(build_case(later)$alpha, build_case(sw_cases[[1]])$alpha)
})

test_that("inputs at the UFR give the flat curve at omega, alpha 0.05", {
  ufr <- 0.036
  flat <- list(zero = smith_wilson_curve(c(1, 3, 10, 20), rep(ufr, 4), "zero", ufr = ufr),
               annual = smith_wilson_curve(c(1, 5, 10, 20), rep(ufr, 4), ufr = ufr),
               quarterly = smith_wilson_curve(c(1, 5, 10, 20), rep(4 * ((1 + ufr)^0.25 - 1), 4),
                                              frequency = 4, ufr = ufr))
  times <- c(0.5, 1, 7, 20, 33, 60, 120)
  for (name in names(flat)) {
    curve <- flat[[name]]
    expect_identical(curve$alpha, 0.05)
    expect_equal(discount(curve, times), (1 + ufr)^-times, tolerance = 1e-13, label = name)
    expect_equal(forward(curve, times), rep(log1p(ufr), length(times)), tolerance = 1e-12,
                 label = name)
  }
})

test_that("the LLFR extrapolation is the weighted forwards' convergence to omega", {
  ufr <- 0.0345
  omega <- log(1 + ufr)
  weights <- c(1, 3)
  curve <- smith_wilson_curve(swap_years, swap_rates_given, ufr = ufr, alpha = 0.1,
                              extrapolation = "llfr", fsp = 20, weights = weights)
  plain <- plain_smith_wilson(swap_years, swap_rates_given, "swap", 1, ufr, 0.1)
  beyond <- c(25, 30)
  llfr <- sum(weights * log(plain(20) / plain(beyond)) / (beyond - 20)) / sum(weights)
  expect_equal(curve$llfr, llfr, tolerance = 1e-12)
  expect_identical(curve$weights, c(0.25, 0.75))
  h <- c(0.5, 5, 10, 40, 100)
  average <- omega + (llfr - omega) * (1 - exp(-0.1 * h)) / (0.1 * h)
  expect_equal(discount(curve, 20 + h), plain(20) * exp(-h * average), tolerance = 1e-11)
  expect_equal(discount(curve, c(1, 7.5, 15, 20)), plain(c(1, 7.5, 15, 20)), tolerance = 1e-11)
  expect_equal(integral_of(forward, curve, 20, 80),
               log(discount(curve, 20) / discount(curve, 80)), tolerance = 1e-12)
  repriced <- vapply(swap_years[swap_years <= 20], par_rate, 0, curve = curve, frequency = 1)
  expect_lt(max(abs(repriced - swap_rates_given[swap_years <= 20])), 1e-12)
  expect_output(print(curve), "first smoothing point 20: LLFR")
})

test_that("a short rate fitted to the curve prices it with its deflator beyond the LLP", {
  curve <- build_case(sw_cases[[1]])
  set.seed(11)
  expect_no_warning(set <- sim_ou(4000, 60, 1, x0 = 0.03, theta = c(0.1 * 0.03, 0.1, 0.01),
                                  curve = curve, deflator = TRUE))
  deflator <- unclass(set$deflator)
  error <- (rowMeans(deflator) - discount(curve, 0:60)) / (apply(deflator, 1, sd) / 20)
  expect_lt(max(abs(error[-1])), 4)
  # a quote that ends beyond the LLP is priced on the extrapolated curve
  expect_no_error(cap_quotes(c(10, 30), vol = 0.01, curve = curve))
})

test_that("a scenario file records the curve by its inputs and makes it again exactly", {
  skip_if_not_installed("data.table")
  llfr <- smith_wilson_curve(swap_years, swap_rates_given, ufr = 0.0345, alpha = 0.1,
                             extrapolation = "llfr", fsp = 20, weights = c(1, 3))
  for (curve in list(build_case(sw_cases[[3]]), llfr)) {
    model <- scenario_model(rate = ou_model(c(0.003, 0.1, 0.01), x0 = 0.02, curve = curve))
    set <- simulate(model, 4, seed = 1, horizon = 2, delta = 1)
    file <- withr::local_tempfile(fileext = ".csv")
    write_scenarios(set, file)
    back <- scenario_model_from(file)$factors$rate$shift$curve
    expect_s3_class(back, "quorrin_smith_wilson_curve")
    times <- c(0, 0.5, 7, 20, 40, 100)
    expect_identical(forward(back, times), forward(curve, times))
    expect_identical(discount(back, times), discount(curve, times))
  }
})

test_that("the print shows the LLP, UFR, alpha, convergence point and gap", {
  curve <- build_case(sw_cases[[1]])
  expect_output(print(curve), "13 inputs, par swap rates \\(1 payment a year\\), last liquid point 20")
  expect_output(print(curve), sprintf("UFR 3.45%% \\(omega 0.0339182[0-9]*\\), alpha %s",
                                      format(curve$alpha, digits = 8)))
  expect_output(print(curve), sprintf("Convergence point 60: the forward is %.4f bp from omega",
                                      1e4 * curve$gap))
  expect_output(print(curve), "Credit risk adjustment 10 bp")
})

test_that("bad inputs are refused with classed errors", {
  years <- c(1, 2, 5)
  rates <- c(0.01, 0.02, 0.025)
  refused <- list(
    quote(smith_wilson_curve(c(2, 1, 5), rates, ufr = 0.036)),
    quote(smith_wilson_curve(c(1, 1, 5), rates, ufr = 0.036)),
    quote(smith_wilson_curve(years, rates)),
    quote(smith_wilson_curve(years, rates, ufr = NA)),
    quote(smith_wilson_curve(years, rates, ufr = 0.036, alpha = 0)),
    quote(smith_wilson_curve(years, rates, ufr = 0.036, alpha = -0.1)),
    quote(smith_wilson_curve(years, rates[1:2], ufr = 0.036)),
    quote(smith_wilson_curve(c(1, 1.5, 5), rates, ufr = 0.036)),
    quote(smith_wilson_curve(years, rates, "zero", ufr = 0.036, cra = 1.5)),
    quote(smith_wilson_curve(years, rates, ufr = 0.036, convergence = 5)),
    quote(smith_wilson_curve(years, rates, ufr = 0.036, fsp = 2)),
    quote(smith_wilson_curve(years, rates, ufr = 0.036, extrapolation = "llfr", fsp = 2)),
    quote(smith_wilson_curve(years, rates, ufr = 0.036, alpha = 0.1, extrapolation = "llfr",
                             fsp = 5)),
    quote(smith_wilson_curve(years, rates, ufr = 0.036, alpha = 0.1, extrapolation = "llfr",
                             fsp = 1, weights = c(1, 1, 1))),
    # maturity times payments a year beyond the doubles
    quote(smith_wilson_curve(1e308, 0.02, frequency = 12, ufr = 0.036))
  )
  for (call in refused) {
    expect_error(suppressWarnings(eval(call)), class = "quorrin_bad_argument",
                 label = deparse(call))
  }
  # percentages warn; these then give no curve of positive discount factors
  expect_warning(expect_error(smith_wilson_curve(years, rates, ufr = 3.6),
                              class = "quorrin_bad_argument"),
                 class = "quorrin_percent_yields")
  expect_warning(expect_error(smith_wilson_curve(years, 100 * rates, ufr = 0.036, alpha = 0.1),
                              class = "quorrin_bad_argument"),
                 class = "quorrin_percent_yields")
})
