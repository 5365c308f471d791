# Input matrices too small for the grid and the scenario count. Columns are
# checked first, in the order eps, sigma, mu, before anything is computed
# or drawn; then rows, which fail at the step equal to the smallest row
# count: up front for the plain and the double-exponential routine, after
# that step's draws for the normal-jump routine.
m <- function(rows, cols) matrix(0.1, rows, cols)

shape_cases <- list(
  # n = 3, 4 steps; eps, sigma, mu as (rows, columns); the expected message.
  list(eps = c(4, 2), sigma = c(4, 3), mu = c(4, 3), message = column_error(2)),
  list(eps = c(4, 3), sigma = c(4, 1), mu = c(4, 3), message = column_error(1)),
  list(eps = c(4, 3), sigma = c(4, 3), mu = c(4, 0), message = column_error(0)),
  # the first short matrix is reported, not the shortest
  list(eps = c(4, 5), sigma = c(4, 2), mu = c(4, 1), message = column_error(2)),
  list(eps = c(4, 2), sigma = c(4, 1), mu = c(4, 3), message = column_error(2)),
  # columns before rows, even when the rows fail at step 0
  list(eps = c(0, 3), sigma = c(4, 3), mu = c(2, 2), message = column_error(2)),
  list(eps = c(3, 3), sigma = c(1, 3), mu = c(2, 3), message = row_error(1)),
  list(eps = c(9, 3), sigma = c(9, 3), mu = c(2, 3), message = row_error(2)),
  list(eps = c(0, 3), sigma = c(4, 3), mu = c(4, 3), message = row_error(0)),
  # the last step is the one that fails
  list(eps = c(3, 3), sigma = c(3, 3), mu = c(3, 3), message = row_error(3))
)

test_that("short inputs are refused with the first failing check's message", {
  for (routine in names(asset_routines)) {
    for (case in shape_cases) {
      expect_native_error(
        asset_routines[[routine]](3L, 4L, 1, 100, m(case$mu[1], case$mu[2]),
                                  m(case$sigma[1], case$sigma[2]),
                                  m(case$eps[1], case$eps[2])),
        bounds_class, case$message)
    }
  }
})

test_that("only the normal-jump routine draws before a missing row is found", {
  n <- 3L
  enough <- m(4, n)
  short <- m(2, n)
  # The missing row is found at step 2, after that step's draws.
  norm <- seeded(21, native("rGBMjumpsnormQVRcpp", n, 4L, 1, 100, enough, enough, 2, 0.1,
                            0.3, short))
  expect_identical(conditionMessage(norm$value), row_error(2))
  drawn <- seeded(21, for (i in 1:3) {
    rpois(n, 2)
    rnorm(n)
  })
  expect_identical(norm$seed, drawn$seed)
  # On the last step: every step's draws have been made.
  last <- seeded(21, native("rGBMjumpsnormQVRcpp", n, 4L, 1, 100, m(3, n), enough, 2, 0.1,
                            0.3, enough))
  expect_identical(conditionMessage(last$value), row_error(3))
  all_steps <- seeded(21, for (i in 1:4) {
    rpois(n, 2)
    rnorm(n)
  })
  expect_identical(last$seed, all_steps$seed)

  untouched <- seeded(21, NULL)$seed
  kou <- seeded(21, native("rGBMjumpskouQVRcpp", n, 4L, 1, 100, enough, enough, 2, 8, 5,
                           0.4, short))
  expect_identical(conditionMessage(kou$value), row_error(2))
  expect_identical(kou$seed, untouched)
  for (routine in c("norm", "kou")) {
    columns <- seeded(21, asset_routines[[routine]](n, 4L, 1, 100, enough, m(4, 2), enough))
    expect_identical(conditionMessage(columns$value), column_error(2))
    expect_identical(columns$seed, untouched)
  }
})

test_that("without scenarios columns are never checked, rows only where stepped", {
  no_columns <- m(4, 0)
  few_rows <- m(1, 0)
  for (routine in names(asset_routines)) {
    expect_identical(asset_routines[[routine]](0L, 4L, 1, 5, no_columns, no_columns,
                                               no_columns),
                     matrix(0, 5, 0))
    # Rows are still viewed at every step, scenarios or not, except by the
    # double-exponential routine, which reads its inputs only element-wise.
    call <- function() asset_routines[[routine]](0L, 4L, 1, 5, no_columns, few_rows, m(9, 0))
    if (routine == "kou") {
      expect_identical(call(), matrix(0, 5, 0))
    } else {
      expect_native_error(call(), bounds_class, row_error(1))
    }
  }
  # Without scenarios the normal-jump routine has nothing to draw.
  failed <- seeded(3, native("rGBMjumpsnormQVRcpp", 0L, 4L, 1, 5, m(0, 0), m(0, 0), 2, 0.1,
                             0.3, m(0, 0)))
  expect_identical(conditionMessage(failed$value), row_error(0))
  expect_identical(failed$seed, seeded(3, NULL)$seed)
})

test_that("arguments are converted scalars first, then matrices from the last", {
  vec <- c(1, 2)
  ok <- m(2, 2)
  not_a_matrix <- "Not a matrix."
  type_error <- function(type, target) {
    sprintf("Not compatible with requested type: [type=%s; target=%s].", type, target)
  }
  cases <- list(
    list(quote(native("rGBMQVRcpp", 2L, 1L, 1, 100, "a", ok, vec)),
         "Rcpp::not_a_matrix", not_a_matrix),
    list(quote(native("rGBMQVRcpp", 2L, 1L, 1, 100, "a", list(1), ok)),
         "Rcpp::not_compatible", type_error("list", "double")),
    list(quote(native("rGBMQVRcpp", 2L, 1L, 1, "x", "a", ok, vec)),
         "Rcpp::not_compatible", type_error("character", "double")),
    list(quote(native("rGBMjumpsnormQVRcpp", 2L, 1L, 1, 100, ok, ok, 1, 0.1, "s", vec)),
         "Rcpp::not_compatible", type_error("character", "double")),
    list(quote(native("rGBMjumpsnormQVRcpp", 2L, 1L, 1, 100, ok, ok, c(1, 2), "m", 1, ok)),
         "Rcpp::not_compatible", "Expecting a single value: [extent=2]."),
    list(quote(native("rGBMjumpskouQVRcpp", 2L, 1L, 1, 100, ok, ok, 1, 8, 5, NULL, vec)),
         "Rcpp::not_compatible", "Expecting a single value: [extent=0]."),
    list(quote(native("rGBMjumpskouQVRcpp", 2L, 1L, 1, 100, vec, list(1), 1, 8, 5, 0.4, ok)),
         "Rcpp::not_compatible", type_error("list", "double"))
  )
  for (case in cases) expect_native_error(eval(case[[1]]), case[[2]], case[[3]])
})
