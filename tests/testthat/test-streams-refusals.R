# Refusals under streams: classed R errors before any native call, and
# classed C++ errors from the routines themselves for what R lets through.

test_that("bad seeds, streams, scenarios and threads are refused with a classed error", {
  bad <- list(
    quote(streams(-1)), quote(streams(1.5)), quote(streams(2^53)), quote(streams(NA)),
    quote(streams("1")), quote(streams(c(1, 2))), quote(streams(Inf)),
    quote(shocks(3, 1, 0.5, rng = 1)),
    quote(shocks(3, 1, 0.5, rng = structure(list(seed = -2), class = "quorrin_streams"))),
    # Streams of stream algorithm 1, as earlier versions made them.
    quote(shocks(3, 1, 0.5, rng = structure(list(seed = 2, algorithm = 1L),
                                            class = "quorrin_streams"))),
    quote(shocks(3, 1, 0.5, rng = structure(list(seed = 2), class = "quorrin_streams"))),
    quote(shocks(3, 1, 0.5, rng = streams(1), scenarios = 0)),
    quote(shocks(3, 1, 0.5, rng = streams(1), scenarios = 4)),
    quote(shocks(3, 1, 0.5, rng = streams(1), scenarios = 1.5)),
    quote(shocks(3, 1, 0.5, rng = streams(1), scenarios = c(1, NA))),
    quote(shocks(3, 1, 0.5, rng = streams(1), scenarios = numeric(0))),
    quote(shocks(3, 1, 0.5, rng = streams(1), scenarios = c(2, 1, 2))),
    quote(shocks(3, 1, 0.5, rng = streams(1), scenarios = "1")),
    quote(shocks(3, 1, 0.5, scenarios = 1)),
    quote(shocks(3, 1, 0.5, rng = streams(1), threads = 0)),
    quote(shocks(3, 1, 0.5, rng = streams(1), threads = -1)),
    quote(shocks(3, 1, 0.5, rng = streams(1), threads = 1.5)),
    quote(shocks(3, 1, 0.5, rng = streams(1), threads = NA)),
    quote(sim_ou(3, 1, 0.5, c(0, 1), c(0, 1, 1), rng = streams(1))),
    quote(sim_ou(3, 1, 0.5, c(0, NA, 1), c(0, 1, 1), rng = streams(1))),
    quote(sim_ou(3, 1, 0.5, 0, c(0, 1, 1), eps = matrix(0, 2, 3), rng = streams(1))),
    quote(sim_cir(3, 1, 0.5, c(0.01, -0.01, 0.02), c(0.02, 0.5, 0.1), rng = streams(1))),
    quote(sim_cir(3, 1, 0.5, 0.01, c(0.02, 0.5, 0), rng = streams(1))),
    quote(sim_gbm(3, 1, 0.5, c(100, 0, 100), 0.05, 0.2, rng = streams(1))),
    quote(sim_gbm(3, 1, 0.5, 100, 0.05, c(0.2, 0.2, 0.2), rng = streams(1))),
    quote(correlated_shocks(3, 1, 0.5, matrix(c(1, 2, 2, 1), 2), rng = streams(1)))
  )
  set.seed(5)
  before <- .Random.seed
  for (expr in bad) {
    expect_error(eval(expr), class = "quorrin_bad_argument", label = deparse1(expr))
    condition <- tryCatch(eval(expr), error = identity)
    expect_identical(conditionCall(condition), expr)
  }
  expect_identical(.Random.seed, before)
  # Streams of another stream algorithm would give other numbers than theirs.
  expect_error(sim_ou(3, 1, 0.5, 0, c(0, 1, 1),
                      rng = structure(list(seed = 2, algorithm = 0), class = "quorrin_streams")),
               class = "quorrin_stream_algorithm")
  expect_error(sim_cir(3, 1, 0.5, 0.01, c(0.02, 0.5, 0.1), method = "sqrt_euler",
                       rng = streams(1)), class = "quorrin_not_supported")
})

test_that("the routines refuse what R's checks would not pass", {
  scen <- as.double(1:3)
  cases <- list(
    list(quote(native("streamShocks", -1, 2L, 1L, scen)), "Invalid stream seed"),
    list(quote(native("streamShocks", 2^53, 2L, 1L, scen)), "Invalid stream seed"),
    list(quote(native("streamShocks", NaN, 2L, 1L, scen)), "Invalid stream seed"),
    list(quote(native("streamShocks", 1, -2L, 1L, scen)), "Invalid number of steps"),
    list(quote(native("streamShocks", 1, 2L, 0L, scen)), "Invalid number of threads"),
    list(quote(native("streamShocks", 1, 2L, 1L, c(1, 0))), "Invalid scenario number"),
    list(quote(native("streamShocks", 1, 2L, 1L, c(1, NA))), "Invalid scenario number"),
    list(quote(native("streamOU", 1, 2L, 0.5, 2L, 1L, 0, c(0, 1, 1), scen)), "Unknown OU method"),
    list(quote(native("streamOU", 1, 2L, 0.5, 0L, 1L, c(0, 1), c(0, 1, 1), scen)), "`x0` must"),
    list(quote(native("streamOUShifted", 1, 2L, 0.5, 0L, 1L, 0, c(0, 1, 1), c(0, 0), scen)),
         "`shift` must hold one value per time point"),
    list(quote(native("streamGBM", 1, 2L, 0.5, 1L, 1, matrix(0, 2, 2), 0.2, numeric(0), scen)),
         "`mu` must"),
    list(quote(native("streamGBM", 1, 2L, 0.5, 1L, 1, 0, c(1, 2, 3), numeric(0), scen)),
         "`sigma` must"),
    list(quote(native("streamGBM", 1, 2L, 0.5, 1L, 1, 0, 0.2, c(3, 1, 1, 1), scen)),
         "`jumps` must"),
    list(quote(native("streamCorrelated", 1, 2L, 1L, matrix(1, 2, 3), scen)), "square matrix"),
    list(quote(native("streamCIR", 1, 2L, 0.5, 3L, 1L, 0.01, c(0.02, 0.5, 0.1), scen)),
         "Unknown CIR method")
  )
  for (case in cases) {
    condition <- error_of(eval(case[[1]]))
    expect_true(inherits(condition, "C++Error"), label = deparse1(case[[1]]))
    expect_match(conditionMessage(condition), case[[2]], fixed = TRUE)
  }
  # A matrix with more columns than the scenarios read is fine; theta short is not.
  expect_identical(dim(native("streamGBM", 1, 2L, 0.5, 1L, 1, matrix(0, 2, 5), 0.2,
                              numeric(0), c(5, 1))), c(3L, 2L))
  expect_error(native("streamCIR", 1, 2L, 0.5, 0L, 1L, 0.01, c(0.1, 0.2), scen),
               class = "Rcpp::index_out_of_bounds")
})

test_that("a scenario number beyond n, zero scenarios and zero steps are handled", {
  expect_identical(dim(native("streamShocks", 1, 0L, 2L, scen <- c(3, 1))), c(0L, 2L))
  expect_identical(dim(native("streamShocks", 1, 4L, 2L, numeric(0))), c(4L, 0L))
  x <- sim_gbm(2, 0, 1, c(5, 7), 0.05, 0.2, rng = streams(1))
  expect_identical(unclass(x)[1, ], c(5, 7))
  expect_identical(native("streamShocks", 1, 3L, 1L, 2^52)[, 1],
                   native("streamShocks", 1, 3L, 4L, c(1, 2^52))[, 2])
})
