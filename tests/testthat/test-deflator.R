# The deflator of a declared domestic short rate, exact on the grid for any
# step: the exact integral of a Gaussian rate (OU's joint transition, G2++'s),
# the trapezoid plus a shift fitted to its own mean for CIR++ and OU's Euler
# scheme; and the assets' drifts that read the same integral.

deflator_today <- zero_curve(c(1, 2, 5, 10, 30), yields = c(0.030, 0.031, 0.033, 0.035, 0.036))

test_that("OU's step integral has the joint law of Glasserman's exact transition", {
  # One step from x0: I = -log D(delta) against the closed-form mean,
  # variance and covariance with x(delta), on both sources.
  cases <- list(list(theta = c(0.003, 0.1, 0.01), delta = 1),
                list(theta = c(0, 2, 0.02), delta = 0.5),
                list(theta = c(0, 0, 0.01), delta = 1))
  n <- 40000
  for (case in cases) {
    theta <- case$theta
    d <- case$delta
    k <- theta[2]
    b <- if (k == 0) d else (1 - exp(-k * d)) / k
    mean <- 0.02 * b + (if (k == 0) 0 else theta[1] / k * (d - b))
    variance <- if (k == 0) theta[3]^2 * d^3 / 3 else
      theta[3]^2 / k^2 * (d - 2 * b + (1 - exp(-2 * k * d)) / (2 * k))
    variance_x <- if (k == 0) theta[3]^2 * d else theta[3]^2 * (1 - exp(-2 * k * d)) / (2 * k)
    covariance <- theta[3]^2 * b^2 / 2
    for (rng in list(NULL, streams(3))) {
      set.seed(2)
      set <- sim_ou(n, d, d, 0.02, theta, deflator = TRUE, rng = rng, threads = 2)
      integral <- -log(unclass(set$deflator)[2, ])
      x <- unclass(set$r)[2, ]
      label <- paste(format(theta), collapse = " ")
      expect_lt(abs(mean(integral) - mean) / sqrt(variance / n), 4, label = label)
      expect_lt(abs(var(integral) / variance - 1) / sqrt(2 / n), 4, label = label)
      expect_lt(abs(cov(integral, x) - covariance) / sqrt(variance * variance_x / n), 4,
                label = label)
    }
  }
})

test_that("under R's generators sim_ou(deflator = TRUE) is its plain restatement", {
  # The rate's shocks as today, then the integral normals, each block's
  # after its shocks; D_{i+1} = D_i exp(-I_i), I the conditional mean given
  # x' plus c z, plus the integral of phi over the step.
  theta <- c(0.006, 0.3, 0.01)
  set.seed(5)
  set <- sim_ou(7, 3, 0.5, 0.02, theta, curve = deflator_today, deflator = TRUE)
  set.seed(5)
  z <- shocks(7, 3, 0.5)
  zi <- shocks(7, 3, 0.5)
  x <- unclass(sim_ou(7, 3, 0.5, 0.02, theta, eps = z))[1:7, ]
  k <- ou_integral_law(theta, 0.5)
  record <- ou_model(theta, x0 = 0.02, curve = deflator_today)
  record$delta <- 0.5
  shifts <- diff(model_log_discount(record, (0:6) / 2) - log(discount(deflator_today, (0:6) / 2)))
  integrals <- ((x[-7, ] * k[1] + k[2]) + z * k[3]) + zi * k[4] + shifts
  d <- matrix(1, 7, 7)
  for (i in 1:6) d[i + 1, ] <- d[i, ] * exp(-integrals[i, ])
  expect_identical(unclass(set$deflator)[1:7, ], d)
  expect_identical(unclass(set$r)[1:7, ],
                   unclass(sim_ou(7, 3, 0.5, 0.02, theta, eps = z, curve = deflator_today))[1:7, ])
  # The r paths are those of the call without the deflator, whose results stay.
  set.seed(5)
  expect_identical(unclass(set$r)[1:7, ],
                   unclass(sim_ou(7, 3, 0.5, 0.02, theta, curve = deflator_today))[1:7, ])
  expect_identical(path_model(set$r), path_model(sim_ou(7, 3, 0.5, 0.02, theta,
                                                        curve = deflator_today)))
})

test_that("the declared deflator prices today's curve at annual steps on both sources", {
  cir <- c(0.015, 0.5, 0.08)
  cases <- list(
    `Hull-White` = ou_model(c(0.003, 0.1, 0.01), x0 = 0.02, curve = deflator_today),
    `OU Euler` = ou_model(c(0.003, 0.1, 0.01), x0 = 0.02, curve = deflator_today,
                          method = "euler"),
    `CIR++ exact` = cir_model(cir, x0 = 0.02, curve = deflator_today),
    `CIR++ QE` = cir_model(cir, x0 = 0.02, curve = deflator_today, method = "qe"),
    # The Euler scheme matches the exact law's mean only to its own
    # accuracy: its mean reverts by (1 - kappa delta)^k, not exp(-kappa k
    # delta) (bench/deflator.R: -5.6 bp at one year for kappa = 0.5); at
    # kappa = 0.05 the difference is below this size's reach.
    `CIR++ Euler` = cir_model(c(0.0015, 0.05, 0.02), x0 = 0.02, curve = deflator_today,
                              method = "euler"),
    `G2++` = g2_model(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7,
                      curve = deflator_today))
  times <- 1:5
  for (name in names(cases)) {
    model <- scenario_model(rate = cases[[name]])
    for (rng in list(NULL, streams(11))) {
      set <- if (is.null(rng)) simulate(model, 20000, seed = 11, horizon = 5, delta = 1) else
        simulate(model, 20000, horizon = 5, delta = 1, rng = rng, threads = 2)
      d <- unclass(set$deflator)[times + 1, ]
      z <- (rowMeans(d) - discount(deflator_today, times)) / (apply(d, 1, sd) / sqrt(20000))
      expect_true(all(abs(z) < 4), label = paste(name, if (is.null(rng)) "R" else "streams"))
    }
  }
})

test_that("deflated assets stay martingales: their drift reads the deflator's I / delta", {
  drivers <- c("rate", "equity")
  cor <- matrix(c(1, -0.4, -0.4, 1), 2, dimnames = list(drivers, drivers))
  model <- scenario_model(
    rate = ou_model(c(0.003, 0.1, 0.01), x0 = 0.02, curve = deflator_today),
    equity = gbm_model(0.2, S0 = 100, dividend = 0.01), cor = cor)
  for (rng in list(NULL, streams(4))) {
    set <- if (is.null(rng)) simulate(model, 20000, seed = 4, horizon = 5, delta = 1) else
      simulate(model, 20000, horizon = 5, delta = 1, rng = rng, threads = 2)
    d <- unclass(set$deflator)
    s <- unclass(set$equity)
    # Pathwise, log(S D) grows by the equity's diffusion alone: its
    # increments, standardised, are standard normals of mean 0.
    z <- (diff(log(s * d)) + 0.01 + 0.2^2 / 2) / 0.2
    expect_lt(abs(mean(z)) / (1 / sqrt(length(z))), 4)
    expect_lt(abs(sd(as.vector(z)) - 1), 0.02)
    v <- s[6, ] * d[6, ] * exp(0.01 * 5) / 100
    expect_lt(abs(mean(v) - 1) / (sd(v) / sqrt(length(v))), 4)
  }
})

test_that("under streams the integral's normal is negated in an antithetic pair", {
  # Centred OU from 0: the pair's x paths are opposite, and so are its
  # integrals exactly when the integral normal is negated: D1 D2 = 1.
  set <- simulate(scenario_model(rate = ou_model(c(0, 0.3, 0.02), x0 = 0)), 4, horizon = 3,
                  delta = 1, rng = streams(2), antithetic = TRUE)
  d <- unclass(set$deflator)
  expect_equal(d[, c(1, 3)] * d[, c(2, 4)], matrix(1, 4, 2), tolerance = 1e-14)
  expect_false(isTRUE(all.equal(d[, 1], d[, 3])))
  # G2++: the pair's integrals of x + y are opposite, the shift's shared.
  g2 <- g2_model(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7,
                 curve = deflator_today)
  set <- simulate(scenario_model(r = g2), 2, horizon = 3, delta = 1, rng = streams(2),
                  antithetic = TRUE)
  d <- unclass(set$deflator)
  phi <- c(0, cumsum(g2_phi_integrals(g2, 0:3)))
  expect_equal(log(d[, 1]) + log(d[, 2]), -2 * phi, tolerance = 1e-12)
})

test_that("deflator_mean() gives the declared deflator's exact mean at the grid times", {
  on_grid <- function(model, delta) {
    model$delta <- delta
    model
  }
  times <- c(0, 1, 3, 5)
  shifted <- deflator_mean(on_grid(cir_model(c(0.015, 0.5, 0.08), x0 = 0.02,
                                             curve = deflator_today), 1), times)
  expect_identical(shifted$mean, discount(deflator_today, times))
  expect_match(shifted$note, "today's curve", fixed = TRUE)
  # Unshifted: the exact integral's mean is the model's bond price; the
  # trapezoid's its own closed form, not the bond price.
  ou <- on_grid(ou_model(c(0.006, 0.3, 0.01), x0 = 0.02), 1)
  expect_equal(deflator_mean(ou, times)$mean, c(1, drop(bond_prices(
    sim_ou(1, 1, 1, 0.02, c(0.006, 0.3, 0.01)), times[-1])[1, 1, ]), use.names = FALSE),
               tolerance = 1e-14)
  cir <- on_grid(cir_model(c(0.015, 0.5, 0.08), x0 = 0.02), 1)
  trapezoid <- deflator_mean(cir, times)
  expect_identical(trapezoid$mean,
                   exp(cir_trapezoid_log_mean(0.02, c(0.015, 0.5, 0.08), 1, 5)[times + 1]))
  expect_match(trapezoid$note, "trapezoid's error", fixed = TRUE)
  expect_null(deflator_mean(gbm_model(0.2), times))
  # A Monte Carlo of the unshifted trapezoid deflator agrees with it.
  set <- simulate(scenario_model(rate = cir_model(c(0.015, 0.5, 0.08), x0 = 0.02)), 20000,
                  horizon = 5, delta = 1, rng = streams(8), threads = 2)
  d <- unclass(set$deflator)[times + 1, ]
  z <- (rowMeans(d) - trapezoid$mean)[-1] / (apply(d, 1, sd)[-1] / sqrt(20000))
  expect_true(all(abs(z) < 4))
})

test_that("sim_ou(deflator = ) is refused unless TRUE or FALSE; streams take one x0", {
  expect_error(sim_ou(2, 1, 1, 0.02, c(0.006, 0.3, 0.01), deflator = NA),
               "`deflator`", class = "quorrin_bad_argument")
  expect_error(sim_ou(2, 1, 1, c(0.02, 0.03), c(0.006, 0.3, 0.01), deflator = TRUE,
                      rng = streams(1)), "one start value", class = "quorrin_bad_argument")
  # Under R's generators a start value per scenario is walked as it is.
  set.seed(1)
  set <- sim_ou(2, 1, 1, c(0.02, 0.03), c(0.006, 0.3, 0.01), deflator = TRUE)
  expect_identical(unclass(set$r)[1, ], c(0.02, 0.03))
})
