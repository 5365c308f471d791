# The overflow rule's test of a result: every value finite, as
# all(is.finite(x)) says, whatever the value, its place or the type.

test_that("all_finite() is all(is.finite()) for every kind of value and place", {
  long <- seq(-1, 1, length.out = 200003)
  cases <- list(numeric(0), 0, -0, 5e-324, -.Machine$double.xmax, .Machine$double.xmax,
                Inf, -Inf, NaN, NA_real_, c(1, 2, NA), matrix(c(1, 2, 3, -Inf), 2),
                replace(long, 200003, Inf), replace(long, 65537, NaN), replace(long, 3, -Inf),
                long, 1:3, c(1L, NA), c(TRUE, NA), 1e308 * c(10, 1))
  for (x in cases) {
    expect_identical(Quorrin:::all_finite(x), all(is.finite(x)), label = deparse1(head(x, 3)))
  }
})

test_that("a set whose values left double precision still warns", {
  expect_warning(sim_gbm(3, 10, 1, 100, 80, 0.2, rng = streams(1)), class = "quorrin_overflow")
  expect_silent(sim_gbm(3, 10, 1, 100, 0.05, 0.2, rng = streams(1)))
})
