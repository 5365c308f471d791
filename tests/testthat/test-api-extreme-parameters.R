# Finite parameters at the edges of double precision: the right answer or a
# classed refusal that says what to pass, never a frozen or NaN path.

test_that("exact schemes with a tiny speed agree with the closed forms", {
  for (speed in c(1e-16, 1e-15, -1e-17, 5e-324)) {
    theta <- c(0.02, speed, 0.1)
    set.seed(2)
    ou <- sim_ou(20000, 10, 1 / 12, 0, theta)
    expect_moments(ou[121, ], ou_closed_moments(0, theta, 10), label = paste("ou", speed))
    set.seed(2)
    cir <- sim_cir(2000, 10, 1 / 12, 0.02, theta)
    expect_false(anyNA(cir))
    expect_moments(cir[121, ], cir_closed_moments(0.02, theta, 10),
                   label = paste("cir", speed))
    # Under streams the kernel forms the law's constants itself.
    cir <- sim_cir(2000, 10, 1 / 12, 0.02, theta, rng = streams(2))
    expect_false(anyNA(cir))
    expect_moments(cir[121, ], cir_closed_moments(0.02, theta, 10),
                   label = paste("cir under streams", speed))
  }
  # d <= 1: the Poisson mixture.
  theta <- c(0.002, -1e-17, 0.1)
  set.seed(3)
  cir <- sim_cir(4000, 10, 1 / 12, 0.02, theta)
  expect_moments(cir[121, ], cir_closed_moments(0.02, theta, 10), label = "cir d = 0.8")
})

test_that("the tiny-speed route is the law of the native exact routines", {
  # On either side of |theta[2] delta| = 1e-6 the two give the same paths to
  # the digits the native formulas keep there (about ten).
  e <- matrix(rnorm(24 * 4), 24, 4)
  for (speed in c(0.99e-6, 1.01e-6) * 12) {
    theta <- c(0.02, speed, 0.1)
    expect_equal(unclass(sim_ou(4, 2, 1 / 12, 0.03, theta, eps = e))[, ],
                 native("rOUQVRcppexact", 4L, 2L, 1 / 12, 0.03, theta, e), tolerance = 1e-8)
    set.seed(4)
    routed <- unclass(sim_cir(4, 2, 1 / 12, 0.03, theta, eps = e))[, ]
    set.seed(4)
    expect_equal(routed, native("rCIRQVRcppexact", 4L, 2L, 1 / 12, 0.03, theta, e),
                 tolerance = 1e-8)
  }
  # The record keeps the parameters as given.
  x <- sim_ou(2, 1, 1 / 12, 0, c(0.02, 1e-16, 0.1))
  expect_identical(path_model(x)$parameters$theta, c(0.02, 1e-16, 0.1))
  expect_identical(path_model(x)$scheme, "exact")
})

test_that("parameters that leave double range in the formulas are refused", {
  theta <- c(0.02, 0.5, 0.1)
  for (vol in c(1e-200, 1e200)) {
    condition <- error_of(sim_cir(2, 1, 1 / 12, 0.02, c(0.02, 0.5, vol)))
    expect_s3_class(condition, "quorrin_bad_argument")
    expect_match(conditionMessage(condition), "out of double range", fixed = TRUE)
    expect_match(conditionMessage(condition), "method = \"qe\"", fixed = TRUE)
  }
  for (method in c("qe", "euler", "sqrt_euler")) {
    expect_bad_argument(sim_cir(2, 1, 1 / 12, 0.02, c(0.02, 0.5, 1e200), method = method),
                        paste("`theta[3]` must be a volatility of at most 1e100 (beyond it the",
                              "steps leave double range), not 1e+200."))
  }
  expect_bad_argument(jumps_lognormal(1, 0, 1e200),
                      paste("`sigma_jump` must be a log-size standard deviation of at most",
                            "1e100, not 1e+200."))
  expect_bad_argument(jumps_double_exp(1, 5e-324, 10, 0.5),
                      paste("`eta_up` must be a rate of at least 1e-100 (a mean log jump size",
                            "of at most 1e100), not 4.94065645841247e-324."))
  expect_bad_argument(jumps_double_exp(1, 10, 1e-101, 0.5),
                      paste("`eta_down` must be a rate of at least 1e-100 (a mean log jump",
                            "size of at most 1e100), not 1e-101."))
  for (simulate in list(function(d) sim_ou(1, 0, d, 0, theta), function(d) shocks(1, 0, d))) {
    expect_bad_argument(simulate(4.9e-324),
                        paste("`delta` must be a step length whose reciprocal is finite (at",
                              "least 5.56e-309), not 4.94065645841247e-324."))
  }
  # The smallest steps with a finite reciprocal are accepted.
  expect_identical(dim(sim_ou(1, 0, 1e-300, 0, theta)), c(1L, 1L))
})

test_that("the sound CIR schemes stay finite at the accepted extremes", {
  e <- matrix(c(-40, 40, 0, -8, 8, 1), 12, 3)
  cases <- list(c(0.02, 0.5, 1e-200), c(0.02, 0.5, 1e100), c(0, 0.5, 0.1), c(1e-300, 0.5, 0.1),
                c(0.02, 1e-300, 0.1), c(0.02, 0, 0.1), c(0.02, 1e5, 0.1), c(0.02, -0.5, 0.1),
                c(0.02, 0.5, 0), c(1e5, 0.5, 0.1))
  for (theta in cases) {
    for (method in c("qe", "euler")) {
      for (x0 in c(0, 1e-300, 0.02, 1e10)) {
        x <- sim_cir(3, 1, 1 / 12, x0, theta, eps = e, method = method)
        expect_true(all(is.finite(x) & x >= 0),
                    label = sprintf("%s x0 = %g theta = %s", method, x0, toString(theta)))
      }
    }
  }
  # Without volatility, or with one far below the rate's resolution, QE
  # steps along the deterministic path.
  deterministic <- cir_closed_moments(0.02, c(0.02, 0.5, 0), 1)[["mean"]]
  for (vol in c(0, 1e-200)) {
    x <- sim_cir(3, 1, 1 / 12, 0.02, c(0.02, 0.5, vol), eps = e, method = "qe")
    expect_equal(unclass(x)[13, ], rep(deterministic, 3), tolerance = 1e-14)
  }
})
