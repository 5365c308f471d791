# The per-call work that small calls keep: the core count (R/cores-cache.R)
# and the fused plan of a declared model on a grid (R/fused-cache.R).

available_cores <- Quorrin:::available_cores
fused_plans <- Quorrin:::fused_plans

test_that("the kept core count follows the options and variables availableCores() reads", {
  variables <- c("_R_CHECK_LIMIT_CORES_", "BIOCPARALLEL_WORKER_NUMBER")
  old_options <- options(mc.cores = NULL, parallelly.availableCores.methods = NULL,
                         my_cores = NULL)
  old_variables <- Sys.getenv(variables, unset = NA)
  on.exit({
    options(old_options)
    Sys.unsetenv(variables)
    kept <- old_variables[!is.na(old_variables)]
    if (length(kept)) do.call(Sys.setenv, as.list(kept))
  }, add = TRUE)
  Sys.unsetenv(variables)
  all_cores <- parallelly::availableCores()
  expect_identical(available_cores(), all_cores)
  expect_identical(available_cores(), all_cores)
  skip_if(all_cores < 4, "the machine counts fewer than 4 cores")
  settings <- list(
    list(option = list(mc.cores = 2L)),
    list(option = list(mc.cores = 3L)),
    list(option = list(mc.cores = NULL), variable = c(`_R_CHECK_LIMIT_CORES_` = "TRUE")),
    list(variable = c(BIOCPARALLEL_WORKER_NUMBER = "3")),
    # A method of the user's own reads the option of its name.
    list(option = list(parallelly.availableCores.methods = c("system", "my_cores"),
                       my_cores = 2L)))
  for (setting in settings) {
    options(setting$option)
    Sys.unsetenv(variables)
    if (!is.null(setting$variable)) do.call(Sys.setenv, as.list(setting$variable))
    fresh <- parallelly::availableCores()
    expect_identical(available_cores(), fresh)
    expect_lt(fresh, all_cores)
    expect_identical(Quorrin:::check_threads(NULL, NULL), as.integer(fresh))
  }
  options(parallelly.availableCores.methods = NULL, my_cores = NULL)
  Sys.unsetenv(variables)
  expect_identical(available_cores(), all_cores)
})

test_that("simulate() of a declared model on a grid reuses its plan with the same bits", {
  today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
  abroad <- zero_curve(c(1, 5, 10), yields = c(0.03, 0.032, 0.034))
  drivers <- c("rate", "fx.spot", "fx.foreign", "equity")
  cor <- matrix(c(1, 0.1, 0.3, -0.2, 0.1, 1, 0.2, 0.15, 0.3, 0.2, 1, 0.05,
                  -0.2, 0.15, 0.05, 1), 4, dimnames = list(drivers, drivers))
  model <- scenario_model(
    rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, curve = today, method = "qe"),
    fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.006, 0.2, 0.008), x0 = 0.03,
                                                    curve = abroad)),
    equity = gbm_model(0.18, S0 = 100, jumps = jumps_double_exp(lambda = 1, eta_up = 25, eta_down = 20,
                                                         p_up = 0.4),
                       dividend = 0.02),
    cor = cor)
  # The same model with another start, which a cached plan must not serve.
  moved <- model
  moved$factors$rate$parameters$x0 <- 0.03
  uncached <- function(object, horizon, delta, ...) {
    fused_plans$entries <- list()
    simulate(object, 9, horizon = horizon, delta = delta, rng = streams(7), ...)
  }
  calls <- list(
    list(model, 2, 1 / 12), list(model, 2, 1 / 12), list(model, 2, 1 / 4),
    list(moved, 2, 1 / 12), list(model, 3, 1 / 12), list(model, 2, 1 / 12))
  # More grids than the cache keeps, then the first again.
  calls <- c(calls, lapply(1:9, function(k) list(model, k, 1 / 2)), calls[1])
  fused_plans$entries <- list()
  kept <- lapply(calls, function(a) {
    simulate(a[[1]], 9, horizon = a[[2]], delta = a[[3]], rng = streams(7))
  })
  expect_lte(length(fused_plans$entries), 8)
  fresh <- lapply(calls, function(a) uncached(a[[1]], a[[2]], a[[3]]))
  expect_identical(kept, fresh)
  expect_false(identical(kept[[1]]$rate, kept[[4]]$rate))
  # Antithetic pairs and a listed subset go through the same plan.
  fused_plans$entries <- list()
  expect_identical(
    simulate(model, 9, horizon = 2, delta = 1 / 12, rng = streams(7), antithetic = TRUE,
             scenarios = c(4, 1, 8)),
    uncached(model, 2, 1 / 12, antithetic = TRUE, scenarios = c(4, 1, 8)))
  # The deflator is paths of its own (no copy through a time series).
  deflator <- kept[[1]]$deflator
  expect_s3_class(deflator, "quorrin_paths")
  expect_identical(stats::tsp(deflator), stats::tsp(kept[[1]]$rate))
  expect_null(attr(deflator, "quorrin_model"))
})

test_that("small calls give the paths and sets that the full steps give", {
  theta <- c(0.02, 0.5, 0.01)
  # A run of all n scenarios records the numbers a listing of all of them records.
  all_n <- sim_ou(4, 1, 1 / 4, 0.02, theta, rng = streams(3))
  expect_identical(all_n, sim_ou(4, 1, 1 / 4, 0.02, theta, rng = streams(3), scenarios = 1:4))
  expect_identical(path_model(all_n)$scenarios, 1:4)
  # Streams whose fields are not as streams() makes them take the full check.
  loose <- structure(list(seed = 3L, algorithm = 3), class = "quorrin_streams")
  loose_paths <- sim_ou(4, 1, 1 / 4, 0.02, theta, rng = loose)
  expect_identical(as.vector(loose_paths), as.vector(all_n))
  expect_identical(path_model(loose_paths)$rng, loose)
  # sim_heston() makes its set without scenario_set()'s checks, and the same set.
  for (rng in list(streams(3), NULL)) {
    set.seed(3)
    h <- sim_heston(3, 1, 1 / 4, 100, 0.04, 1.5, 0.04, 0.3, -0.7, 0.05, rng = rng)
    expect_identical(h, scenario_set(price = h$price, variance = h$variance))
  }
})
