# Discount factors: a plain-R restatement of both rules, and the Monte
# Carlo bond prices E[D(T)] against the closed forms and the input curve.

curve <- zero_curve(test_curve_points$maturities, yields = test_curve_points$yields)

test_that("both rules restate as cumulative sums of the rates", {
  set.seed(2)
  rates <- sim_cir(3, 2, 1/12, 0.02, c(0.3 * 0.03, 0.3, 0.08))
  r <- unclass(rates)[1:25, ]
  # cumsum() adds in long double; the sums here are in double, step by step
  running <- function(steps) exp(-Reduce(`+`, steps, accumulate = TRUE))
  restated <- list(
    trapezoid = apply(r, 2, function(x) running(c(0, (x[-1] + x[-25]) / 2 * (1/12)))),
    left = apply(r, 2, function(x) running(c(0, x[-25] * (1/12))))
  )
  for (rule in names(restated)) {
    deflators <- discount_factors(rates, rule)
    expect_identical(unclass(deflators)[1:25, ], restated[[rule]])
    expect_identical(tsp(deflators), tsp(rates))
    expect_true(is.ts(deflators) && is.matrix(deflators))
    expect_null(path_model(deflators))
  }
  # any time series matrix of rates, with the step of its time points
  flat <- ts(matrix(0.03, 11, 2), start = 0, deltat = 0.5)
  expect_equal(unclass(discount_factors(flat))[1:11, ], matrix(exp(-0.03 * 0:10 * 0.5), 11, 2),
               tolerance = 1e-15)
})

test_that("thinned paths are integrated over the step of their own grid", {
  set.seed(2)
  rates <- sim_ou(3, 10, 1/12, 0.03, c(0.5 * 0.04, 0.5, 0.01))
  running <- function(steps) exp(-Reduce(`+`, steps, accumulate = TRUE))
  trapezoid <- function(r, step) {
    k <- nrow(r)
    apply(r, 2, function(x) running(c(0, (x[-1] + x[-k]) / 2 * step)))
  }
  cases <- list(list(paths = window(rates, deltat = 1), step = 1),
                list(paths = rates[seq(1, 121, by = 3), ], step = 0.25),
                list(paths = window(rates, start = 2, deltat = 0.5), step = 0.5))
  for (case in cases) {
    r <- unclass(case$paths)
    attributes(r) <- list(dim = dim(case$paths))
    expect_identical(unclass(discount_factors(case$paths))[seq_len(nrow(r)), ],
                     trapezoid(r, case$step))
  }
  # the same rate over ten years, whichever grid it is read on
  flat <- sim_ou(2, 10, 1/12, 0.03, c(0, 0, 0))
  expect_equal(discount_factors(window(flat, deltat = 1))[11, 1], exp(-0.3), tolerance = 1e-14)
})

test_that("E[D(T)] is the model's bond price, or the curve's for a shifted model", {
  cases <- list(
    list(label = "OU", simulate = sim_ou, model = "ou", x0 = 0.03,
         theta = c(0.5 * 0.04, 0.5, 0.01), curve = NULL),
    list(label = "CIR", simulate = sim_cir, model = "cir", x0 = 0.02,
         theta = c(0.3 * 0.03, 0.3, 0.08), curve = NULL),
    list(label = "shifted OU", simulate = sim_ou, model = "ou", x0 = 0.03,
         theta = c(0.5 * 0.04, 0.5, 0.01), curve = curve),
    list(label = "CIR++", simulate = sim_cir, model = "cir", x0 = 0.02,
         theta = c(0.3 * 0.03, 0.3, 0.08), curve = curve)
  )
  for (case in cases) {
    set.seed(11)
    rates <- case$simulate(4000, 10, 1/12, case$x0, case$theta, method = "exact",
                           curve = case$curve)
    deflators <- discount_factors(rates)
    for (T in c(1, 5, 10)) {
      expected <- if (is.null(case$curve)) {
        model_price(case$model, case$x0, T, case$theta)
      } else {
        exp(-T * test_curve_points$yields[test_curve_points$maturities == T])
      }
      expect_within_se(deflators[12 * T + 1, ], expected, paste(case$label, "T =", T))
    }
  }
})

test_that("rates without time points and bad rules are refused", {
  expected <- paste("`rates` must be short-rate paths made by sim_ou() or sim_cir(), or a time",
                    "series matrix of rates (one row per time point, one column per scenario),",
                    "such as ts(x, start = 0, deltat = 1/12), not")
  cases <- list(
    refusal(discount_factors(matrix(0.01, 3, 2)),
            paste(expected, "a double matrix of 3 rows and 2 columns.")),
    refusal(discount_factors("0.01"), paste(expected, "the string \"0.01\".")),
    refusal(discount_factors(ts(matrix(0.01, 3, 2)), rule = "right"),
            "`rule` must be one of \"trapezoid\", \"left\", not the string \"right\".")
  )
  for (case in cases) {
    condition <- expect_bad_argument(eval(case$expr), case$message)
    expect_identical(conditionCall(condition), case$expr)
  }
})
