test_that("the minimiser's closing codes are said in words, the code kept", {
  cases <- list(
    c("relative convergence (4)", "^the minimiser converged \\(nlminb: relative convergence \\(4\\)\\)$"),
    c("singular convergence (7)", "^the minimiser stopped where the quotes leave a direction"),
    c("false convergence (8)", "^the minimiser stopped short of proving a minimum"),
    c("iteration limit reached without convergence (10)", "limit of evaluations or iterations"),
    c("something new", "^the minimiser said: something new$"))
  for (case in cases) expect_match(Quorrin:::minimiser_outcome(case[1]), case[2])
})
