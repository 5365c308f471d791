# The quorrin_fit class: its stats methods, the forms of data the estimators
# take, scenarios from a fit, and the refusals.

test_that("coef, vcov, logLik, nobs, AIC, BIC and confint fit together", {
  fit <- fit_cir(short_rate)
  expect_s3_class(fit, "quorrin_fit")
  expect_named(coef(fit), c("kappa_mean", "kappa", "sigma"))
  expect_identical(fit$theta, unname(coef(fit)))
  expect_identical(dimnames(vcov(fit)), list(names(coef(fit)), names(coef(fit))))
  ll <- logLik(fit)
  expect_identical(attr(ll, "df"), 3L)
  expect_identical(nobs(fit), 240L)
  expect_equal(AIC(fit), -2 * as.numeric(ll) + 6)
  expect_equal(BIC(fit), -2 * as.numeric(ll) + 3 * log(240))
  se <- sqrt(diag(vcov(fit)))
  expect_equal(unname(confint(fit)), unname(cbind(coef(fit) - qnorm(0.975) * se,
                                                  coef(fit) + qnorm(0.975) * se)))
  jumps <- fit_jumps(EuStockMarkets[1:400, "FTSE"], delta = 1/260)
  expect_named(coef(jumps), c("mu", "sigma", "lambda", "mu_jump", "sigma_jump"))
  expect_identical(attr(logLik(jumps), "df"), 5L)
  expect_s3_class(jumps$jumps, "quorrin_jumps")
  expect_identical(jumps$jumps$lambda, coef(jumps)[["lambda"]])
})

test_that("print and summary show the simulators' theta and the mean-level form", {
  fit <- fit_ou(short_rate)
  expect_output(print(fit), "kappa \\* mean, kappa, sigma")
  expect_output(print(fit), "Mean-level form")
  out <- capture.output(print(summary(fit)))
  expect_true(any(grepl("^mean ", out)))
  expect_true(any(grepl("Std. Error", out)))
  expect_true(any(grepl("AIC", out)))
  expect_equal(summary(fit)$mean_level["mean", "Estimate"],
               coef(fit)[["kappa_mean"]] / coef(fit)[["kappa"]])
  kou <- fit_jumps(EuStockMarkets[1:300, "CAC"], delta = 1/260, law = "double_exp")
  out <- capture.output(print(summary(kou)))
  expect_true(any(grepl("Double-exponential jumps", out)))
  expect_true(any(grepl("summed over up to", out)))
  expect_output(print(kou), "not compensated")
})

test_that("a vector with delta, a ts, a matrix and paths give the same fits", {
  values <- as.vector(short_rate)
  expect_equal(coef(fit_ou(values, delta = 1/12)), coef(fit_ou(short_rate)))
  expect_equal(coef(fit_ou(short_rate, delta = 1)), coef(fit_ou(values, delta = 1)))
  set.seed(2)
  paths <- sim_ou(3, 10, 1/4, x0 = 0.01, theta = c(0.03, 1, 0.02))
  from_paths <- fit_ou(paths)
  expect_equal(coef(fit_ou(unclass(paths)[, 1:3], delta = 1/4)), coef(from_paths))
  expect_identical(from_paths$series, 3L)
  expect_identical(nobs(from_paths), 3L * 40L)
  # Pooled series share the slope: the pooled fit is none of the single ones.
  expect_false(isTRUE(all.equal(coef(fit_ou(paths[, 1])), coef(from_paths))))
  prices <- fit_gbm(EuStockMarkets)
  expect_identical(prices$series, 4L)
  expect_identical(prices$last, EuStockMarkets[nrow(EuStockMarkets), 1][[1]])
})

test_that("simulate() starts at the last observation on the data's step and follows the seed", {
  fit <- fit_cir(short_rate)
  set.seed(9)
  paths <- simulate(fit, n = 4, horizon = 2)
  set.seed(9)
  direct <- sim_cir(4, 2, 1/12, x0 = short_rate[length(short_rate)], theta = fit$theta)
  expect_identical(paths, direct)
  # A seed is used and the generator's state restored, as in stats.
  set.seed(1)
  before <- .Random.seed
  seeded <- simulate(fit, nsim = 3, seed = 5, horizon = 1, delta = 1/4, x0 = 0.05)
  expect_identical(.Random.seed, before)
  set.seed(5)
  expect_identical(unclass(seeded)[, ], unclass(sim_cir(3, 1, 1/4, x0 = 0.05, theta = fit$theta))[, ])
  expect_identical(attr(seeded, "seed"), 5)
  jumps <- fit_jumps(EuStockMarkets[1:400, "DAX"], delta = 1/260)
  set.seed(3)
  prices <- simulate(jumps, n = 2, horizon = 1, S0 = 100)
  set.seed(3)
  expect_identical(prices, sim_gbm(2, 1, 1/260, S0 = 100, mu = jumps$mu, sigma = jumps$sigma,
                                   jumps = jumps$jumps))
  expect_error(simulate(jumps, n = 2, horizon = 1, x0 = 1), class = "quorrin_bad_argument")
  expect_error(simulate(fit, n = 2, horizon = 1, S0 = 1), class = "quorrin_bad_argument")
  expect_error(simulate(fit, n = 2), "horizon", class = "quorrin_bad_argument")
})

test_that("estimation is silent on well-posed data and deterministic", {
  expect_identical(fit_cir(short_rate), fit_cir(short_rate))
  expect_silent(fit_cir(short_rate))
  expect_silent(fit_ou(short_rate))
  expect_silent(fit_gbm(EuStockMarkets[, "SMI"]))
  expect_silent(fit_jumps(EuStockMarkets[1:500, "SMI"], delta = 1/260))
})

test_that("bad data are refused with a classed error that says where", {
  with_na <- replace(as.vector(short_rate), 17, NA)
  two <- cbind(a = 1:10 / 100 + 0.01, b = c(0.02, 0.03, -0.01, 0.04, 0.05, 0.02, 0.03, 0.01,
                                           0.02, 0.03))
  cases <- list(
    list(quote(fit_ou(with_na, delta = 1)), "NA at position 17"),
    list(quote(fit_ou(ts(with_na, frequency = 12))), "NA at position 17 \\(time 2.33"),
    list(quote(fit_cir(two, delta = 1)), "positive rates: -0.01 at row 3 of column 2 \\(\"b\"\\)"),
    list(quote(fit_gbm(c(100, 101, 0, 102), delta = 1)), "positive prices: 0 at position 3"),
    list(quote(fit_gbm(c(100, Inf, 101, 102), delta = 1)), "finite prices: Inf at position 2"),
    list(quote(fit_ou(c(0.01, 0.02, 0.03), delta = 1)), "at least 4 observations per series, not 3"),
    list(quote(fit_jumps(cbind(1:5, 7), delta = 1)), "column 2 is constant"),
    list(quote(fit_ou(rep(0.02, 10), delta = 1)), "the series is constant"),
    list(quote(fit_gbm(100 * 1.01^(0:9), delta = 1)), "log returns are all equal"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], class = "quorrin_bad_data",
                 info = deparse(case[[1]]))
  }
})

test_that("bad arguments are refused before any fitting", {
  cases <- list(
    list(quote(fit_ou(as.vector(short_rate))), "`delta`, the step between observations"),
    list(quote(fit_ou(short_rate, delta = -1)), "`delta` must be a positive"),
    list(quote(fit_cir(letters, delta = 1)), "`x` must be a numeric vector, a time series"),
    list(quote(fit_gbm(data.frame(a = 1:5), delta = 1)), "`S` must be a numeric vector"),
    list(quote(fit_jumps(EuStockMarkets[, 1], law = "kou")), "`law` must be one of"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], class = "quorrin_bad_argument",
                 info = deparse(case[[1]]))
  }
})

test_that("print() and simulate() of a fit refuse digits and seeds R cannot take", {
  fit <- fit_ou(short_rate)
  bad <- list(quote(print(fit, digits = 0)), quote(print(summary(fit), digits = "4")),
              quote(print(summary(fit), digits = 1e6)),
              quote(simulate(fit, 2, seed = "a", horizon = 1)),
              quote(simulate(fit, 2, seed = c(1, 2), horizon = 1)))
  for (call in bad) {
    expect_silent(expect_error(capture.output(eval(call)), class = "quorrin_bad_argument",
                               info = deparse(call)))
  }
})

test_that("a series without mean reversion is a fit failure, not a silent answer", {
  set.seed(5)
  growing <- 0.02 * 1.01^(0:200) * exp(rnorm(201, 0, 0.01))
  expect_error(fit_ou(growing, delta = 1/12), "no mean reversion: the slope .* is 1.009",
               class = "quorrin_fit_failure")
  expect_error(fit_cir(growing, delta = 1/12), "no mean reversion",
               class = "quorrin_fit_failure")
})

test_that("a jump intensity that runs away stops at its bound with a classed warning", {
  # 157 FTSE closes on which the double-exponential likelihood keeps rising
  # as ever more jumps replace the diffusion (unbounded: lambda near 4000,
  # sigma 2e-5).
  ftse <- EuStockMarkets[1234:1390, "FTSE"]
  expect_warning(fit <- fit_jumps(ftse, delta = 1/260, law = "double_exp"),
                        "reached its bound of 5 jumps per step",
                        class = "quorrin_fit_not_converged")
  expect_equal(coef(fit)[["lambda"]] / 260, 5, tolerance = 1e-8)
  expect_true(all(is.na(vcov(fit))))
  expect_lte(fit$truncation$bound, 1e-14)
  expect_match(fit$method, "stopped at the bound of 5 jumps per step", fixed = TRUE)
})

test_that("an optimiser stopped by its iteration cap warns and gives no covariance", {
  set.seed(3)
  x <- rnorm(50, 1, 2)
  loglik <- function(par) sum(dnorm(x, par[1], exp(par[2]), log = TRUE))
  natural <- function(par) c(mean = par[1], sd = exp(par[2]))
  jacobian <- function(par) diag(c(1, exp(par[2])))
  expect_warning(
    result <- Quorrin:::maximise_loglik(loglik, c(-5, 3), natural, jacobian, quote(f()),
                                        iterations = 2, limit_warns = TRUE),
    "stopped at its limit of 2 iterations", class = "quorrin_fit_not_converged")
  expect_true(all(is.na(result$vcov)))
  expect_error(Quorrin:::maximise_loglik(loglik, c(-5, 3), natural, jacobian, quote(f()),
                                         iterations = 2),
               "did not converge", class = "quorrin_fit_failure")
})

test_that("short rates of extreme scale are fitted at a scale of their own and scaled back", {
  reference <- list(ou = fit_ou(short_rate), cir = fit_cir(short_rate))
  n <- length(short_rate) - 1
  for (k in c(-300, 300, -500, 500)) {
    # A power of two scales the OU arithmetic exactly.
    ou <- fit_ou(short_rate * 2^k)
    expect_identical(coef(ou), coef(reference$ou) * c(2^k, 1, 2^k))
    expect_identical(vcov(ou), vcov(reference$ou) * outer(c(2^k, 1, 2^k), c(2^k, 1, 2^k)))
    expect_equal(as.numeric(logLik(ou)), as.numeric(logLik(reference$ou)) - n * k * log(2))
    cir <- fit_cir(short_rate * 2^k)
    factors <- c(2^k, 1, 2^(k / 2))
    expect_equal(coef(cir) / factors, coef(reference$cir), tolerance = 1e-4)
    expect_equal(sqrt(diag(vcov(cir))) / factors, sqrt(diag(vcov(reference$cir))),
                 tolerance = 1e-3)
  }
  expect_equal(coef(fit_ou(short_rate * 1e150)) / c(1e150, 1, 1e150), coef(reference$ou),
               tolerance = 1e-12)
  # Where even the scaled-back variances leave the doubles, a warning says so.
  expect_warning(fit_ou(short_rate * 1e300), "outside the range of double precision",
                 class = "quorrin_fit_warning")
  expect_warning(fit_cir(short_rate * 1e-300), "outside the range of double precision",
                 class = "quorrin_fit_warning")
})

test_that("simulate() of a fit takes its simulator's further arguments and refuses others", {
  fit <- fit_ou(short_rate)
  start <- short_rate[length(short_rate)]
  curve <- zero_curve(c(1, 5), yields = c(0.02, 0.03))
  set.seed(4)
  made <- simulate(fit, n = 3, horizon = 1, method = "euler", curve = curve)
  set.seed(4)
  expect_identical(made, sim_ou(3, 1, 1/12, start, fit$theta, method = "euler", curve = curve))
  set.seed(5)
  deflated <- simulate(fit, n = 2, horizon = 1, deflator = TRUE)
  set.seed(5)
  expect_identical(deflated, sim_ou(2, 1, 1/12, start, fit$theta, deflator = TRUE))
  # Start values of the listed scenarios under streams, recorded as given.
  expect_identical(simulate(fit, n = 3, horizon = 1, x0 = c(0.01, 0.02), rng = streams(2),
                            scenarios = 2:3),
                   sim_ou(3, 1, 1/12, c(0.01, 0.02), fit$theta, rng = streams(2), scenarios = 2:3))
  prices <- fit_gbm(EuStockMarkets[, "DAX"])
  refused <- list(quote(simulate(fit, n = 2, horizon = 1, theta = c(0.01, 0.5, 0.01))),
                  quote(simulate(fit, n = 2, horizon = 1, eps = NULL, eps = NULL)),
                  quote(simulate(prices, n = 2, horizon = 1, method = "exact")),
                  quote(simulate(fit, n = 2, horizon = 1, method = "milstein")),
                  quote(simulate(fit, n = 2, horizon = 1, deflator = NA)))
  for (expr in refused) {
    condition <- tryCatch(eval(expr), error = identity)
    expect_s3_class(condition, "quorrin_bad_argument")
    # The refusal names the user's call, not an internal one.
    expect_identical(as.list(conditionCall(condition))[-1], as.list(expr)[-1],
                     label = deparse1(expr))
  }
})
