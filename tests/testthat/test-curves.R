# Today's curve: its points, its forward rates, and the shift that fits the
# short-rate models to it.

points <- test_curve_points
curve <- zero_curve(points$maturities, yields = points$yields)

test_that("a curve reproduces its points exactly, from yields or discount factors", {
  expect_identical(discount(curve, points$maturities), exp(-points$maturities * points$yields))
  from_discounts <- zero_curve(points$maturities, discounts = c(0.99, 0.97, 0.9, 0.8, 0.45))
  expect_identical(discount(from_discounts, points$maturities), c(0.99, 0.97, 0.9, 0.8, 0.45))
  expect_identical(discount(curve, 0), 1)
  one_point <- zero_curve(3, yields = 0.02)
  expect_equal(discount(one_point, c(1.5, 3, 6)), exp(-0.02 * c(1.5, 3, 6)), tolerance = 1e-15)
  expect_equal(forward(one_point, c(0, 2, 10)), rep(0.02, 3), tolerance = 1e-15)
})

test_that("the forward rates integrate back to the discount factors", {
  # between the points the forward rate is a polynomial, which the
  # quadrature integrates to rounding
  for (T in c(0.5, 1, 3.7, 10, 30, 45)) {
    breaks <- c(0, points$maturities[points$maturities < T], T)
    pieces <- vapply(seq_along(breaks[-1]), function(i) {
      integrate(function(t) forward(curve, t), breaks[i], breaks[i + 1])$value
    }, numeric(1))
    expect_equal(sum(pieces), -log(discount(curve, T)), tolerance = 1e-13)
  }
  # a rising curve keeps non-negative forwards, and a flat forward beyond its end
  expect_true(all(forward(curve, seq(0, 30, by = 0.01)) >= 0))
  expect_identical(forward(curve, c(35, 60)), rep(forward(curve, 30), 2))
})

test_that("the print method lists the points", {
  expect_output(print(curve), "Zero-coupon curve of 5 points, maturities 1 to 30")
  expect_output(print(curve), "flat forward rate beyond 30")
  expect_error(print(curve, digits = -1), class = "quorrin_bad_argument")
})

shift_cases <- list(
  list(model = "ou", simulate = sim_ou, x0 = 0.03, theta = c(0.5 * 0.04, 0.5, 0.01)),
  list(model = "cir", simulate = sim_cir, x0 = 0.02, theta = c(0.3 * 0.03, 0.3, 0.08))
)

test_that("a curve shifts the same paths by f(0, t) - f_x(0, t) and is recorded", {
  eps <- matrix(rnorm(120 * 5), 120, 5)
  times <- time_grid(10, 1/12)
  for (case in shift_cases) {
    set.seed(5)
    plain <- case$simulate(5, 10, 1/12, case$x0, case$theta, eps = eps)
    set.seed(5)
    fitted <- case$simulate(5, 10, 1/12, case$x0, case$theta, eps = eps, curve = curve)
    phi <- forward(curve, times) - model_forward_rate(case$model, case$x0, times, case$theta)
    expect_equal(unclass(fitted) - unclass(plain), matrix(phi, 121, 5), tolerance = 1e-12,
                 ignore_attr = TRUE, label = case$model)
    expect_identical(tsp(fitted), tsp(plain))
    # the shift draws nothing: both calls leave the generator where it was
    set.seed(5)
    case$simulate(5, 10, 1/12, case$x0, case$theta, eps = eps)
    after_plain <- stored_seed()
    set.seed(5)
    case$simulate(5, 10, 1/12, case$x0, case$theta, eps = eps, curve = curve)
    expect_identical(stored_seed(), after_plain)
    expect_equal(fitted[1, ], rep(forward(curve, 0), 5), tolerance = 1e-15)
    record <- path_model(fitted)
    expect_identical(record$shift, list(curve = curve))
    expect_identical(record[c("model", "scheme", "parameters", "delta")],
                     path_model(plain)[c("model", "scheme", "parameters", "delta")])
  }
})

test_that("CIR++ rates go negative where the curve asks for it", {
  low <- zero_curve(c(1, 10), yields = c(-0.005, 0.0))
  set.seed(3)
  fitted <- sim_cir(200, 5, 1/12, x0 = 0.03, theta = c(0.5 * 0.04, 0.5, 0.05), curve = low)
  expect_lt(min(fitted), 0)
})

not_a_curve <- paste("`curve` is not a curve as zero_curve() makes it: its maturities, yields,",
                     "discount factors or interpolating function are missing, not finite or do",
                     "not agree. Build it with zero_curve().")

curve_refusals <- list(
  refusal(zero_curve(c(2, 1), yields = c(0.01, 0.02)),
          paste("`maturities` must be in increasing order; sort the points (maturities and",
                "their yields or discount factors) by maturity.")),
  refusal(zero_curve(c(1, 2, 2), yields = c(0.01, 0.02, 0.02)),
          "`maturities` must not repeat a maturity; 2 appears more than once."),
  refusal(zero_curve(c(0, 1), yields = c(0.01, 0.02)),
          "`maturities` must be a vector of positive finite numbers, not a double vector of length 2."),
  refusal(zero_curve(c(1, NA), yields = c(0.01, 0.02)),
          "`maturities` must be a vector of positive finite numbers, not a double vector of length 2."),
  refusal(zero_curve(c(1, 2), yields = 0.01),
          "`yields` must be a numeric vector of 2 finite numbers, one per maturity, not 0.01."),
  refusal(zero_curve(c(1, 2), discounts = c(0.99, 0)),
          paste("`discounts` must be a numeric vector of 2 positive finite numbers, one per",
                "maturity, not a double vector of length 2.")),
  refusal(zero_curve(c(1, 2)), "Give exactly one of `yields` and `discounts`."),
  refusal(zero_curve(1, yields = 0.01, discounts = 0.99),
          "Give exactly one of `yields` and `discounts`."),
  refusal(discount(curve, -1), "`t` must be a vector of non-negative finite maturities, not -1."),
  refusal(forward(curve, NA_real_),
          "`t` must be a vector of non-negative finite maturities, not NA."),
  refusal(discount(list(), 1), "`curve` must be a curve made by zero_curve(), not an object of class \"list\"."),
  refusal(sim_ou(2, 1, 0.5, 0.01, c(0.01, 0.5, 0.01), curve = c(0.01, 0.02)),
          "`curve` must be NULL or a curve made by zero_curve(), not a double vector of length 2."),
  # Of the class, but not as zero_curve() makes it.
  refusal(sim_ou(3, 1, 1/12, 0.03, c(0.02, 0.5, 0.1),
                 curve = structure(list(), class = "quorrin_curve")), not_a_curve),
  refusal(sim_cir(3, 1, 1/12, 0.03, c(0.02, 0.5, 0.1),
                  curve = replace(curve, "minus_log_discount", list(function(x) x))), not_a_curve),
  refusal(discount(replace(curve, "yields", list(replace(curve$yields, 1, NA))), 1), not_a_curve),
  refusal(forward(replace(curve, "yields", list(2 * curve$yields)), 1), not_a_curve),
  refusal(discount(unclass(curve)[1:3], 1),
          "`curve` must be a curve made by zero_curve(), not an object of class \"list\".")
)

test_that("bad curves are refused with a classed error naming the argument", {
  for (case in curve_refusals) {
    condition <- expect_bad_argument(eval(case$expr), case$message)
    expect_identical(conditionCall(condition), case$expr)
  }
})

test_that("curves zero_curve() makes at the extremes pass the check of their contents", {
  # A discount factor that underflows to 0 at 1e10 years.
  far <- zero_curve(c(1e-10, 1e10), yields = c(0.02, 0.03))
  expect_identical(discount(far, 1e10), 0)
  one <- zero_curve(1, discounts = 0.97)
  expect_identical(discount(one, 1), 0.97)
  expect_s3_class(sim_ou(2, 1, 0.5, 0.02, c(0.01, 0.5, 0.01), curve = one), "quorrin_paths")
})

test_that("the shift at time 0 is finite when the model's speed or volatility squared overflows", {
  # sigma^2 b^2 / 2 was Inf * 0 = NaN at t = 0, where b = 0; for CIR the
  # closed form's h = sqrt(kappa^2 + 2 sigma^2) overflowed and ended in an
  # unclassed error.
  at_zero <- rep(0.03 + (forward(curve, 0) - 0.03), 3)
  rates <- list(sim_ou(3, 0, 1, 0.03, c(0.02, 0.5, 1e200), curve = curve),
                sim_cir(3, 0, 1/12, 0.03, c(0.02, 1e300, 0.1), method = "euler", curve = curve),
                sim_cir(3, 0, 1/12, 0.03, c(0.02, -1e300, 0.1), method = "euler", curve = curve))
  for (r in rates) expect_identical(as.vector(r), at_zero)
})

test_that("a simulator refuses a bad curve before it draws anything", {
  for (simulate in list(sim_ou, sim_cir)) {
    set.seed(3)
    before <- .Random.seed
    expect_error(simulate(5, 1, 0.25, 0.02, c(0.01, 0.5, 0.1), curve = list(1)),
                 class = "quorrin_bad_argument")
    expect_identical(.Random.seed, before)
  }
})

test_that("yields and discount factors that look like percentages warn, and are kept", {
  cases <- list(
    list(quote(zero_curve(c(1, 5, 10), yields = c(2, 2.5, 3))), "`yields` holds 3, beyond 100%"),
    list(quote(zero_curve(c(1, 5), yields = c(0.01, -1.5))), "`yields` holds -1.5, beyond 100%"),
    list(quote(zero_curve(c(1, 2), discounts = c(98.5, 96))),
         "`discounts` holds 98.5, more than twice"))
  for (case in cases) {
    expect_warning(made <- eval(case[[1]]), case[[2]], fixed = TRUE,
                   class = "quorrin_percent_yields")
    expect_identical(made$maturities, eval(case[[1]][[2]]))
  }
  expect_silent(zero_curve(c(1, 30), yields = c(-0.01, 1)))
  expect_silent(zero_curve(c(1, 30), discounts = c(1.01, 1.9)))
})

test_that("integer maturities and yields are multiplied in doubles", {
  big <- .Machine$integer.max
  curve <- suppressWarnings(zero_curve(big, yields = big))
  expect_identical(curve$yields, as.double(big))
  expect_identical(curve$discounts, 0)
})

test_that("a shift beyond the curve's last maturity warns once, for every shifted model and source", {
  short <- zero_curve(c(1, 5), yields = c(0.02, 0.03))
  theta <- c(0.02, 0.5, 0.01)
  declared <- scenario_model(rate = ou_model(theta, 0.02, curve = short),
                             cir = cir_model(theta, 0.02, curve = short),
                             equity = gbm_model(0.2, 100))
  g2 <- scenario_model(rate = g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = short))
  beyond <- list(
    quote(sim_ou(3, 30, 1, 0.02, theta, curve = short)),
    quote(sim_ou(3, 30, 1, 0.02, theta, curve = short, rng = streams(1))),
    quote(sim_ou(3, 30, 1, 0.02, theta, curve = short, deflator = TRUE)),
    quote(sim_cir(3, 30, 1, 0.02, theta, curve = short)),
    quote(sim_cir(3, 30, 1, 0.02, theta, curve = short, rng = streams(1))),
    quote(sim_g2(3, 30, 1, 0.5, 0.01, 0.05, 0.008, -0.7, curve = short)),
    quote(sim_g2(3, 30, 1, 0.5, 0.01, 0.05, 0.008, -0.7, curve = short, factors = TRUE,
                 rng = streams(1))),
    quote(simulate(declared, 3, seed = 1, horizon = 30, delta = 1)),
    quote(simulate(declared, 3, rng = streams(1), horizon = 30, delta = 1)),
    quote(simulate(g2, 3, seed = 1, horizon = 30, delta = 1)))
  for (call in beyond) {
    warnings <- list()
    withCallingHandlers(eval(call), warning = function(w) {
      warnings[[length(warnings) + 1]] <<- w
      invokeRestart("muffleWarning")
    })
    label <- deparse1(call)
    expect_length(warnings, 1)
    expect_s3_class(warnings[[1]], "quorrin_curve_extrapolated")
    expect_identical(conditionMessage(warnings[[1]]), paste(
      "The simulation runs to time 30, beyond the curve's last maturity 5: past 5 the shift",
      "holds the curve's forward rate flat at its value there. Give the curve points up to the",
      "horizon for forwards of the market's own."), label = label)
    # Within the curve, nothing to say.
    within <- call
    if (identical(call[[1]], as.name("simulate"))) within$horizon <- 5 else within[[3]] <- 5
    expect_silent(eval(within))
  }
})
