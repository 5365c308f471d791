interval_mean <- function(x, lower, upper, nx, nout) {
  native("TAGcorecpp", x, lower, upper, nx, nout)
}

# Restatement: per interval, the values inside added one by one in
# increasing order (R's sum() would accumulate in extended precision).
interval_mean_oracle <- function(x, lower, upper, nx, nout) {
  vapply(seq_len(nout), function(i) {
    total <- 0
    count <- 0L
    for (v in x[seq_len(max(nx, 0))]) {
      if (isTRUE(v >= lower[i] && upper[i] > v)) {
        total <- total + v
        count <- count + 1L
      }
    }
    total / count
  }, numeric(1))
}

test_that("means of the values in half-open intervals, NaN for empty ones", {
  cases <- list(
    # lower bound inclusive, upper bound exclusive
    list(x = c(1, 2, 3, 4), lower = c(1, 3), upper = c(3, 5), nx = 4L, nout = 2L,
         want = c(1.5, 3.5)),
    list(x = c(1, 2, 3), lower = c(10, 2), upper = c(20, 2), nx = 3L, nout = 2L,
         want = c(NaN, NaN)),
    # only the first nx values and nout intervals are used
    list(x = c(1, 2, 100), lower = c(0, 5, 7), upper = c(1000, 6), nx = 2L, nout = 1L,
         want = 1.5),
    # NaN and NA values are never counted; a NaN bound empties its interval
    list(x = c(1, NaN, NA, 3), lower = c(-Inf, NaN, 0), upper = c(Inf, Inf, NaN),
         nx = 4L, nout = 3L, want = c(2, NaN, NaN)),
    # infinite bounds are numbers: -Inf is counted, +Inf never is
    list(x = c(-Inf, 1, 2, Inf), lower = c(-Inf, 0), upper = c(Inf, Inf), nx = 4L, nout = 2L,
         want = c(-Inf, 1.5)),
    list(x = Inf, lower = -Inf, upper = Inf, nx = 1L, nout = 1L, want = NaN),
    # no values: every interval is empty and nothing is read
    list(x = numeric(0), lower = numeric(0), upper = numeric(0), nx = 0L, nout = 3L,
         want = rep(NaN, 3)),
    list(x = numeric(0), lower = numeric(0), upper = numeric(0), nx = -2L, nout = 1L,
         want = NaN),
    # no intervals: an empty result, nothing is read
    list(x = numeric(0), lower = numeric(0), upper = numeric(0), nx = 5L, nout = 0L,
         want = numeric(0))
  )
  for (case in cases) {
    got <- interval_mean(case$x, case$lower, case$upper, case$nx, case$nout)
    # identical() tells NaN from NA.
    expect_identical(got, case$want)
  }
})

test_that("without values, no bound is read and every mean is the NaN of an empty interval", {
  # Bounds far shorter than nout: reading them would leave the vectors.
  # (Bounds of 20 values have memory of their own, whose end the sanitizers
  # watch.)
  got <- interval_mean(numeric(0), stats::runif(20), stats::runif(20), 0L, 50000L)
  empty <- interval_mean(1, 5, 6, 1L, 1L)
  expect_identical(writeBin(got, raw()), rep(writeBin(empty, raw()), 50000))
})

test_that("sums are added in increasing order, interval by interval", {
  set.seed(17)
  x <- c(rnorm(300) * 10^runif(300, -3, 6), NaN, NA, -Inf, Inf, 0, -0)
  x <- sample(x)
  # 19 intervals: blocks of them share a pass over the sample, and the last
  # block is a partial one.
  for (nout in c(1L, 8L, 19L)) {
    lower <- c(-Inf, sort(rnorm(nout - 1) * 100))
    upper <- c(Inf, lower[-1] + runif(nout - 1, 0, 500))
    for (nx in c(1L, 7L, length(x))) {
      expect_identical(interval_mean(x, lower, upper, nx, nout),
                       interval_mean_oracle(x, lower, upper, nx, nout))
    }
  }
})

test_that("short vectors fail at the first read past their end", {
  cases <- list(
    list(x = numeric(0), lower = 1, upper = 2, nx = 1L, nout = 1L, want = index_error(0)),
    list(x = c(1, 2, 3), lower = c(0, 0), upper = c(9, 9), nx = 5L, nout = 2L,
         want = index_error(3)),
    list(x = c(1, 2), lower = 0, upper = c(9, 9, 9), nx = 2L, nout = 3L,
         want = index_error(1)),
    list(x = c(1, 2), lower = c(0, 0, 0), upper = c(9, 9), nx = 2L, nout = 3L,
         want = index_error(2)),
    # lower is read before upper within an interval
    list(x = c(1, 2), lower = c(0, 0), upper = c(9, 9), nx = 2L, nout = 3L,
         want = index_error(2)),
    # interval 0 finds x short before later intervals find their bounds missing
    list(x = c(1, 2, 3), lower = 0, upper = 9, nx = 5L, nout = 3L, want = index_error(3)),
    # ... but its own bounds are read at the first value, before x runs out
    list(x = c(1, 2, 3), lower = numeric(0), upper = 9, nx = 5L, nout = 3L,
         want = index_error(0)),
    # an interval beyond the shorter bound fails although no value falls in it
    list(x = c(1, 2), lower = c(0, 100), upper = c(9, 200), nx = 2L, nout = 3L,
         want = index_error(2)),
    # the upper bounds run out first at interval 1
    list(x = c(1, 2), lower = c(0, 0, 0), upper = 9, nx = 2L, nout = 3L,
         want = index_error(1))
  )
  for (case in cases) {
    expect_native_error(interval_mean(case$x, case$lower, case$upper, case$nx, case$nout),
                        bounds_class, case$want)
  }
})

test_that("a negative number of intervals is refused before anything is read", {
  expect_native_error(interval_mean(numeric(0), numeric(0), numeric(0), 3L, -1L),
                      "quorrin::size_error",
                      "Cannot create a vector of -1 elements: the length must not be negative.")
})

test_that("scalars are converted first, then upper, lower and x", {
  type_error <- function(type) {
    sprintf("Not compatible with requested type: [type=%s; target=double].", type)
  }
  expect_native_error(interval_mean("a", 1, 2, integer(0), 1L), "Rcpp::not_compatible",
                      "Expecting a single value: [extent=0].")
  expect_native_error(interval_mean("a", list(1), "b", 1L, 1L), "Rcpp::not_compatible",
                      type_error("character"))
  expect_native_error(interval_mean("a", list(1), 2, 1L, 1L), "Rcpp::not_compatible",
                      type_error("list"))
})

test_that("bounds shared, repeated, signed-zero, infinite or NaN give the plain scan's sums", {
  # With many values each is looked up once among the intervals' bounds;
  # with few values and many overlapping intervals every pair is compared.
  # Both must give the bits of the interval-by-interval scan.
  set.seed(23)
  special <- c(NaN, NA, -Inf, Inf, 0, -0, 1, 1, 2)
  for (values in c(6L, 400L)) {
    for (round in 1:10) {
      x <- sample(c(rnorm(values) * 10^runif(values, -3, 6), special))
      lower <- sample(c(x[1:12], -Inf, Inf, NaN, 0, -0, 1))
      upper <- sample(c(x[13:24], Inf, -Inf, NaN, 0, 1, 2))
      expect_identical(interval_mean(x, lower, upper, length(x), length(lower)),
                       interval_mean_oracle(x, lower, upper, length(x), length(lower)))
    }
  }
})
