# testthat is suggested, not required: a check without it runs no tests.
if (requireNamespace("testthat", quietly = TRUE)) {
  library(testthat)
  library(Quorrin)

  test_check("Quorrin")
}
