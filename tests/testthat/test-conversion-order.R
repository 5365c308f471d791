test_that("vectors and matrices are converted after the scalars, from the last to the first", {
  not_a_matrix <- c("Rcpp::not_a_matrix", "Not a matrix.")
  character_to <- function(target) {
    c("Rcpp::not_compatible",
      sprintf("Not compatible with requested type: [type=character; target=%s].", target))
  }
  m <- matrix(0, 2, 2)
  cases <- list(
    # eps is converted before theta ...
    list(quote(native("rOUQVRcpp", 1L, 1L, 1, 0, "theta", 1:4)), not_a_matrix),
    # ... but every scalar comes first.
    list(quote(native("rOUQVRcpp", 1L, 1L, "delta", 0, "theta", 1:4)), character_to("double")),
    list(quote(native("TAGcorecpp", "x", 1, 1, integer(), 1L)),
         c("Rcpp::not_compatible", "Expecting a single value: [extent=0].")),
    list(quote(native("TAGcorecpp", 1, "lower", "upper", 1L, 1L)), character_to("double")),
    list(quote(native("rGBMQVRcpp", 1L, 1L, 1, 1, 1:2, "sigma", m)), character_to("double")),
    list(quote(native("rGBMQVRcpp", 1L, 1L, 1, 1, 1:2, m, m)), not_a_matrix),
    list(quote(native("rGBMjumpsnormQVRcpp", 1L, 1L, 1, 1, m, m, 1, 0, "sj", "eps")),
         character_to("double")),
    list(quote(native("rGBMjumpskouQVRcpp", 1L, 1L, 1, 1, "mu", m, 1, 2, 2, 0.5, 1:2)),
         not_a_matrix)
  )
  for (case in cases) {
    expect_native_error(eval(case[[1]]), case[[2]][1], case[[2]][2])
  }
})

test_that("integer and logical matrices are accepted, character matrices are not", {
  theta <- c(0, 0, 1)
  integer_eps <- matrix(1:4, 2)
  expect_identical(native("rOUQVRcpp", 2L, 2L, 1, 0, theta, integer_eps),
                   native("rOUQVRcpp", 2L, 2L, 1, 0, theta, integer_eps + 0))
  expect_identical(native("rOUQVRcpp", 2L, 2L, 1, 0, theta, matrix(TRUE, 2, 2)),
                   native("rOUQVRcpp", 2L, 2L, 1, 0, theta, matrix(1, 2, 2)))
  expect_native_error(native("rOUQVRcpp", 2L, 2L, 1, 0, theta, matrix("a", 2, 2)),
                      "Rcpp::not_compatible",
                      "Not compatible with requested type: [type=character; target=double].")
})

test_that("a call that draws nothing still rewrites the stored seed, creating one if absent", {
  skip_if_not_installed("withr")
  withr::local_seed(1)
  rm(".Random.seed", envir = globalenv())
  native("TAGcorecpp", c(1, 2), 0, 3, 2L, 1L)
  expect_type(stored_seed(), "integer")
})
