# Fits of series simulated by the exact schemes recover the true parameters:
# the 95% intervals cover them at about the nominal rate over repeated
# seeds, and the bias is small against the standard errors. The full
# 40-seed table of every model comes from tools/fit-coverage.R; here the
# series are shorter where fits are slow.
#
# The bias is checked against 0.8 standard errors: the mean of S fits is
# itself uncertain by 1/sqrt(S) standard errors (0.16 to 0.18 here), and the
# speed of mean reversion has the known finite-sample bias of order 1/T of
# its maximum likelihood estimate (about 0.3 standard errors for 200 years
# of monthly data, 0.5 for 60 years), which shrinks against the standard
# error like 1/sqrt(T). A bias of a full standard error is still caught.

expect_recovery <- function(table, min_coverage = 0.85, max_bias = 0.8) {
  for (i in seq_len(nrow(table))) {
    expect_gte(table$coverage[i], min_coverage, label = table$parameter[i])
    expect_lt(abs(table$bias_over_se[i]), max_bias, label = table$parameter[i])
  }
}

test_that("Ornstein-Uhlenbeck and GBM intervals cover at about 95% over 40 seeds", {
  expect_recovery(fit_coverage(fit_cases$ou, 1:40))
  expect_recovery(fit_coverage(fit_cases$gbm, 1:40))
})

test_that("CIR intervals cover at about 95% over 30 seeds", {
  expect_recovery(fit_coverage(fit_cases$cir, 1:30, horizon = 60))
})

test_that("log-normal jump fits cover at about 95% over 30 seeds", {
  expect_recovery(fit_coverage(fit_cases$lognormal, 1:30, horizon = 5))
})

test_that("a double-exponential jump fit lands within three standard errors", {
  case <- fit_cases$double_exp
  set.seed(11)
  fit <- case$fit(case$truth, 4)
  z <- (coef(fit) - case$truth) / sqrt(diag(vcov(fit)))
  expect_true(all(abs(z) < 3), info = paste(format(z, digits = 3), collapse = " "))
})
