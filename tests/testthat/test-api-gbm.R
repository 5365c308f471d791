# The grid below has 6 steps: horizon 3, delta 0.5.

test_that("sim_gbm widens drift and volatility to step-by-scenario matrices", {
  per_step <- c(0.01, 0.02, 0.03, 0.04, 0.05, 0.06)
  full <- matrix(seq(0.1, 0.3, length.out = 18), 6, 3)
  cases <- list(
    list(mu = 0.05, sigma = 0.2, mu_matrix = matrix(0.05, 6, 3), sigma_matrix = matrix(0.2, 6, 3)),
    list(mu = per_step, sigma = full, mu_matrix = cbind(per_step, per_step, per_step,
                                                        deparse.level = 0),
         sigma_matrix = full),
    list(mu = full, sigma = 2L, mu_matrix = full, sigma_matrix = matrix(2, 6, 3))
  )
  for (case in cases) {
    set.seed(12)
    paths <- sim_gbm(3, 3, 0.5, S0 = 100, mu = case$mu, sigma = case$sigma)
    set.seed(12)
    eps <- native("rnormQVRcpp", 3L, 6L)
    expect_paths(paths, native("rGBMQVRcpp", 3L, 3L, 0.5, 100, case$mu_matrix,
                               case$sigma_matrix, eps), 0.5)
  }
})

test_that("sim_gbm draws the jumps of its law after the shocks", {
  mu <- matrix(0.05, 6, 4)
  sigma <- matrix(0.2, 6, 4)
  laws <- list(
    list(jumps = jumps_lognormal(2, -0.1, 0.15), routine = "rGBMjumpsnormQVRcpp",
         parameters = list(2, -0.1, 0.15)),
    list(jumps = jumps_double_exp(2, 20, 10, 0.3), routine = "rGBMjumpskouQVRcpp",
         parameters = list(2, 20, 10, 0.3))
  )
  for (law in laws) {
    set.seed(13)
    paths <- sim_gbm(4, 3, 0.5, S0 = 50, mu = 0.05, sigma = 0.2, jumps = law$jumps)
    set.seed(13)
    eps <- native("rnormQVRcpp", 4L, 6L)
    direct <- do.call(native, c(list(law$routine, 4L, 3L, 0.5, 50, mu, sigma),
                                law$parameters, list(eps)))
    expect_paths(paths, direct, 0.5)

    given <- matrix(0.5, 6, 4)
    set.seed(13)
    paths <- sim_gbm(4, 3, 0.5, S0 = 50, mu = 0.05, sigma = 0.2, eps = given,
                     jumps = law$jumps)
    set.seed(13)
    direct <- do.call(native, c(list(law$routine, 4L, 3L, 0.5, 50, mu, sigma),
                                law$parameters, list(given)))
    expect_paths(paths, direct, 0.5)
  }
})

test_that("sim_gbm paths have one row per time point and the grid's tsp", {
  paths <- sim_gbm(2, 10, 1/12, S0 = 100, mu = 0.05, sigma = 0.2)
  expect_identical(dim(paths), c(121L, 2L))
  expect_equal(tsp(paths), c(0, 10, 12))
  first_year <- window(paths, end = 1)
  expect_identical(dim(first_year), c(13L, 2L))
  expect_identical(unname(first_year[1, ]), c(100, 100))
  start <- sim_gbm(1, 0, 1, S0 = 100, mu = numeric(), sigma = 0.2)
  expect_identical(unclass(start)[1, ], 100)
})

test_that("a start price per scenario gives each scenario's path of a single start price", {
  kou <- jumps_double_exp(2, 20, 10, 0.4)
  S0 <- c(50, 100, 150, 1e-3, 7)
  for (jumps in list(NULL, kou)) {
    for (chunk_size in list(NULL, 2)) {
      if (!is.null(chunk_size)) skip_without_blocks()
      set.seed(21)
      paths <- sim_gbm(5, 2, 1 / 12, S0, 0.05, 0.2, jumps = jumps, chunk_size = chunk_size)
      for (j in seq_along(S0)) {
        set.seed(21)
        single <- sim_gbm(5, 2, 1 / 12, S0[j], 0.05, 0.2, jumps = jumps, chunk_size = chunk_size)
        # The same draws, and column j starts from log(S0[j]) in both.
        expect_identical(unclass(paths)[, j], unclass(single)[, j])
      }
    }
  }
  expect_bad_argument(sim_gbm(3, 1, 0.5, c(1, 2), 0.05, 0.2),
                      paste("`S0` must be a positive finite number, or a vector of 3 of them",
                            "(one per scenario), not a double vector of length 2."))
})
