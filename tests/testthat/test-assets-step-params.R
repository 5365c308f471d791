# The step-parameter routines read a per-step drift or volatility with a
# column stride of 0 and a start price per scenario; their paths must be
# those of the widened matrices, and with jumps the same draws in the same
# order. Sizes cross the walk's interleaving (n around 8) and the jump
# store's tiles (1 step below 59 steps, 4 at 125, 16 from 480), with steps
# left over after the last full tile.

step_routines <- list(
  gbm = list(wide = "rGBMQVRcpp", strided = "rGBMstepparams", jumps = list()),
  norm = list(wide = "rGBMjumpsnormQVRcpp", strided = "rGBMjumpsnormstepparams",
              jumps = list(2, 0.1, 0.3)),
  kou = list(wide = "rGBMjumpskouQVRcpp", strided = "rGBMjumpskoustepparams",
             jumps = list(2, 8, 5, 0.4))
)

call_routine <- function(name, n, horizon, delta, S0, mu, sigma, jumps, eps) {
  do.call(native, c(list(name, n, horizon, delta, S0, mu, sigma), jumps, list(eps)))
}

test_that("per-step and shared parameters give the bits of the widened matrices", {
  shapes <- list(c(n = 1, steps = 1), c(n = 7, steps = 15), c(n = 9, steps = 16),
                 c(n = 33, steps = 40), c(n = 8, steps = 125), c(n = 3, steps = 483))
  for (shape in shapes) {
    n <- as.integer(shape[["n"]])
    steps <- as.integer(shape[["steps"]])
    set.seed(steps)
    inputs <- asset_inputs(n, steps)
    mu_step <- runif(steps, -0.1, 0.2)
    sigma_step <- runif(steps, 0.05, 0.5)
    wide <- function(v) matrix(v, steps, n)
    forms <- list(list(mu_step, sigma_step), list(mu_step, inputs$sigma),
                  list(inputs$mu, sigma_step), list(inputs$mu, inputs$sigma))
    for (name in names(step_routines)) {
      routine <- step_routines[[name]]
      for (form in forms) {
        expected <- seeded(5, call_routine(routine$wide, n, steps, 1, 100,
                                           if (is.matrix(form[[1]])) form[[1]] else wide(form[[1]]),
                                           if (is.matrix(form[[2]])) form[[2]] else wide(form[[2]]),
                                           routine$jumps, inputs$eps))
        actual <- seeded(5, call_routine(routine$strided, n, steps, 1, 100, form[[1]], form[[2]],
                                         routine$jumps, inputs$eps))
        expect_identical(actual, expected, label = paste(name, n, steps))
      }
    }
  }
})

test_that("a start price per scenario gives each column of single-scenario calls", {
  n <- 6L
  steps <- 18L
  set.seed(3)
  inputs <- asset_inputs(n, steps)
  S0 <- c(50, 80, 100, 120, 1e-3, 7)
  for (name in names(step_routines)) {
    routine <- step_routines[[name]]
    paths <- call_routine(routine$strided, n, steps, 1, S0, inputs$mu, inputs$sigma,
                          routine$jumps, inputs$eps)
    # Without jumps each column depends on its own inputs only.
    if (name == "gbm") {
      for (j in seq_len(n)) {
        single <- call_routine(routine$wide, 1L, steps, 1, S0[j], inputs$mu[, j, drop = FALSE],
                               inputs$sigma[, j, drop = FALSE], list(), inputs$eps[, j, drop = FALSE])
        expect_identical(paths[, j], single[, 1])
      }
    } else {
      # With jumps the draws interleave scenarios; the oracle draws them.
      set.seed(4)
      paths <- call_routine(routine$strided, n, steps, 1, S0, inputs$mu, inputs$sigma,
                            routine$jumps, inputs$eps)
      set.seed(4)
      oracle <- asset_oracles[[name]](n, steps, 1, 1, inputs$mu, inputs$sigma, inputs$eps)
      # The oracle starts every scenario at 1; prices scale with the start.
      expect_equal(paths, sweep(oracle, 2, S0, `*`), tolerance = 1e-12)
      expect_identical(paths[1, ], S0)
    }
  }
})

test_that("short inputs are refused before anything is drawn", {
  set.seed(8)
  inputs <- asset_inputs(4, 5)
  cases <- list(
    list(mu = inputs$mu, sigma = inputs$sigma, S0 = 100, eps = inputs$eps[, 1:3],
         message = column_error(3)),
    list(mu = inputs$mu, sigma = runif(4), S0 = 100, eps = inputs$eps,
         message = index_error(4)),
    list(mu = inputs$mu[1:4, ], sigma = inputs$sigma, S0 = 100, eps = inputs$eps,
         message = row_error(4)),
    list(mu = inputs$mu, sigma = inputs$sigma, S0 = c(1, 2, 3), eps = inputs$eps,
         message = index_error(3)),
    list(mu = inputs$mu, sigma = inputs$sigma, S0 = numeric(0), eps = inputs$eps,
         message = index_error(0))
  )
  for (case in cases) {
    for (routine in step_routines) {
      set.seed(1)
      before <- stored_seed()
      expect_native_error(
        call_routine(routine$strided, 4L, 5L, 1, case$S0, case$mu, case$sigma, routine$jumps,
                     case$eps),
        bounds_class, case$message)
      expect_identical(stored_seed(), before)
    }
  }
  # Nothing is read without steps or scenarios.
  expect_identical(native("rGBMstepparams", 3L, 0L, 1, 100, numeric(0), numeric(0),
                          matrix(0, 0, 0)), matrix(100, 1, 3))
})

test_that("sim_gbm gives the same paths and draws as before it stopped widening", {
  kou <- jumps_double_exp(2, 20, 10, 0.4)
  steps <- 24
  for (jumps in list(NULL, kou, jumps_lognormal(1, -0.1, 0.2))) {
    for (mu in list(0.05, seq(0, 0.1, length.out = steps))) {
      set.seed(6)
      paths <- sim_gbm(11, 2, 1 / 12, 100, mu, 0.2, jumps = jumps)
      set.seed(6)
      eps <- shocks(11, 2, 1 / 12)
      wide <- function(v) matrix(as.double(v), steps, 11)
      routine <- if (is.null(jumps)) "gbm" else if (jumps$model == "lognormal") "norm" else "kou"
      law <- switch(routine, gbm = list(), norm = list(1, -0.1, 0.2), kou = list(2, 20, 10, 0.4))
      direct <- call_routine(step_routines[[routine]]$wide, 11L, 2L, 1 / 12, 100, wide(mu),
                             wide(0.2), law, eps)
      expect_identical(unclass(paths)[, ], direct)
    }
  }
})
