# Start values of listed scenarios under per-scenario streams: one per
# listed scenario or one per scenario of the set.

test_that("x0 and S0 with `scenarios` take one per listed scenario or per scenario of the set", {
  theta <- c(0.02, 0.5, 0.05)
  calls <- list(
    ou = function(start, ...) sim_ou(9, 2, 0.25, x0 = start, theta = theta, rng = streams(5), ...),
    cir = function(start, ...) {
      sim_cir(9, 2, 0.25, x0 = start, theta = theta, method = "qe", rng = streams(5), ...)
    },
    cir_exact = function(start, ...) sim_cir(9, 2, 0.25, x0 = start, theta = theta,
                                              rng = streams(5), ...),
    gbm = function(start, ...) sim_gbm(9, 2, 0.25, S0 = 100 * start, mu = 0.05, sigma = 0.2,
                                       jumps = jumps_lognormal(2, -0.05, 0.1), rng = streams(5),
                                       ...))
  start <- seq(0.01, 0.09, by = 0.01)
  for (name in names(calls)) {
    simulate <- calls[[name]]
    full <- simulate(start)
    for (listed in list(c(7, 2, 9), 4, c(9, 1:8)[1:8])) {
      per_listed <- simulate(start[listed], scenarios = listed)
      per_set <- simulate(start, scenarios = listed)
      expect_identical(unclass(per_listed)[, seq_along(listed)],
                       unclass(full)[, listed], info = name)
      expect_identical(unclass(per_set)[, seq_along(listed)], unclass(full)[, listed],
                       info = name)
      given <- path_model(per_listed)$parameters[[if (name == "gbm") "S0" else "x0"]]
      expect_identical(given, (if (name == "gbm") 100 else 1) * start[listed], info = name)
    }
  }
  # A vector of n is one per scenario of the set even when all n are listed.
  expect_identical(unclass(calls$ou(start, scenarios = 9:1))[, 1:9],
                   unclass(calls$ou(start))[, 9:1])
  expect_bad_argument(calls$ou(1:3 / 100, scenarios = c(6, 2)),
                      paste("`x0` must be a finite number, or a vector of 9 (one per scenario",
                            "of the set) or of 2 (one per listed scenario) of them, not a double",
                            "vector of length 3."))
  expect_bad_argument(calls$gbm(c(0.01, -0.01), scenarios = c(6, 2)),
                      paste("`S0` must be a positive finite number, or a vector of 9 (one per",
                            "scenario of the set) or of 2 (one per listed scenario) of them, not",
                            "a double vector of length 2."))
})
