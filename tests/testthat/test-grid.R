grid_rows <- function(horizon, delta, n = 0L) {
  nrow(native("rOUQVRcpp", n, horizon, delta, 0, c(0, 0, 0), matrix(0, 300, n)))
}

test_that("the number of time points is horizon / delta + 1 truncated toward zero", {
  cases <- list(
    list(1L, 0.1, 11L), list(10L, 1 / 12, 121L),
    # 1 / (1/93) evaluates to 92.99999999999999: a time point is lost.
    list(1L, 1 / 93, 93L), list(3L, 1 / 75, 225L),
    list(5L, 2, 3L), list(1L, 2, 1L), list(0L, 0.5, 1L),
    # A negative horizon with a negative delta is a grid like any other.
    list(-2L, -1, 3L)
  )
  for (case in cases) {
    expect_identical(grid_rows(case[[1]], case[[2]]), case[[3]], info = deparse(case))
  }
})

test_that("grids without a usable number of time points are refused, whatever n is", {
  refusal <- function(horizon, delta, points) {
    sprintf(paste("Invalid time grid: horizon = %s and delta = %s give horizon / delta + 1 = %s,",
                  "which is not a number of time points from 1 to 2147483647."),
            horizon, delta, points)
  }
  cases <- list(
    list(1L, 0, refusal(1, 0, "Inf")),
    list(0L, 0, refusal(0, 0, "NaN")),
    list(1L, NaN, refusal(1, "NaN", "NaN")),
    list(-1L, 2, refusal(-1, 2, "0.5")),
    list(1L, -1, refusal(1, -1, "0")),
    list(-5L, 1, refusal(-5, 1, "-4")),
    list(.Machine$integer.max, 0.5, refusal(2147483647, 0.5, "4294967295"))
  )
  for (case in cases) {
    for (n in c(0L, 3L)) {
      expect_native_error(native("rOUQVRcpp", n, case[[1]], case[[2]], 0, c(0, 0, 0),
                                 matrix(0, 5, 3)),
                          "quorrin::grid_error", case[[3]])
    }
  }
})

test_that("every path routine refuses a grid without time points before allocating", {
  bad <- list(n = 2L, horizon = -1L, delta = 2)
  m <- matrix(0, 2, 2)
  calls <- list(
    function() native("rOUQVRcppexact", bad$n, bad$horizon, bad$delta, 0, c(1, 1, 1), m),
    function() native("rCIRQVRcpp", bad$n, bad$horizon, bad$delta, 0, c(1, 1, 1), m),
    function() native("rCIRQVRcppexact", bad$n, bad$horizon, bad$delta, 0, c(1, 1, 1), m),
    function() native("rGBMQVRcpp", bad$n, bad$horizon, bad$delta, 1, m, m, m),
    function() native("rGBMjumpsnormQVRcpp", bad$n, bad$horizon, bad$delta, 1, m, m, 1, 0, 0.1, m),
    function() native("rGBMjumpskouQVRcpp", bad$n, bad$horizon, bad$delta, 1, m, m, 1, 2, 2, 0.5, m)
  )
  for (call in calls) {
    condition <- error_of(call())
    expect_s3_class(condition, "quorrin::grid_error")
  }
})

test_that("a negative number of scenarios is refused before allocating", {
  expect_native_error(native("rOUQVRcpp", -1L, 1L, 0.5, 0, c(0, 0, 0), matrix(0, 2, 2)),
    "quorrin::size_error",
    "Cannot create a matrix of 3 rows and -1 columns: the number of columns must not be negative.")
  expect_native_error(native("TAGcorecpp", 1, 1, 1, 1L, -2L), "quorrin::size_error",
    "Cannot create a vector of -2 elements: the length must not be negative.")
})

test_that("the grid of a double horizon is the grid of the same integer horizon", {
  # Whole double horizons with a dividing step take a shortcut of their own;
  # integer ones the full checks.
  grid_of <- getFromNamespace("grid_of", "Quorrin")
  for (case in list(c(1, 1/12), c(10, 1/12), c(30, 1/252), c(0, 0.5), c(5, 2.5), c(1, 1/93),
                    c(7, 1), c(2147483646, 1))) {
    expect_identical(grid_of(case[1], case[2], NULL), grid_of(as.integer(case[1]), case[2], NULL),
                     label = paste(case, collapse = ", "))
  }
  expect_error(grid_of(2147483647, 0.5, NULL), class = "quorrin_bad_argument")
  expect_error(grid_of(5, 2, NULL), class = "quorrin_bad_argument")
})
