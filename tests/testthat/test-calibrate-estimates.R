# Standard errors and intervals of a calibration: over repeated noisy
# quotes, the true parameters fall inside the 95% intervals as often as
# they should, and the standardised errors have their law.
# (Quorrin::model_price(): helper-market.R has a model_price() of its own.)

estimates_curve <- zero_curve(c(1, 2, 5, 10, 20, 30),
                              yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))
grid_template <- swaption_quotes(rep(1:5, 5), rep(c(1, 2, 3, 5, 10), each = 5), vol = 0.01,
                                 curve = estimates_curve)
grid_of <- function(vol) {
  swaption_quotes(grid_template$expiry, grid_template$tenor, vol = vol, curve = estimates_curve)
}

test_that("95% intervals of Hull-White fits to 1 bp noisy grids cover the truth 95% of the time", {
  truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = estimates_curve)
  true_values <- c(kappa = 0.08, sigma = 0.009)
  vols <- swaption_quotes(grid_template$expiry, grid_template$tenor, curve = estimates_curve,
                          price = Quorrin::model_price(truth, grid_template))$vol
  set.seed(20261224)
  # 80 grids: enough for the distances to see a covariance twice too large
  # (their mean then falls about 4 standard errors below F's)
  grids <- 80
  outcomes <- vapply(seq_len(grids), function(g) {
    # 1 bp of noise is well within what a desk calls a fit: no misfit warning
    expect_no_warning(fit <- calibrate(truth, grid_of(vols + 1e-4 * rnorm(length(vols)))))
    bounds <- confint(fit)
    error <- coef(fit) - true_values
    c(inside = sum(bounds[, 1] <= true_values & true_values <= bounds[, 2]),
      # half the squared Mahalanobis distance: F(2, 23) in the linearised model
      distance = drop(error %*% solve(vcov(fit), error)) / 2)
  }, c(inside = 0, distance = 0))
  # coverage, two intervals per grid: a binomial test at a strict level
  covered <- sum(outcomes["inside", ])
  expect_gt(stats::binom.test(covered, 2 * grids, 0.95)$p.value, 1e-3)
  # the mean of the distances against that of F(2, 23) (mean 23 / 21,
  # variance 2 23^2 23 / (2 21^2 19)), which also sees a covariance too large
  n <- length(vols) - 2
  mean_f <- n / (n - 2)
  sd_f <- sqrt(2 * n^2 * n / (2 * (n - 2)^2 * (n - 4)) / grids)
  expect_lt(abs(mean(outcomes["distance", ]) - mean_f) / sd_f, 3.3)
})

test_that("the estimates, fitted values and residuals agree with the fit", {
  truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = estimates_curve)
  set.seed(3)
  market <- swaption_quotes(grid_template$expiry, grid_template$tenor, curve = estimates_curve,
                            price = Quorrin::model_price(truth, grid_template))
  quotes <- grid_of(market$vol * exp(0.02 * rnorm(25)))
  for (objective in c("vol", "price", "relative_price")) {
    fit <- calibrate(truth, quotes, objective = objective, fixed = c(kappa = 0.08))
    expect_identical(names(coef(fit)), "sigma")
    expect_identical(dimnames(vcov(fit)), list("sigma", "sigma"))
    expect_identical(fitted(fit, type = "price"), Quorrin::model_price(fit$model, quotes))
    # the objective is the weighted sum of squared residuals in its units
    expect_equal(sum(fit$weights * residuals(fit)^2), fit$objective, tolerance = 1e-12)
    expect_equal(residuals(fit, type = "price"), quotes$price - fitted(fit, type = "price"))
    expect_equal(residuals(fit, type = "relative_price"),
                 1 - fitted(fit, type = "price") / quotes$price)
    expect_equal(residuals(fit, type = "vol"), quotes$vol - fitted(fit, type = "vol"),
                 tolerance = 1e-10)
    bounds <- confint(fit, level = 0.9)
    expect_equal(unname(bounds), coef(fit)[[1]] + sqrt(vcov(fit)[[1]]) * c(-1, 1) *
                   stats::qnorm(0.95), tolerance = 1e-14, ignore_attr = TRUE)
    expect_identical(colnames(bounds), c("5 %", "95 %"))
  }
  # as many quotes as free parameters leave no residual variance
  fit <- calibrate(truth, swaption_quotes(1:2, 5, vol = 0.008, curve = estimates_curve))
  expect_warning(covariance <- vcov(fit), class = "quorrin_no_standard_errors")
  expect_true(all(is.na(covariance)))
  for (r in list(quote(confint(fit, level = 1)), quote(confint(fit, "speed")),
                 quote(fitted(fit, type = "relative_price")), quote(residuals(fit, type = 1)))) {
    expect_error(suppressWarnings(eval(r)), class = "quorrin_bad_argument", info = deparse(r))
  }
})
