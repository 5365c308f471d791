# Every exported function refuses bad arguments in R, before any routine is
# called, with a classed error whose message names the argument and says
# what was expected. The grid of the valid calls below has 10 steps.

rho <- matrix(c(1, 0.5, 0.5, 1), 2)
theta <- c(0.02, 0.5, 0.1)
good_eps <- matrix(0, 10, 3)
kou <- jumps_double_exp(1, 20, 10, 0.4)

grid_cases <- list(
  refusal(time_grid(1.5, 0.4),
          paste("`horizon` = 1.5 is not a whole multiple of `delta` = 0.4: horizon / delta =",
                "3.75, so the grid would end at 1.2, before the horizon. Choose a step that",
                "divides the horizon.")),
  refusal(time_grid(-1, 0.1),
          "`horizon` must be a whole non-negative number of time units, not -1."),
  refusal(time_grid(3e9, 1),
          "`horizon` must be a whole non-negative number of time units, not 3e+09."),
  refusal(time_grid("1", 0.1),
          "`horizon` must be a whole non-negative number of time units, not the string \"1\"."),
  refusal(time_grid(1, 0),
          "`delta` must be a positive finite step length, not 0."),
  refusal(time_grid(1, -0.1),
          "`delta` must be a positive finite step length, not -0.1."),
  refusal(time_grid(1, Inf),
          "`delta` must be a positive finite step length, not Inf."),
  refusal(time_grid(1, NaN),
          "`delta` must be a positive finite step length, not NaN."),
  refusal(time_grid(1, c(0.1, 0.2)),
          "`delta` must be a positive finite step length, not a double vector of length 2."),
  refusal(time_grid(1e9, 1e-3),
          paste("`delta` = 0.001 is too small for `horizon` = 1000000000: the grid would",
                "have 1000000000001 time points, more than 2147483647."))
)

shock_cases <- list(
  refusal(shocks(2.5, 1, 0.1),
          "`n` must be a whole number of scenarios of at least 1, not 2.5."),
  refusal(shocks(-1, 1, 0.1),
          "`n` must be a whole number of scenarios of at least 1, not -1."),
  refusal(shocks(0, 1, 0.1),
          "`n` must be a whole number of scenarios of at least 1, not 0."),
  refusal(shocks(NA, 1, 0.1),
          "`n` must be a whole number of scenarios of at least 1, not NA (logical)."),
  refusal(shocks(1:2, 1, 0.1),
          "`n` must be a whole number of scenarios of at least 1, not an integer vector of length 2."),
  refusal(shocks(3, 1.5, 0.4),
          paste("`horizon` = 1.5 is not a whole multiple of `delta` = 0.4: horizon / delta =",
                "3.75, so the grid would end at 1.2, before the horizon. Choose a step that",
                "divides the horizon.")),
  refusal(correlated_shocks(3, 1, 0.1, c(1, 0.5, 0.5, 1)),
          paste("`cor` must be a square numeric matrix: a symmetric positive definite",
                "correlation matrix with a unit diagonal, not a double vector of length 4.")),
  refusal(correlated_shocks(3, 1, 0.1, matrix(1, 2, 3)),
          paste("`cor` must be a square numeric matrix: a symmetric positive definite",
                "correlation matrix with a unit diagonal, not a double matrix of 2 rows and",
                "3 columns.")),
  refusal(correlated_shocks(3, 1, 0.1, matrix(c(1, NA, NA, 1), 2)),
          "`cor` must hold finite numbers only."),
  refusal(correlated_shocks(3, 1, 0.1, matrix(c(1, 0.5, 0.4, 1), 2)),
          "`cor` must be symmetric."),
  refusal(correlated_shocks(3, 1, 0.1, matrix(c(2, 0.5, 0.5, 1), 2)),
          "`cor` must have 1 in every diagonal element."),
  refusal(correlated_shocks(3, 1, 0.1, matrix(c(1, 1, 1, 1), 2)),
          "`cor` must be positive definite."),
  refusal(correlated_shocks(3, 1, 0.1, matrix(c(1, 0.9, 0.9, 0.9, 1, 0, 0.9, 0, 1), 3)),
          "`cor` must be positive definite.")
)

mean_reverting_cases <- list(
  refusal(sim_ou(3, 1, 0.1, x0 = NA, theta),
          "`x0` must be a finite number, not NA (logical)."),
  refusal(sim_ou(3, 1, 0.1, x0 = Inf, theta),
          "`x0` must be a finite number, not Inf."),
  refusal(sim_ou(3, 1, 0.1, 0, theta = c(0.02, 0.5)),
          paste("`theta` must be a numeric vector of 3 finite numbers (constant part of the",
                "drift, speed of mean reversion, volatility), not a double vector of length 2.")),
  refusal(sim_ou(3, 1, 0.1, 0, theta = c(0.02, NA, 0.1)),
          paste("`theta` must be a numeric vector of 3 finite numbers (constant part of the",
                "drift, speed of mean reversion, volatility), not a double vector of length 3.")),
  refusal(sim_ou(3, 1, 0.1, 0, theta = c(0.02, 0.5, -0.1)),
          "`theta[3]` must be a non-negative volatility, not -0.1."),
  refusal(sim_ou(3, 1, 0.1, 0, theta, method = "milstein"),
          "`method` must be one of \"exact\", \"euler\", not the string \"milstein\"."),
  refusal(sim_ou(3, 1, 0.1, 0, theta = c(0.02, 0, 0.1)),
          paste("`theta[2]`, the speed of mean reversion, must not be 0 in the exact scheme",
                "unless `theta[1]` is 0 too; the Euler scheme (`method = \"euler\"`) is exact",
                "for a Brownian motion with drift.")),
  refusal(sim_ou(3, 1, 0.1, 0, theta, eps = t(good_eps)),
          paste("`eps` must be a numeric matrix of 10 rows (one per step) and 3 columns (one",
                "per scenario), not a double matrix of 3 rows and 10 columns.")),
  refusal(sim_ou(3, 1, 0.1, 0, theta, eps = matrix(0, 11, 3)),
          paste("`eps` must be a numeric matrix of 10 rows (one per step) and 3 columns (one",
                "per scenario), not a double matrix of 11 rows and 3 columns.")),
  refusal(sim_ou(3, 1, 0.1, 0, theta, eps = as.data.frame(good_eps)),
          paste("`eps` must be a numeric matrix of 10 rows (one per step) and 3 columns (one",
                "per scenario), not an object of class \"data.frame\".")),
  refusal(sim_cir(3, 1, 0.1, x0 = -0.01, theta),
          "`x0` must be a non-negative finite number, not -0.01."),
  refusal(sim_cir(3, 1, 0.1, 0.02, theta = c(-0.02, 0.5, 0.1)),
          "`theta[1]` must be non-negative for a Cox-Ingersoll-Ross process, not -0.02."),
  refusal(sim_cir(3, 1, 0.1, 0.02, theta = c(0.02, 0, 0.1)),
          "`theta[2]` must be a non-zero speed of mean reversion in the exact scheme, not 0."),
  refusal(sim_cir(3, 1, 0.1, 0.02, theta = c(0.02, 0.5, 0)),
          "`theta[3]` must be a positive volatility in the exact scheme, not 0."),
  refusal(sim_cir(3, 1, 0.1, 0, theta, method = "sqrt_euler"),
          paste("`x0` must be positive in the square-root Euler scheme, which divides by its",
                "square root, not 0.")),
  refusal(sim_ou(1, 0, 1, 0, theta, eps = matrix(0, 1, 1)),
          paste("`eps` must be a numeric matrix of 0 rows (one per step) and 1 column (one",
                "per scenario), not a double matrix of 1 row and 1 column.")),
  refusal(sim_cir(3, 1, 0.1, 0.02, theta, eps = matrix(0, 10, 2)),
          paste("`eps` must be a numeric matrix of 10 rows (one per step) and 3 columns (one",
                "per scenario), not a double matrix of 10 rows and 2 columns."))
)

gbm_shape <- paste("a single number, a vector of 10 values (one per step) or a matrix of 10",
                   "rows and 3 columns (step by scenario)")
gbm_cases <- list(
  refusal(sim_gbm(3, 1, 0.1, S0 = 0, 0.05, 0.2),
          "`S0` must be a positive finite number, not 0."),
  refusal(sim_gbm(3, 1, 0.1, 100, mu = rep(0.05, 3), 0.2),
          paste0("`mu` must be ", gbm_shape, ", not a double vector of length 3.")),
  refusal(sim_gbm(3, 1, 0.1, 100, mu = matrix(0.05, 10, 2), 0.2),
          paste0("`mu` must be ", gbm_shape, ", not a double matrix of 10 rows and 2 columns.")),
  refusal(sim_gbm(3, 1, 0.1, 100, mu = array(0.05, c(10, 3, 1)), 0.2),
          paste0("`mu` must be ", gbm_shape, ", not a double vector of length 30.")),
  refusal(sim_gbm(3, 1, 0.1, 100, mu = "0.05", 0.2),
          paste0("`mu` must be ", gbm_shape, ", not the string \"0.05\".")),
  refusal(sim_gbm(3, 1, 0.1, 100, mu = c(rep(0.05, 9), Inf), 0.2),
          "`mu` must hold finite values."),
  refusal(sim_gbm(3, 1, 0.1, 100, 0.05, sigma = matrix(c(0.2, NA), 10, 3)),
          "`sigma` must hold finite non-negative values."),
  refusal(sim_gbm(3, 1, 0.1, 100, 0.05, sigma = -0.2),
          "`sigma` must hold finite non-negative values."),
  refusal(sim_gbm(3, 1, 0.1, 100, 0.05, 0.2, eps = matrix(0, 9, 3)),
          paste("`eps` must be a numeric matrix of 10 rows (one per step) and 3 columns (one",
                "per scenario), not a double matrix of 9 rows and 3 columns.")),
  refusal(sim_gbm(3, 1, 0.1, 100, 0.05, 0.2, jumps = list(model = "lognormal")),
          paste("`jumps` must be NULL or a jump law made by jumps_lognormal() or",
                "jumps_double_exp(), not an object of class \"list\".")),
  refusal(sim_gbm(3, 1, 0.1, 100, 0.05, 0.2, jumps = "kou"),
          paste("`jumps` must be NULL or a jump law made by jumps_lognormal() or",
                "jumps_double_exp(), not the string \"kou\".")),
  refusal(sim_gbm(3, 1, 0.1, 100, 0.05, 0.2, jumps = within(unclass(kou), p_up <- 2)),
          paste("`jumps` must be NULL or a jump law made by jumps_lognormal() or",
                "jumps_double_exp(), not an object of class \"list\".")),
  refusal(sim_gbm(3, 1, 0.1, 100, 0.05, 0.2,
                  jumps = structure(within(unclass(kou), p_up <- 2), class = "quorrin_jumps")),
          "`p_up` must be a probability between 0 and 1, not 2.")
)

jump_cases <- list(
  refusal(jumps_lognormal(lambda = -1, 0, 0.1),
          "`lambda` must be a non-negative finite number, not -1."),
  refusal(jumps_lognormal(lambda = Inf, 0, 0.1),
          "`lambda` must be a non-negative finite number, not Inf."),
  refusal(jumps_lognormal(1, mu_jump = -1, 0.1),
          "`mu_jump` must be a finite number above -1, not -1."),
  refusal(jumps_lognormal(1, 0, sigma_jump = -0.1),
          "`sigma_jump` must be a non-negative finite number, not -0.1."),
  refusal(jumps_double_exp(NaN, 20, 10, 0.4),
          "`lambda` must be a non-negative finite number, not NaN."),
  refusal(jumps_double_exp(1, eta_up = 0, 10, 0.4),
          "`eta_up` must be a positive number, not 0."),
  refusal(jumps_double_exp(1, 20, eta_down = -10, 0.4),
          "`eta_down` must be a positive number, not -10."),
  refusal(jumps_double_exp(1, 20, 10, p_up = 1.5),
          "`p_up` must be a probability between 0 and 1, not 1.5."),
  refusal(jumps_double_exp(1, 20, 10, p_up = NA_real_),
          "`p_up` must be a probability between 0 and 1, not NA.")
)

summary_cases <- list(
  refusal(interval_means("1", 0, 1),
          "`x` must be a numeric vector of at most 2147483647 values, not the string \"1\"."),
  refusal(interval_means(1:4, c(0, NA), c(1, 2)),
          "`lower` must be a numeric vector without NA, not a double vector of length 2."),
  refusal(interval_means(1:4, 0, list(1)),
          "`upper` must be a numeric vector without NA, not an object of class \"list\"."),
  refusal(interval_means(1:4, c(0, 1), 5),
          "`lower` and `upper` must have the same length, not 2 and 1."),
  refusal(fan_chart(1:10),
          paste("`x` must be a numeric matrix with at least one row (time point) and one",
                "column (scenario), not an integer vector of length 10.")),
  refusal(fan_chart(matrix(0, 0, 3)),
          paste("`x` must be a numeric matrix with at least one row (time point) and one",
                "column (scenario), not a double matrix of 0 rows and 3 columns.")),
  refusal(fan_chart(matrix(0, 3, 3), probs = c(0.05, 1.5)),
          "`probs` must be a vector of probabilities between 0 and 1, not a double vector of length 2."),
  refusal(fan_chart(matrix(0, 3, 3), probs = numeric()),
          "`probs` must be a vector of probabilities between 0 and 1, not a double vector of length 0."),
  refusal(fan_chart(matrix(0, 3, 3), probs = NA_real_),
          "`probs` must be a vector of probabilities between 0 and 1, not NA.")
)

all_cases <- c(grid_cases, shock_cases, mean_reverting_cases, gbm_cases, jump_cases,
               summary_cases)

test_that("bad arguments are refused with a classed error naming the argument", {
  for (case in all_cases) {
    condition <- expect_bad_argument(eval(case$expr), case$message)
    # The call reported is the user's call of the exported function.
    expect_identical(conditionCall(condition), case$expr)
  }
})

test_that("a refused call draws nothing and calls no routine", {
  set.seed(11)
  before <- stored_seed()
  for (case in all_cases) error_of(eval(case$expr))
  expect_identical(stored_seed(), before)
})

test_that("each check accepts the edge of its range", {
  expect_length(time_grid(0, 0.5), 1)
  expect_identical(dim(shocks(1, 0, 0.1)), c(0L, 1L))
  expect_s3_class(jumps_lognormal(0, -0.99, 0), "quorrin_jumps")
  expect_s3_class(jumps_double_exp(0, Inf, Inf, 1), "quorrin_jumps")
  expect_s3_class(jumps_double_exp(0, 1e-3, 1e-3, 0), "quorrin_jumps")
  expect_length(correlated_shocks(2, 1, 0.5, diag(3)), 3)
})
