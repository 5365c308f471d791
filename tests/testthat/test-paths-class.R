test_that("print() of paths fits in 25 lines and names the model, grid and quantiles", {
  large <- set_fixture()$rate
  lines <- printed(large)
  expect_lte(length(lines), 25)
  expect_identical(lines[1], "Quorrin paths: 10,000 scenarios at 361 time points")
  expect_identical(lines[2], paste("Model: Ornstein-Uhlenbeck, exact scheme: x0 = 0.02,",
                                   "theta = (0.015, 0.5, 0.01)"))
  expect_identical(lines[3], "Grid:  0 to 30 by 1/12, 361 time points")
  # Rows labelled by the grid's own time values, not calendar months.
  table_rows <- lines[grepl("^[0-9]+ ", lines)]
  expect_identical(sub(" .*", "", table_rows), as.character(seq(0, 30, by = 5)))
  expect_false(any(grepl("Jan|Q1", lines)))
  last <- as.numeric(strsplit(trimws(table_rows[7]), " +")[[1]][-1])
  values <- plain(large)[361, ]
  expect_equal(last, c(mean(values), sd(values), quantile(values, c(0.05, 0.25, 0.5, 0.75, 0.95),
                                                          names = FALSE)), tolerance = 1e-3)

  small <- large[1:4, 1:3]
  lines <- printed(small)
  expect_identical(lines[1], "Quorrin paths: 3 scenarios at 4 time points")
  expect_identical(sub(" .*", "", lines[-(1:4)]), c("0", "0.08333", "0.16667", "0.25"))
  expect_equal(as.numeric(strsplit(trimws(lines[8]), " +")[[1]][-1]), plain(large)[4, 1:3],
               tolerance = 1e-3)
  expect_match(printed(large * 2)[2], "not recorded")
})

test_that("summary() of paths gives mean, sd and quantiles per time point as a data frame", {
  x <- set_fixture()$equity
  s <- summary(x)
  expect_s3_class(s, c("quorrin_summary", "data.frame"))
  expect_identical(names(s), c("time", "mean", "sd", "5%", "25%", "50%", "75%", "95%"))
  expect_identical(s$time, as.numeric(time(x)))
  values <- plain(x)
  for (r in c(1, 2, 121, 361)) {
    expect_identical(unlist(s[r, -1], use.names = FALSE),
                     c(mean(values[r, ]), sd(values[r, ]),
                       quantile(values[r, ], c(0.05, 0.25, 0.5, 0.75, 0.95), names = FALSE)))
  }
  lines <- printed(s)
  expect_lte(length(lines), 25)
  expect_match(lines, "341 more rows", fixed = TRUE, all = FALSE)
  expect_length(printed(s, n = Inf), length(lines) - 22 + 1 + 361)

  chosen <- summary(x, times = c(10, 0.5), probs = 0.99)
  expect_identical(chosen$time, c(10, 0.5))
  expect_identical(chosen[["99%"]], c(quantile(values[121, ], 0.99, names = FALSE),
                                     quantile(values[7, ], 0.99, names = FALSE)))
  expect_bad_argument(summary(x, times = 0.1),
                      paste("`times` must be time points of the grid (0 to 30 by 1/12, 361 time",
                            "points), not 0.1."))
})

test_that("plot() draws a fan chart of 10,000 scenarios to a file, with sample paths on request", {
  x <- set_fixture()$rate
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 800, height = 500)
  table <- plot(x, main = "rate")
  with_paths <- plot(x, paths = 5)
  alone <- plot(x, paths = 3, fan = FALSE)
  grDevices::dev.off()
  expect_gt(file.size(file), 5000)
  grDevices::pdf(NULL)
  reference <- fan_chart(x)
  grDevices::dev.off()
  expect_identical(table, reference)
  expect_identical(with_paths, reference)
  expect_null(alone)
  expect_bad_argument(plot(x, fan = FALSE), "`paths` must be at least 1 when `fan` is FALSE, not 0.")
})

test_that("[ keeps class, grid and record for scenario subsets and evenly spaced time points", {
  x <- set_fixture(n = 12L, horizon = 3, delta = 0.25)$rate
  record <- path_model(x)
  values <- plain(x)
  kept <- list(
    list(x[, 2:5], 1:13, 2:5, c(0, 3, 4)),
    list(x[, c(7, 1, 1)], 1:13, c(7, 1, 1), c(0, 3, 4)),
    list(x[5:9, ], 5:9, 1:12, c(1, 2, 4)),
    list(x[-1, 3:4], 2:13, 3:4, c(0.25, 3, 4)),
    list(x[seq(1, 13, by = 4), ], c(1, 5, 9, 13), 1:12, c(0, 3, 1)),
    list(x[c(FALSE, TRUE), 1:2], seq(2, 12, by = 2), 1:2, c(0.25, 2.75, 2)),
    list(x[6, , drop = FALSE], 6, 1:12, c(1.25, 1.25, 4)),
    list(x[, 4], 1:13, 4, c(0, 3, 4))
  )
  for (case in kept) {
    result <- case[[1]]
    expect_s3_class(result, "quorrin_paths")
    expect_identical(plain(result), values[case[[2]], case[[3]], drop = FALSE])
    expect_identical(tsp(result), case[[4]])
    expect_identical(path_model(result), record)
    expect_identical(names(attributes(result)), c("dim", "tsp", "quorrin_model", "class"))
  }
  expect_identical(class(x[, 4]), c("quorrin_paths", "ts"))
  expect_identical(class(x[, 1:2]), class(x))

  # Other time subsets are plain, as for a matrix.
  expect_identical(x[c(1, 2, 4), 1:3], values[c(1, 2, 4), 1:3])
  expect_identical(x[c(3, 2), ], values[c(3, 2), ])
  expect_identical(x[5, ], values[5, ])
  expect_identical(x[5, 2], values[5, 2])
  expect_identical(x[c(1, 4, 5), 2], values[c(1, 4, 5), 2])
  expect_identical(x[3:4], values[3:4])
  expect_identical(x[x > 0.02], values[values > 0.02])
  expect_identical(x[], x)
  expect_identical(t(x), t(values))
})

test_that("window() gives evenly spaced time points as paths and refuses to extend", {
  x <- set_fixture(n = 12L, horizon = 3, delta = 0.25)$equity
  expect_identical(window(x, start = 1, end = 2), x[5:9, ])
  expect_identical(window(x, deltat = 1), x[c(1, 5, 9, 13), ])
  expect_identical(window(x, start = 2.5), x[11:13, ])
  expect_bad_argument(window(x, end = 4, extend = TRUE),
                      "`extend` must be FALSE: paths cannot be extended beyond their grid, not TRUE (logical).")
})

test_that("cbind() binds path blocks of one grid without names and refuses others", {
  x <- set_fixture(n = 12L, horizon = 3, delta = 0.25)$rate
  bound <- cbind(x[, 1:5], x[, 6:6], NULL, x[, 7:12])
  expect_identical(bound, x)
  expect_null(colnames(bound))
  expect_identical(cbind(x[, 1]), x[, 1])
  other <- set_fixture(n = 12L, horizon = 3, delta = 0.25)$foreign
  mixed <- cbind(x, other)
  expect_identical(plain(mixed), cbind(plain(x), plain(other)))
  expect_null(path_model(mixed))
  expect_identical(tsp(mixed), tsp(x))

  expect_bad_argument(cbind(x, x[1:12, ]),
                      paste("Argument 2 of cbind() runs on the grid 0 to 2.75 by 1/4, 12 time",
                            "points, not on the grid 0 to 3 by 1/4, 13 time points of the first;",
                            "bind only paths of the same grid."))
  expect_bad_argument(cbind(x, plain(x)),
                      paste("Argument 2 of cbind() must be paths, as the simulators return them,",
                            "not a double matrix of 13 rows and 12 columns."))
})

test_that("arithmetic keeps the class and grid, drops the record and skips ts alignment", {
  s <- set_fixture(n = 12L, horizon = 3, delta = 0.25)
  x <- s$rate
  y <- s$foreign
  cases <- list(list(x * 100, plain(x) * 100), list(1 - x, 1 - plain(x)),
                list(x + y, plain(x) + plain(y)), list(x / y, plain(x) / plain(y)),
                list(-x, -plain(x)), list(exp(x), exp(plain(x))),
                list(x * plain(y), plain(x) * plain(y)))
  for (case in cases) {
    expect_identical(class(case[[1]]), class(x))
    expect_identical(tsp(case[[1]]), tsp(x))
    expect_null(path_model(case[[1]]))
    expect_identical(plain(case[[1]]), case[[2]])
  }
  below <- x < 0.02
  expect_identical(class(below), class(stats::ts(matrix(0, 2, 2))))
  expect_identical(unclass(below)[seq_len(13), ], plain(x) < 0.02)
  expect_null(attr(below, "quorrin_model"))
  # On different grids, paths align as time series do.
  shifted <- x[3:13, ] - x[1:11, ]
  expect_false(inherits(shifted, "quorrin_paths"))
  expect_identical(tsp(shifted), c(0.5, 2.5, 4))
})

test_that("arithmetic, math functions and t() refuse what R's arithmetic cannot take", {
  x <- set_fixture(n = 4L, horizon = 1, delta = 0.25)$rate
  bad <- list(quote(x + "a"), quote(x * seq_len(length(x) + 1)), quote(x - matrix(1, 1, 1)),
              quote(x + list(1)), quote(x[1:2, ] + x[4:5, ]), quote(x < 1i), quote(x %% 1i),
              quote(log(x, "a")), quote(round(x, numeric(0))), quote(gamma(x * 1i)),
              quote(cummax(x * 1i)), quote(t(structure(list(), class = "quorrin_paths"))))
  for (call in bad) {
    expect_error(eval(call), class = "quorrin_bad_argument", info = deparse(call))
  }
  # What R takes keeps working: a vector of a column's length, paths whose
  # grids meet, complex values where R defines them.
  expect_identical(unclass(x + seq_len(nrow(x)))[, 1], unclass(x)[, 1] + seq_len(nrow(x)))
  expect_identical(tsp(x[1:3, ] + x[2:4, ]), c(0.25, 0.5, 4))
  expect_identical(plain(exp(x * 1i)), exp(plain(x) * 1i))
})
