test_that("interval_means calls the interval routine over the whole sample", {
  x <- c(1, 2, 3, 4)
  expect_identical(interval_means(x, lower = c(1, 3), upper = c(3, 5)), c(1.5, 3.5))
  # A matrix counts as its elements; an empty interval gives NaN.
  sample <- matrix(c(0.5, NA, 2.5, -1, 7, 3), 2)
  lower <- c(-Inf, 0, 10, 3)
  upper <- c(Inf, 3, 20, 3)
  expect_identical(interval_means(sample, lower, upper),
                   native("TAGcorecpp", sample, lower, upper, 6L, 4L))
  expect_identical(interval_means(sample, lower, upper)[3:4], c(NaN, NaN))
  expect_identical(interval_means(x, numeric(), numeric()), numeric())
})

test_that("fan_chart draws to a file device and returns the quantiles", {
  set.seed(14)
  paths <- ts(matrix(rnorm(25 * 400, mean = rep(1:25, 400)), 25), start = 0, deltat = 0.25)
  paths[3, 7] <- NA
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 600, height = 400)
  table <- fan_chart(paths, main = "test")
  usr <- graphics::par("usr")
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)

  probs <- c(0.05, 0.25, 0.5, 0.75, 0.95)
  reference <- t(apply(unclass(paths), 1, stats::quantile, probs, na.rm = TRUE))
  expect_identical(unclass(table)[seq_len(25), ], reference)
  expect_identical(tsp(table), tsp(paths))
  # The y axis spans the quantiles (with R's usual 4% margin), not the paths.
  expect_equal(usr[3:4], range(reference) + c(-1, 1) * 0.04 * diff(range(reference)))
  expect_equal(usr[1:2], c(0, 6) + c(-1, 1) * 0.04 * 6)
})

test_that("fan_chart takes plain matrices and unpaired probabilities", {
  paths <- matrix(c(1:60, 60:1), 10)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  table <- fan_chart(paths, probs = c(0.9, 0.1, 0.99), legend = NULL)
  expect_false(is.ts(table))
  expect_identical(colnames(table), c("90%", "10%", "99%"))
  expect_identical(table, t(apply(paths, 1, stats::quantile, c(0.9, 0.1, 0.99))))
  # A time point with no value gives NA quantiles and no error.
  paths[4, ] <- NA
  expect_identical(unname(fan_chart(paths)[4, ]), rep(NA_real_, 5))
})
