# Short columns are walked with each block's lanes spread over several
# columns and the blocks staggered, so one group covers hundreds of adjacent
# scenarios. Groups, the blocks left over after them and the last odd
# scenarios must each land in their own columns, with eps read only where a
# path needs it (padding rows and columns of NaN would show up otherwise).
test_that("short paths over many scenarios match the step in every column", {
  cases <- expand.grid(
    name = c("rOUQVRcpp", "rOUQVRcppexact", "rCIRQVRcpp"),
    n = c(416L, 851L),
    stringsAsFactors = FALSE
  )
  theta <- list(
    rOUQVRcpp = c(0.3, 1.2, 0.4),
    rOUQVRcppexact = c(0.3, 1.2, 0.4),
    rCIRQVRcpp = c(0.05, 0.5, 0.3)
  )
  for (k in seq_len(nrow(cases))) {
    name <- cases$name[k]
    n <- cases$n[k]
    eps <- mr_pad(mr_shocks(10, n), rows = 3, cols = 5)
    expect_matches_oracle(name, n, 1L, 0.1, 0.04, theta[[name]], eps,
                          info = paste(name, n))
  }
  # Padding rows change the column stride of eps but not of the result.
  eps <- mr_pad(mr_shocks(4, 700), rows = 60)
  expect_matches_oracle("rOUQVRcpp", 700L, 2L, 0.5, 0.1, c(0, 0.7, 0.2), eps)
})
