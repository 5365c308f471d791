# The closed forms of the trapezoid deflator's mean, L_k = log E[exp(-S_k)].

cir_trapezoid_log_mean <- Quorrin:::cir_trapezoid_log_mean
ou_euler_trapezoid_log_mean <- Quorrin:::ou_euler_trapezoid_log_mean

# The mean of the simulated trapezoid deflators at the time points `k`
# (0-based rows), within 4 standard errors of exp(L_k).
expect_deflator_mean <- function(rates, log_mean, k) {
  deflators <- unclass(discount_factors(rates, "trapezoid"))[k + 1, , drop = FALSE]
  se <- apply(deflators, 1, stats::sd) / sqrt(ncol(deflators))
  z <- (rowMeans(deflators) - exp(log_mean[k + 1])) / se
  expect_true(all(abs(z) < 4), info = paste("z =", paste(signif(z, 3), collapse = ", ")))
}

test_that("the closed forms match Monte Carlo of the package's own schemes", {
  cases <- list(
    list(model = "cir", x0 = 0.02, theta = c(0.015, 0.5, 0.08), delta = 1, steps = 10),
    # d = 4 theta1 / theta3^2 = 0.71 < 1: the Feller condition fails.
    list(model = "cir", x0 = 0.01, theta = c(0.004, 0.3, 0.15), delta = 0.25, steps = 20),
    list(model = "ou", x0 = 0.03, theta = c(0.8 * 0.02, 0.8, 0.02), delta = 1, steps = 10),
    # 1 - theta2 delta = -0.5
    list(model = "ou", x0 = -0.01, theta = c(3 * 0.02, 3, 0.05), delta = 0.5, steps = 8))
  set.seed(20240611)
  for (case in cases) {
    horizon <- case$steps * case$delta
    if (case$model == "cir") {
      rates <- sim_cir(40000, horizon, case$delta, case$x0, case$theta, method = "exact")
      log_mean <- cir_trapezoid_log_mean(case$x0, case$theta, case$delta, case$steps)
    } else {
      rates <- sim_ou(40000, horizon, case$delta, case$x0, case$theta, method = "euler")
      log_mean <- ou_euler_trapezoid_log_mean(case$x0, case$theta, case$delta, case$steps)
    }
    expect_deflator_mean(rates, log_mean, c(1, case$steps %/% 2, case$steps))
  }
})

test_that("as the step shrinks the means tend to the model's bond prices at their order", {
  # CIR's exact law leaves only the trapezoid's error, of order delta^2;
  # OU's Euler recursion adds its own, of order delta, except at speed 0,
  # where it is exact.
  cases <- list(
    list(model = "cir", theta = c(0.015, 0.5, 0.08), order = 2),
    list(model = "cir", theta = c(0.004, 0, 0.15), order = 2),
    list(model = "cir", theta = c(0.01, -0.2, 0.1), order = 2),
    list(model = "ou", theta = c(0.02, 0.5, 0.02), order = 1),
    list(model = "ou", theta = c(0.01, 0, 0.02), order = 2),
    list(model = "ou", theta = c(0.01, -0.2, 0.02), order = 1))
  x0 <- 0.03
  horizon <- 5
  for (case in cases) {
    if (case$model == "cir") {
      record <- cir_model(case$theta, x0, method = "qe")
      log_mean <- cir_trapezoid_log_mean
    } else {
      record <- ou_model(case$theta, x0, method = "euler")
      log_mean <- ou_euler_trapezoid_log_mean
    }
    exact <- Quorrin:::model_log_discount(record, horizon)
    per_year <- c(100, 200)
    error <- vapply(per_year, function(p) {
      log_mean(x0, case$theta, 1 / p, horizon * p)[horizon * p + 1] - exact
    }, 0)
    expect_lt(abs(error[2]), 10 * (1 / per_year[2])^case$order * abs(exact))
    expect_equal(error[1] / error[2], 2^case$order, tolerance = 0.03, info = case$model)
  }
})

test_that("without volatility the means are the deterministic trapezoid sums", {
  trapezoid_log <- function(path, delta) -c(0, cumsum((path[-length(path)] + path[-1]) / 2)) * delta
  delta <- 0.5
  steps <- 12
  for (theta in list(c(0.02, 0.4, 0), c(0.02, 0, 0), c(0.01, -0.3, 0), c(0, 0.4, 0))) {
    # The ODE's solution at the grid points, and the Euler recursion.
    cir_path <- ou_path <- numeric(steps + 1)
    cir_path[1] <- ou_path[1] <- 0.03
    for (j in seq_len(steps)) {
      t <- j * delta
      cir_path[j + 1] <- if (theta[2] == 0) 0.03 + theta[1] * t else
        0.03 * exp(-theta[2] * t) + theta[1] / theta[2] * (1 - exp(-theta[2] * t))
      ou_path[j + 1] <- ou_path[j] + (theta[1] - theta[2] * ou_path[j]) * delta
    }
    expect_equal(cir_trapezoid_log_mean(0.03, theta, delta, steps),
                 trapezoid_log(cir_path, delta), tolerance = 1e-14)
    expect_equal(ou_euler_trapezoid_log_mean(0.03, theta, delta, steps),
                 trapezoid_log(ou_path, delta), tolerance = 1e-14)
  }
})

test_that("the OU Euler form is the Gaussian law of the coefficient matrix of S_k", {
  # S_k = mean + coefficients[k, ] . e, built shock by shock.
  brute_force <- function(x0, theta, delta, steps) {
    a <- 1 - theta[2] * delta
    s <- theta[3] * sqrt(delta)
    mean <- x0
    shocks <- numeric(steps)
    sum_mean <- numeric(steps + 1)
    coefficients <- matrix(0, steps + 1, steps)
    for (j in seq_len(steps)) {
      next_mean <- a * mean + theta[1] * delta
      next_shocks <- a * shocks + s * (seq_len(steps) == j)
      sum_mean[j + 1] <- sum_mean[j] + (mean + next_mean) / 2 * delta
      coefficients[j + 1, ] <- coefficients[j, ] + (shocks + next_shocks) / 2 * delta
      mean <- next_mean
      shocks <- next_shocks
    }
    -sum_mean + rowSums(coefficients^2) / 2
  }
  delta <- 0.5
  # 1 - theta[2] delta = 0.8, 0, -0.5, -1.5 and 1.1; the variance alone when
  # theta[1] and x0 are 0.
  for (theta in list(c(0.016, 0.4, 0.3), c(0, 2, 0.3), c(0.06, 3, 0.05), c(0.1, 5, 0.02),
                     c(0, -0.2, 0.3))) {
    for (x0 in c(0, 0.4)) {
      expect_equal(ou_euler_trapezoid_log_mean(x0, theta, delta, 30),
                   brute_force(x0, theta, delta, 30), tolerance = 1e-14)
    }
  }
})

test_that("several start values give one column each, and no step gives 0", {
  theta <- c(0.015, 0.5, 0.08)
  for (log_mean in list(cir_trapezoid_log_mean, ou_euler_trapezoid_log_mean)) {
    several <- log_mean(c(0, 0.02, 0.05), theta, 0.25, 8)
    expect_identical(dim(several), c(9L, 3L))
    expect_equal(several[, 2], log_mean(0.02, theta, 0.25, 8), tolerance = 1e-15)
    expect_identical(log_mean(0.02, theta, 0.25, 0), 0)
    expect_identical(log_mean(0.02, theta, 0.25, 1)[1], 0)
  }
})
