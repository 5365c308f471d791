test_that("scenario_set() refuses unnamed, reserved, mismatched and non-path factors", {
  s <- set_fixture(n = 12L, horizon = 3, delta = 0.25)
  r <- s$rate
  cases <- list(
    refusal(scenario_set(), "A scenario set needs at least one factor, given as name = paths."),
    refusal(scenario_set(rate = r, r),
            paste("Every factor of a scenario set must be named, as in scenario_set(rate = r,",
                  "equity = s); factor 2 has no name.")),
    refusal(scenario_set(a = r, a = r), "Factor names must be unique; `a` is given twice."),
    refusal(scenario_set(time = r),
            paste("`time` cannot name a factor: the data frames of a set use it for a column",
                  "of its own.")),
    refusal(scenario_set(rate = r, equity = plain(r)),
            paste("`equity` must be paths made by a simulator (or a numeric time series",
                  "matrix), not a double matrix of 13 rows and 12 columns.")),
    refusal(scenario_set(rate = r, equity = r[1:12, ]),
            paste("`equity` must be on the grid of `rate` (0 to 3 by 1/4, 13 time points), not",
                  "on 0 to 2.75 by 1/4, 12 time points.")),
    refusal(scenario_set(rate = r, equity = window(r, deltat = 0.5)),
            paste("`equity` must be on the grid of `rate` (0 to 3 by 1/4, 13 time points), not",
                  "on 0 to 3 by 1/2, 7 time points.")),
    refusal(scenario_set(rate = r, equity = r[, 1:11]),
            "`equity` must have the 12 scenarios of `rate`, not 11.")
  )
  for (case in cases) expect_bad_argument(eval(case$expr), case$message)
  # A plain time series matrix is taken as paths without a record.
  taken <- scenario_set(rate = r, other = ts(plain(r), start = 0, frequency = 4))
  expect_s3_class(taken$other, "quorrin_paths")
  expect_identical(plain(taken$other), plain(r))
  expect_null(path_model(taken$other))
})

test_that("print() and summary() of a set stay short and show every factor", {
  for (n in c(12L, 10000L)) {
    s <- if (n == 12L) set_fixture(n, 3, 0.25) else set_fixture()
    lines <- printed(s)
    expect_lte(length(lines), 25)
    expect_identical(lines[1], sprintf("Quorrin scenario set: 3 factors, %s scenarios",
                                       format(n, big.mark = ",")))
    expect_match(lines[3], "^  rate +Ornstein-Uhlenbeck, exact scheme")
    expect_true(any(grepl("^  foreign +Cox-Ingersoll-Ross, euler scheme", lines)))
    expect_match(lines, "^ +rate +equity +foreign$", all = FALSE)
  }
  s <- set_fixture()
  median_30 <- format(quantile(plain(s$equity)[361, ], 0.5, names = FALSE), digits = 3)
  expect_match(lines[grepl("^30 ", lines)], median_30, fixed = TRUE)

  summary <- summary(s, times = c(0, 30))
  expect_identical(names(summary)[1:3], c("factor", "time", "mean"))
  expect_identical(summary$factor, factor(rep(c("rate", "equity", "foreign"), each = 2),
                                          levels = c("rate", "equity", "foreign")))
  expect_identical(summary[5:6, -1], {
    one <- summary(s$foreign, times = c(0, 30))
    rownames(one) <- 5:6
    as.data.frame(unclass(one), check.names = FALSE)
  }, ignore_attr = TRUE)
  expect_lte(length(printed(summary(s))), 25)
})

test_that("plot() of a set draws one fan chart per factor", {
  s <- set_fixture()
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 600, height = 900)
  tables <- plot(s, paths = 2)
  grDevices::dev.off()
  expect_gt(file.size(file), 5000)
  expect_named(tables, c("rate", "equity", "foreign"))
  expect_identical(dim(tables$equity), c(361L, 5L))
})

test_that("[, window() and cbind() of sets act on every factor", {
  s <- set_fixture(n = 12L, horizon = 3, delta = 0.25)
  sub <- s[5:9, c(2, 4)]
  expect_s3_class(sub, "quorrin_set")
  for (name in names(s)) expect_identical(sub[[name]], s[[name]][5:9, c(2, 4)])
  expect_identical(s[, 3:4]$equity, s$equity[, 3:4])
  expect_identical(names(s["foreign"]), "foreign")
  expect_identical(names(s[c(3, 1)]), c("foreign", "rate"))
  expect_identical(window(s, start = 2)$rate, window(s$rate, start = 2))
  expect_identical(as.numeric(time(s)), as.numeric(time(s$rate)))
  expect_identical(cbind(s[, 1:5], s[, 6:12]), s)
  expect_bad_argument(s[c(1, 2, 5), ],
                      paste("A subset of a scenario set must keep evenly spaced time points and",
                            "at least one scenario; take a factor's paths (x$name) for other",
                            "subsets."))
  expect_bad_argument(s["nope"],
                      paste("`i` must be factors of the set (rate, equity, foreign), by name or",
                            "number, each at most once, not the string \"nope\"."))
  expect_bad_argument(cbind(s, s["rate"]),
                      paste("Argument 2 of cbind() must be a scenario set of the factors rate,",
                            "equity, foreign, in that order."))
})

test_that("the long and wide frames match a frame built by hand", {
  s <- set_fixture(n = 12L, horizon = 3, delta = 0.25)[1:3, c(2, 7)]
  times <- c(0, 0.25, 0.5)
  long <- data.frame(scenario = integer(), time = numeric(), factor = character(),
                     value = numeric())
  wide <- data.frame(scenario = integer(), time = numeric(), rate = numeric(),
                     equity = numeric(), foreign = numeric())
  for (j in 1:2) for (t in 1:3) {
    values <- vapply(names(s), function(f) plain(s[[f]])[t, j], 0)
    for (f in names(s)) {
      long[nrow(long) + 1, ] <- list(j + 100L, times[t], f, values[[f]])
    }
    wide[nrow(wide) + 1, ] <- c(list(j + 100L, times[t]), as.list(values))
  }
  long$factor <- factor(long$factor, levels = names(s))
  expect_identical(as.data.frame(s, scenarios = 101:102), long)
  expect_identical(as.data.frame(s, layout = "wide", scenarios = c(101, 102)), wide)
  expect_identical(as.data.frame(s$equity, scenarios = 101:102),
                   stats::setNames(wide[c(1, 2, 4)], c("scenario", "time", "value")))
  expect_identical(as.data.frame(s)$scenario, rep(1:2, each = 9))
  expect_bad_argument(as.data.frame(s, scenarios = 1:3),
                      paste("`scenarios` must be NULL or 2 numbers, one whole number per",
                            "scenario, not an integer vector of length 3."))
  expect_bad_argument(as.data.frame(s, layout = "tall"),
                      "`layout` must be one of \"long\", \"wide\", not the string \"tall\".")
})

test_that("bad times, windows, indices and panels of sets and paths are classed refusals", {
  s <- set_fixture(n = 12L, horizon = 3, delta = 0.25)
  grid <- "(0 to 3 by 1/4, 13 time points)"
  within <- sprintf("a time within the grid %s", grid)
  rows <- paste("time point numbers between 1 and 13 (or negative ones to leave out), or",
                "logical values, without NA")
  columns <- paste("scenario numbers between 1 and 12 (or negative ones to leave out), or",
                   "logical values, without NA")
  for (x in list(s, s$rate)) {
    cases <- list(
      refusal(summary(x, times = "1"),
              sprintf("`times` must be time points of the grid %s, not the string \"1\".", grid)),
      refusal(summary(x, times = list(1)),
              sprintf(paste("`times` must be time points of the grid %s, not an object of",
                            "class \"list\"."), grid)),
      refusal(window(x, start = NA),
              sprintf("`start` must be %s, as one number or c(major, minor), not NA (logical).",
                      within)),
      refusal(window(x, end = "2"),
              sprintf("`end` must be %s, as one number or c(major, minor), not the string \"2\".",
                      within)),
      refusal(window(x, start = numeric(0)),
              sprintf(paste("`start` must be %s, as one number or c(major, minor), not a double",
                            "vector of length 0."), within)),
      refusal(window(x, start = 5), sprintf("`start` must be %s, not 5.", within)),
      refusal(window(x, start = -Inf),
              sprintf("`start` must be %s, as one number or c(major, minor), not -Inf.", within)),
      refusal(window(x, start = 2, end = 1), "`start` (2) must not be after `end` (1)."),
      refusal(window(x, frequency = 3),
              "`frequency` must be the grid's frequency 4 divided by a whole number, not 3."),
      refusal(window(x, deltat = 0),
              "`deltat` must be the grid's step 0.25 times a whole number, not 0."),
      refusal(window(x, frequency = NA),
              paste("`frequency` must be the grid's frequency 4 divided by a whole number, not NA",
                    "(logical).")),
      refusal(window(x, frequency = 2, deltat = 0.5), "Give `frequency` or `deltat`, not both."),
      refusal(window(x, extend = NA),
              paste("`extend` must be FALSE: paths cannot be extended beyond their grid, not NA",
                    "(logical).")),
      refusal(x["a", ],
              sprintf("`i` must be %s (paths carry no names), not the string \"a\".", rows)),
      refusal(x[, NA], sprintf("`j` must be %s, not NA (logical).", columns)),
      refusal(x[Inf, ], sprintf("`i` must be %s, not Inf.", rows)),
      refusal(x[, 13], sprintf("`j` must be %s, not 13.", columns)),
      refusal(x[c(-1, 2), ], sprintf("`i` must be %s, not a double vector of length 2.", rows)),
      refusal(x[list(1), ], sprintf("`i` must be %s, not an object of class \"list\".", rows)),
      refusal(x[, rep(TRUE, 13)], sprintf("`j` must be %s, not a logical vector of length 13.",
                                          columns)),
      refusal(print(x, digits = NA),
              "`digits` must be a whole number from 1 to 22, not NA (logical)."),
      refusal(print(summary(x), n = 0),
              "`n` must be a whole number of rows of at least 1, or Inf, not 0."),
      refusal(print(summary(x), digits = "a"),
              "`digits` must be a whole number from 1 to 22, not the string \"a\".")
    )
    for (case in cases) expect_bad_argument(eval(case$expr), case$message)
  }
  expect_bad_argument(s[list(1)],
                      paste("`i` must be factors of the set (rate, equity, foreign), by name or",
                            "number, each at most once, not an object of class \"list\"."))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_bad_argument(plot(s, mfrow = NA),
                      paste("`mfrow` must be NULL or two whole numbers of at least 1 (rows and",
                            "columns of panels), not NA (logical)."))
  # A summary printed in one or two rows shows no made-up NA rows.
  for (n in 1:2) expect_false(any(grepl("NA", printed(summary(s$rate), n = n))))
  # What the checks let through is what the default methods give.
  expect_identical(window(s$rate, start = c(1, 2), end = 2, frequency = 2), s$rate[c(6, 8), ])
  expect_identical(window(s$rate, start = 0.9), s$rate[5:13, ])
  expect_identical(s$rate[c(TRUE, FALSE), -1], s$rate[seq(1, 13, by = 2), 2:12])
})

test_that("a data frame numbers the scenarios as the file does, streams subsets included", {
  theta <- c(0.02, 0.5, 0.01)
  rate <- sim_ou(10, 1, 0.5, 0.02, theta, rng = streams(1), scenarios = c(3, 7, 9))
  equity <- sim_gbm(10, 1, 0.5, 100, 0.05, 0.2, rng = streams(2), scenarios = c(3, 7, 9))
  declared <- simulate(scenario_model(rate = ou_model(theta, 0.02)), 10, rng = streams(1),
                       scenarios = c(4, 8, 2), horizon = 1, delta = 0.5)
  cases <- list(
    list(rate, c(3L, 7L, 9L)), list(rate[, 2:3], c(7L, 9L)),
    list(scenario_set(rate = rate, equity = equity), c(3L, 7L, 9L)),
    list(scenario_set(rate = rate, equity = equity)[, 3], 9L),
    list(declared, c(4L, 8L, 2L)), list(declared[, c(3, 1)], c(2L, 4L)),
    list(sim_ou(3, 1, 0.5, 0.02, theta), 1:3))
  file <- tempfile(fileext = ".csv")
  on.exit(unlink(file))
  for (case in cases) {
    frame <- as.data.frame(case[[1]])
    expect_identical(unique(frame$scenario), case[[2]])
    write_scenarios(case[[1]], file)
    expect_identical(unique(utils::read.csv(file, comment.char = "#")$scenario), case[[2]])
  }
  # Numbers given are taken as given.
  expect_identical(unique(as.data.frame(rate, scenarios = 11:13)$scenario), 11:13)
})
