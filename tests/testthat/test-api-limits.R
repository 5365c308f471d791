# Inputs at the 32-bit and long-vector limits, and inputs in forms that R
# gives for vectors.

test_that("vectors of 2^31 elements or more end in the classed refusal", {
  # A compact sequence: no memory until its values are asked for, which no
  # check may do.
  big <- 1:2^31
  long <- "a double vector of length 2147483648"
  cases <- list(
    refusal(interval_means(big, 0, 1),
            paste("`x` must be a numeric vector of at most 2147483647 values, not", paste0(long, "."))),
    refusal(interval_means(1, big, big),
            paste("`lower` must be a numeric vector of at most 2147483647 values, not", paste0(long, "."))),
    refusal(interval_means(1, 0, big),
            paste("`upper` must be a numeric vector of at most 2147483647 values, not", paste0(long, "."))),
    refusal(shocks(big, 1, 1),
            paste("`n` must be a whole number of scenarios of at least 1, not", paste0(long, "."))),
    refusal(sim_ou(3, 1, 1, 0, theta = big),
            paste("`theta` must be a numeric vector of 3 finite numbers (constant part of the drift,",
                  "speed of mean reversion, volatility), not", paste0(long, "."))),
    refusal(fan_chart(big),
            paste("`x` must be a numeric matrix with at least one row (time point) and one column",
                  "(scenario), not", paste0(long, "."))),
    refusal(fan_chart(matrix(0, 2, 2), probs = big),
            paste("`probs` must be a vector of probabilities between 0 and 1, not", paste0(long, "."))),
    refusal(sim_gbm(2, 1, 0.25, 100, 0.05, big),
            paste("`sigma` must be a single number, a vector of 4 values (one per step) or a matrix",
                  "of 4 rows and 2 columns (step by scenario), not", paste0(long, ".")))
  )
  for (case in cases) expect_bad_argument(eval(case$expr), case$message)
})

test_that("a one-dimensional array of drifts or volatilities is the vector it holds", {
  steps <- 4
  by_step <- tapply(c(0.01, 0.03, 0.02, 0.04), seq_len(steps), identity)
  expect_identical(dim(by_step), 4L)
  set.seed(51)
  as_array <- sim_gbm(3, 1, 0.25, 100, by_step, by_step + 0.1)
  set.seed(51)
  as_vector <- sim_gbm(3, 1, 0.25, 100, as.vector(by_step), as.vector(by_step) + 0.1)
  expect_identical(as_array, as_vector)
  expect_identical(path_model(as_array)$parameters$mu, as.vector(by_step))
  # Other arrays are refused as what they are.
  expect_bad_argument(sim_gbm(3, 1, 0.25, 100, array(0, c(4, 3, 1)), 0.2), paste(
    "`mu` must be a single number, a vector of 4 values (one per step) or a matrix of 4 rows",
    "and 3 columns (step by scenario), not a double vector of length 12."))
  expect_bad_argument(sim_gbm(3, 1, 0.25, 100, 0.05, array(0.2, 3)), paste(
    "`sigma` must be a single number, a vector of 4 values (one per step) or a matrix of 4 rows",
    "and 3 columns (step by scenario), not a double vector of length 3."))
})

test_that("the drawing options of a fan chart are checked before anything is drawn", {
  paths <- matrix(seq_len(12), 3, 4)
  keywords <- paste0("\"", c("bottomright", "bottom", "bottomleft", "left", "topleft", "top",
                             "topright", "right", "center"), "\"", collapse = ", ")
  cases <- list(
    refusal(fan_chart(paths, col = "not a colour"),
            "`col` must be a single colour, such as \"#2B6CB0\" or \"grey40\", not the string \"not a colour\"."),
    refusal(fan_chart(paths, col = c("red", "blue")),
            "`col` must be a single colour, such as \"#2B6CB0\" or \"grey40\", not a character vector of length 2."),
    refusal(fan_chart(paths, col = NA),
            "`col` must be a single colour, such as \"#2B6CB0\" or \"grey40\", not NA (logical)."),
    refusal(fan_chart(paths, main = function(x) x),
            "`main` must be NULL, a character string or an expression, not an object of class \"function\"."),
    refusal(fan_chart(paths, ylim = c(0, Inf)),
            "`ylim` must be NULL or two finite numbers, not a double vector of length 2."),
    refusal(fan_chart(paths, legend = "upper left"),
            paste0("`legend` must be NULL, the x and y coordinates of a corner, or one of ", keywords,
                   ", not the string \"upper left\"."))
  )
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  for (case in cases) expect_bad_argument(eval(case$expr), case$message)
  # Accepted forms draw.
  expect_identical(dim(fan_chart(paths, col = 3, main = quote(alpha), ylim = c(12, 0),
                                 legend = c(0, 12))), c(3L, 5L))
  expect_identical(dim(fan_chart(paths, xlab = NULL, legend = "bottom")), c(3L, 5L))
})

test_that("a single number is a plain value, not a matrix of one", {
  cases <- list(
    refusal(time_grid(1, matrix(0.5)),
            "`delta` must be a positive finite step length, not a double matrix of 1 row and 1 column."),
    refusal(sim_ou(2, 1, 0.5, matrix(0.03), c(0.02, 0.5, 0.1)),
            "`x0` must be a finite number, not a double matrix of 1 row and 1 column."),
    refusal(shocks(array(2, 1), 1, 0.5),
            "`n` must be a whole number of scenarios of at least 1, not a one-dimensional double array of length 1.")
  )
  for (case in cases) expect_bad_argument(eval(case$expr), case$message)
})

test_that("fan chart colours and labels that R cannot draw are refused", {
  paths <- matrix(seq_len(12), 3, 4)
  expect_bad_argument(fan_chart(paths, col = 1e10), paste(
    "`col` must be a single colour, such as \"#2B6CB0\" or \"grey40\", not 1e+10."))
  expect_bad_argument(fan_chart(paths, ylab = 1:2^31), paste(
    "`ylab` must be NULL, a character string or an expression, not a double vector of length",
    "2147483648."))
})

test_that("a volatility whose square overflows is refused, one just below it simulates", {
  # With sigma^2 infinite the step adds -Inf and +-Inf: NaN prices.
  expect_bad_argument(sim_gbm(3, 1, 0.25, 100, 0.05, .Machine$double.xmax), paste(
    "`sigma` must hold values below 1.341e+154, not 1.79769313486232e+308: the simulation",
    "would overflow (the square of a larger volatility is infinite)."))
  expect_bad_argument(sim_gbm(3, 1, 0.25, 100, 0.05, c(0.2, 0.2, 0.2, 1e155)), paste(
    "`sigma` must hold values below 1.341e+154, not 1e+155: the simulation would overflow",
    "(the square of a larger volatility is infinite)."))
  set.seed(52)
  paths <- sim_gbm(50, 1, 0.25, 100, 0.05, 1e154, jumps = jumps_lognormal(1, 0, 0.1))
  expect_false(anyNA(paths))
  expect_true(all(paths[-1, ] == 0))
})
