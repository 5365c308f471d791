# Grids over horizons that are not whole numbers: exact multiples of the
# step work under both generators; others are refused.

test_that("a fractional horizon that is a multiple of delta gives the exact grid", {
  cases <- list(list(0.5, 1/12, 7), list(2.5, 1/252, 631), list(1.5, 0.1, 16), list(0.25, 0.25, 2))
  for (case in cases) {
    grid <- time_grid(case[[1]], case[[2]])
    expect_length(grid, case[[3]])
    expect_equal(grid[length(grid)], case[[1]], tolerance = 1e-12)
  }
})

test_that("a grid that would end before the horizon is refused", {
  for (case in list(c(1.5, 0.4), c(0.5, 0.3), c(2.5, 1 / 250 * 1.0001))) {
    expect_error(time_grid(case[1], case[2]), class = "quorrin_bad_argument")
    expect_error(sim_ou(2, case[1], case[2], 0, c(0, 1, 1), rng = streams(1)),
                 class = "quorrin_bad_argument")
  }
  expect_error(time_grid(0.5, 1e-12), class = "quorrin_bad_argument")
})

test_that("under R's generators a fractional grid gives the rows of a longer whole grid", {
  theta <- c(0.02, 0.5, 0.1)
  kou <- jumps_double_exp(2, 25, 15, 0.3)
  # 0.5 years monthly: 6 steps, the first rows of the 1-year call fed the same shocks.
  set.seed(8)
  eps <- shocks(5, 0.5, 1/12)
  expect_identical(dim(eps), c(6L, 5L))
  padded <- rbind(eps, matrix(0, 6, 5))
  for (method in c("exact", "euler")) {
    x <- sim_ou(5, 0.5, 1/12, 0.03, theta, method = method, eps = eps)
    expect_identical(tsp(x), c(0, 0.5, 12))
    expect_identical(unclass(x)[, ], unclass(sim_ou(5, 1, 1/12, 0.03, theta, method = method,
                                                    eps = padded))[1:7, ])
  }
  expect_identical(unclass(sim_gbm(5, 0.5, 1/12, 100, 0.05, 0.2, eps = eps))[, ],
                   unclass(sim_gbm(5, 1, 1/12, 100, 0.05, 0.2, eps = padded))[1:7, ])
  # Routines that draw their own variates draw them step by step: the
  # first steps' draws, and so the rows, are those of the whole grid.
  for (simulate in list(
    function(h) sim_cir(5, h, 1/12, 0.02, theta, eps = matrix(0.1, 12 * h, 5)),
    function(h) sim_cir(5, h, 1/12, 0.02, c(0.002, 0.5, 0.1)),
    function(h) sim_gbm(5, h, 1/12, 100, 0.05, 0.2, jumps = kou, eps = matrix(0.1, 12 * h, 5))
  )) {
    set.seed(9)
    short <- simulate(0.5)
    set.seed(9)
    long <- simulate(1)
    expect_identical(unclass(short)[, ], unclass(long)[1:7, ])
  }
})

test_that("fractional grids under streams end at the horizon and keep the identities", {
  x <- sim_gbm(4, 2.5, 1/252, 100, 0.05, 0.2, rng = streams(2))
  expect_identical(dim(x), c(631L, 4L))
  expect_equal(tsp(x)[2], 2.5)
  y <- sim_cir(6, 0.5, 1/12, 0.02, c(0.03, 0.5, 0.1), rng = streams(2), scenarios = 6)
  expect_identical(unclass(y)[, 1],
                   unclass(sim_cir(6, 0.5, 1/12, 0.02, c(0.03, 0.5, 0.1), rng = streams(2)))[, 6])
})
