# Under gctorture R collects garbage at every allocation, so an object the
# library forgot to protect is freed at once and the result, or the error,
# comes out different from the same call without torture.

torture_cases <- function() {
  shocks <- matrix(c(-1L, 0L, 2L, 1L, -2L, 1L), 2, 3)
  theta <- c(0.02, 0.5, 0.1)
  gbm <- function(...) list(3L, 2L, 1, 100, shocks, abs(shocks), ...)
  mean_reverting <- function(name) list(
    list(name, 3L, 2L, 1, 0.03, theta, shocks),
    # eps is coerced to a new double matrix, alive while theta fails.
    list(name, 3L, 2L, 1, 0.03, "a", shocks),
    # The result exists when the missing row is found.
    list(name, 3L, 2L, 1, 0.03, theta, matrix(0, 1, 3))
  )
  c(
    list(list("rnormQVRcpp", 3L, 2L), list("rnormQVRcpp", 3L, "a")),
    list(list("TAGcorecpp", 1:4, c(1, 3), c(3L, 5L), 4L, 2L),
         list("TAGcorecpp", 1:4, c(1, 3), c(3L, 5L), 5L, 2L)),
    mean_reverting("rOUQVRcpp"), mean_reverting("rOUQVRcppexact"),
    mean_reverting("rCIRQVRcpp"), mean_reverting("rCIRQVRcppexact"),
    mean_reverting("rCIRtruncatedeuler"), mean_reverting("rCIRqe"),
    list(c("rGBMQVRcpp", gbm(shocks)), c("rGBMQVRcpp", gbm(shocks[, 1:2]))),
    list(c("rGBMjumpsnormQVRcpp", gbm(0.5, -0.1, 0.2, shocks)),
         c("rGBMjumpsnormQVRcpp", gbm(0.5, -0.1, 0.2, shocks[1, , drop = FALSE]))),
    list(c("rGBMjumpskouQVRcpp", gbm(0.5, 10, 5, 0.4, shocks)),
         c("rGBMjumpskouQVRcpp", gbm(0.5, 10, 5, 0.4, "a"))),
    step_params_cases(shocks),
    list(list("rnormcorrelated", 3L, 2L, cholesky),
         # The integer factor is coerced to a new double matrix before it fails.
         list("rnormcorrelated", 3L, 2L, matrix(1L, 2, 3))),
    stream_cases(),
    heston_cases(shocks),
    # x is coerced to a new double vector before the width or the scenarios fail.
    list(list("vectorMath", c(-1L, 0L, 800L), 2L, 0L), list("vectorMath", 1:3, 3L, 0L),
         list("vectorMath", c(0.5, 2), 1L, 1L),
         list("streamNormals", 7, 3L, 1L, c(3, 1)), list("streamNormals", 7, 3L, 0L, c(3L, 0L)),
         list("streamNormalSummary", 7, 1000L, 1L, c(1L, 2L), c(3, 1)),
         list("streamNormalSummary", 7, 3L, 1L, 1:2, c(1, NA)),
         list("vectorWidth", 1L), list("vectorWidth", 0L), list("vectorWidth", 3L),
         list("streamVariates", 7, 50L, 3L, 40, 0.3), list("streamVariates", 7, 5L, 1L, 0.3, 2L),
         list("streamVariates", 7, 5L, 4L, 1, 1)),
    list(list("declarations")),
    # Each model's own, from its helper-model file.
    unlist(lapply(registered_model_cases("torture"), function(cases) cases()), recursive = FALSE)
  )
}

# Heston on R's generators and under streams: successes with and without
# jumps, and refusals after the integer matrices are coerced.
heston_cases <- function(shocks) {
  params <- c(1.5, 0.04, 0.5, -0.7, 0)
  list(list("rHestonQE", 2L, 0.5, c(100, 90, 80), 0.04, params, 0.03, shocks, shocks,
            matrix(0, 0, 0)),
       list("rHestonQE", 2L, 0.5, 100, c(0.04, 0.05, 0.06), params, shocks, shocks, shocks,
            shocks / 10),
       list("rHestonQE", 2L, 0.5, 100, 0.04, params, 0.03, shocks, shocks[, 1:2], shocks),
       list("streamHeston", 7, 3L, 0.5, 2L, c(100, 90, 80), 0.04, params, 0.03,
            c(1, 2, -0.1, 0.2), c(3, 1)),
       list("streamHeston", 7, 3L, 0.5, 2L, 100, 0.04, params, 0.03, c(2, 2, 10, 5, 0.4),
            c(3, 1)),
       list("streamHeston", 7, 3L, 0.5, 2L, 100, 0.04, c(1, 2, 3), 0.03, numeric(0), c(3, 1)))
}

cholesky <- t(chol(matrix(c(1, 0.6, 0.6, 1), 2)))

# Drift and volatility one value per step, or integer matrices coerced to
# new double ones; the start price one per scenario. The failures come
# after those coercions: a per-step drift one value short, then a start
# price short of the scenarios (the last check).
step_params_cases <- function(shocks) {
  laws <- list(rGBMstepparams = list(), rGBMjumpsnormstepparams = list(0.5, -0.1, 0.2),
               rGBMjumpskoustepparams = list(0.5, 10, 5, 0.4))
  unlist(lapply(names(laws), function(name) {
    call <- function(S0, mu, sigma) c(list(name, 3L, 2L, 1, S0, mu, sigma), laws[[name]],
                                      list(shocks))
    list(call(c(100, 90, 80), c(0.01, 0.02), c(0.2, 0.3)),
         call(c(100, 90, 80), shocks, abs(shocks)),
         call(c(100, 90, 80), 0.01, abs(shocks)),
         call(c(100, 90), c(0.01, 0.02), abs(shocks)))
  }), recursive = FALSE)
}

# The kernels under streams, on two threads: a success per scheme and jump
# law, and a refusal found after the arguments are converted.
stream_cases <- function() {
  scenarios <- c(3, 1)
  ou <- function(...) list("streamOU", 7, 3L, 0.5, ..., 2L, c(0.03, 0.01, 0.02),
                           c(0.02, 0.5, 0.1), scenarios)
  cir <- function(code, params) list("streamCIR", 7, 3L, 0.5, code, 2L, 0.02, params, scenarios)
  gbm <- function(jumps, sigma = 0.2) {
    list("streamGBM", 7, 3L, 0.5, 2L, c(100, 90, 80), c(0.01, 0.02, 0.03), sigma, jumps,
         scenarios)
  }
  g2 <- function(output, phi = rep(0.02, 4)) {
    list("streamG2", 7, 3L, 0.5, output, 2L, c(0.5, 0.01, 0.05, 0.008, -0.7), c(0, 0), phi,
         c(0.4, 0.5, 0.004, 0.002, 0.001, 0.01, 0.01, 0.01), scenarios)
  }
  # All the outputs, r and the deflator, then a flag refused after the
  # arguments are converted.
  g2_outputs <- function(factors, deflated) {
    list("streamG2Outputs", 7, 3L, 0.5, factors, deflated, 2L, c(0.5, 0.01, 0.05, 0.008, -0.7),
         c(0, 0), rep(0.02, 4), c(0.4, 0.5, 0.004, 0.002, 0.001, 0.01, 0.01, 0.01), scenarios)
  }
  list(list("streamShocks", 7, 3L, 2L, scenarios),
       list("streamShocks", 7, 3L, 2L, c(1, 0)),
       list("streamCorrelated", 7, 3L, 2L, cholesky, scenarios),
       list("streamCorrelated", 7, 3L, 2L, matrix(1L, 2, 3), scenarios),
       ou(0L), ou(1L), ou(2L),
       list("allFinite", matrix(c(1, 2, Inf, 4), 2)), list("allFinite", c(1L, NA)),
       list("streamOUShifted", 7, 3L, 0.5, 0L, 2L, c(0.03, 0.01, 0.02), c(0.02, 0.5, 0.1),
            c(0.01, 0.02, 0.03, 0.04), scenarios),
       list("streamOUShifted", 7, 3L, 0.5, 1L, 2L, 0.03, c(0.02, 0.5, 0.1), c(0.01, 0.02),
            scenarios),
       cir(0L, c(0.5, 0.01, 1.6)), cir(0L, c(0.5, 0.01, 0.6)),
       cir(1L, c(0.03, 0.5, 0.1)), cir(2L, c(0.03, 0.5, 0.1)), cir(3L, c(0.03, 0.5, 0.1)),
       gbm(numeric(0)), gbm(c(1, 2, -0.1, 0.2)), gbm(c(2, 2, 10, 5, 0.4)),
       gbm(numeric(0), matrix(1L, 3, 3)), gbm(c(3, 1, 1, 1)),
       fused_rate_and_asset(c(1, 6, 1, 0, 0.03, 0.02, 0.5, 0.1), 0L),
       fused_rate_and_asset(c(2, 10, 1, 0, 0.03, 0.78, 0.01, 0.8, 0, 0.001, 0.002, 0.003), 1L),
       fused_rate_and_asset(c(2, 6, 1, 1, 0.03, 0.02, 0.5, 0.1, 9), 0L),
       g2(0L), g2(2L), g2(3L), g2(4L), g2(1L, phi = c(0.02, 0.02)),
       g2_outputs(1L, 1L), g2_outputs(0L, 1L), g2_outputs(2L, 0L),
       fused_g2_heston(c(1, 0.5, -0.1, 0.2)), fused_g2_heston(c(2, 2, 10, 5, 0.4)),
       fused_g2_heston(0, xi = 0))
}

# The fused kernel with a G2++ rate (r, x, y) and a Heston or Bates asset
# (price, variance) on four drivers; with xi = 0 the Heston record is
# refused after the G2++ one is read.
fused_g2_heston <- function(law, xi = 0.5) {
  factor <- t(chol(matrix(c(1, -0.7, 0.3, 0, -0.7, 1, 0, 0, 0.3, 0, 1, -0.6, 0, 0, -0.6, 1), 4)))
  g2 <- c(4, 13, 1, 2, 0.5, 0.01, 0.05, 0.008, -0.7, 0, 0, 0.02, 0.021, 0.022, 0.023)
  heston <- c(5, 11 + length(law), 3, 4, 100, 0.04, 1.5, 0.04, xi, -0.6, -0.05, 0.01, 1, law)
  list("streamScenario", 7, 3L, 0.5, 2L, 1L, 1L, factor, c(g2, heston), c(3, 1))
}

test_that("every declared routine has a case under gctorture", {
  declared <- names(native_declarations()$routines)
  tortured <- vapply(torture_cases(), function(case) case[[1]], character(1))
  expect_identical(setdiff(declared, tortured), character(0))
})

test_that("every routine keeps its objects protected, on success and on failure", {
  skip_if_not_installed("callr")
  # In a fresh process the heap is small and each of the many collections quick.
  outcomes <- callr::r(function(cases) {
    native <- function(name, ...) {
      .Call(get(paste0("_Quorrin_", name), envir = asNamespace("Quorrin")), ...)
    }
    outcome <- function(case) {
      tryCatch(list(value = do.call(native, case)),
               error = function(e) list(class = class(e), message = conditionMessage(e)))
    }
    lapply(cases, function(case) {
      set.seed(6)
      plain <- outcome(case)
      set.seed(6)
      gctorture(TRUE)
      tortured <- tryCatch(outcome(case), finally = gctorture(FALSE))
      list(plain = plain, tortured = tortured)
    })
  }, list(torture_cases()), libpath = .libPaths())
  for (k in seq_along(outcomes)) {
    expect_identical(outcomes[[k]]$tortured, outcomes[[k]]$plain,
                     label = paste(torture_cases()[[k]][[1]], "case", k, "under gctorture"))
  }
})
