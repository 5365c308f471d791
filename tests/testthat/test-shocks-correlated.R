# The correlated shocks are drawn as independent matrices one after the
# other and combined factor by factor; the plain-R sum is the oracle.

correlated_oracle <- function(n, steps, factor) {
  independent <- lapply(seq_len(nrow(factor)), function(f) matrix(rnorm(n * steps) + 0, steps, n))
  lapply(seq_len(nrow(factor)), function(f) {
    combined <- factor[f, 1] * independent[[1]]
    for (l in seq_len(f)[-1]) combined <- combined + factor[f, l] * independent[[l]]
    combined
  })
}

test_that("correlated shocks are the factor's sums of independent draws, bit for bit", {
  three <- matrix(c(1, -0.3, 0.2, -0.3, 1, 0.5, 0.2, 0.5, 1), 3)
  for (cor in list(matrix(1), matrix(c(1, 0.7, 0.7, 1), 2), three)) {
    factor <- t(chol(cor))
    for (shape in list(c(1, 1), c(17, 12), c(3, 0), c(0, 4))) {
      expected <- seeded(11, correlated_oracle(shape[1], shape[2], factor))
      actual <- seeded(11, native("rnormcorrelated", as.integer(shape[1]),
                                  as.integer(shape[2]), factor))
      expect_identical(actual, expected)
    }
  }
  # correlated_shocks() calls it with the checked factor.
  set.seed(12)
  via_api <- correlated_shocks(9, 2, 0.25, three)
  set.seed(12)
  expect_identical(unname(via_api), correlated_oracle(9, 8, t(chol(three))))
})

test_that("a factor that is not square is refused before anything is drawn", {
  set.seed(1)
  before <- stored_seed()
  expect_native_error(native("rnormcorrelated", 2L, 3L, matrix(1, 2, 3)), "Rcpp::not_compatible",
                      "The factor must be a square matrix: [rows=2; columns=3].")
  expect_identical(stored_seed(), before)
})
