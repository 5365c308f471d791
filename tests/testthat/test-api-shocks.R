test_that("time_grid applies the truncating grid rule to horizons the step divides", {
  cases <- list(
    list(1, 0.1, 11), list(10, 1/12, 121), list(1, 1/93, 93), list(3, 1/75, 225),
    list(0, 0.5, 1)
  )
  for (case in cases) {
    grid <- time_grid(case[[1]], case[[2]])
    expect_length(grid, case[[3]])
    expect_identical(grid, (seq_len(case[[3]]) - 1) * case[[2]])
  }
  # A grid that would end before the horizon is refused, not cut short.
  expect_bad_argument(time_grid(5, 2), paste(
    "`horizon` = 5 is not a whole multiple of `delta` = 2: horizon / delta = 2.5, so the grid",
    "would end at 4, before the horizon. Choose a step that divides the horizon."))
  expect_error(sim_ou(2, 1, 2, 0.02, c(0.01, 0.5, 0.1)), class = "quorrin_bad_argument")
})

test_that("shocks are the generator's draws, one row per step", {
  set.seed(3)
  eps <- shocks(4, horizon = 1, delta = 1/93)
  set.seed(3)
  expect_identical(eps, native("rnormQVRcpp", 4L, 92L))
  set.seed(3)
  expect_identical(eps, matrix(rnorm(4 * 92), 92, 4))
  # A grid of one time point has no step.
  expect_identical(dim(shocks(2, 0, 1)), c(0L, 2L))
})

test_that("correlated shocks combine independent draws through the Cholesky factor", {
  rho <- matrix(c(1, 0.3, -0.2, 0.3, 1, 0.4, -0.2, 0.4, 1), 3,
                dimnames = list(c("r1", "r2", "r3"), c("rate", "equity", "credit")))
  set.seed(8)
  eps <- correlated_shocks(5, 2, 0.5, rho)
  set.seed(8)
  z <- lapply(1:3, function(k) shocks(5, 2, 0.5))
  lower <- t(chol(unname(rho)))
  expect_named(eps, c("rate", "equity", "credit"))
  # The first factor is the first independent draw itself.
  expect_identical(eps$rate, z[[1]])
  expect_identical(eps$equity, lower[2, 1] * z[[1]] + lower[2, 2] * z[[2]])
  expect_identical(eps$credit,
                   lower[3, 1] * z[[1]] + lower[3, 2] * z[[2]] + lower[3, 3] * z[[3]])
  # Row names name the factors when there are no column names.
  expect_named(correlated_shocks(1, 1, 1, `colnames<-`(rho, NULL)), c("r1", "r2", "r3"))
  expect_null(names(correlated_shocks(1, 1, 1, unname(rho))))
})

test_that("correlated shocks reach the target correlation", {
  rho <- matrix(c(1, -0.6, 0.25, -0.6, 1, 0.1, 0.25, 0.1, 1), 3)
  set.seed(21)
  eps <- correlated_shocks(20000, 10, 1, rho)
  values <- vapply(eps, as.vector, numeric(200000))
  # With 200,000 draws per factor the standard error of a correlation is
  # (1 - rho^2) / sqrt(200000), at most 0.0023; of a variance 0.0032.
  expect_lt(max(abs(cor(values) - rho)), 0.01)
  expect_lt(max(abs(apply(values, 2, var) - 1)), 0.015)
  expect_lt(max(abs(colMeans(values))), 0.01)
})
