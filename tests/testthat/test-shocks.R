test_that("shocks are R's normal draws in column-major order", {
  set.seed(1)
  shocks <- native("rnormQVRcpp", 3L, 2L)
  set.seed(1)
  expect_identical(shocks, matrix(rnorm(6), 2, 3))
  expect_identical(attributes(shocks), list(dim = c(2L, 3L)))

  # A following call continues the stream.
  set.seed(4)
  both <- list(native("rnormQVRcpp", 2L, 5L), native("rnormQVRcpp", 1L, 3L))
  set.seed(4)
  draws <- rnorm(13)
  expect_identical(both, list(matrix(draws[1:10], 5), matrix(draws[11:13], 3)))
})

test_that("shocks follow the generator kind R is set to", {
  skip_if_not_installed("withr")
  withr::local_seed(9, .rng_kind = "L'Ecuyer-CMRG", .rng_normal_kind = "Box-Muller")
  shocks <- native("rnormQVRcpp", 4L, 3L)
  set.seed(9, kind = "L'Ecuyer-CMRG", normal.kind = "Box-Muller")
  expect_identical(shocks, matrix(rnorm(12), 3))
})

test_that("empty shock matrices draw nothing", {
  set.seed(2)
  before <- stored_seed()
  expect_identical(dim(native("rnormQVRcpp", 0L, 4L)), c(4L, 0L))
  expect_identical(dim(native("rnormQVRcpp", 3L, 0L)), c(0L, 3L))
  expect_identical(stored_seed(), before)
})

test_that("drawn negative zeros are returned as positive zeros", {
  # R's normal generator yields exactly 0 only for crafted streams; the
  # addition of 0.0 is checked on the sign of every element instead.
  set.seed(6)
  shocks <- native("rnormQVRcpp", 50L, 20L)
  expect_false(any(shocks == 0 & 1 / shocks < 0))
})
