# Black-Karasinski: r = exp(x), x the Ornstein-Uhlenbeck process of sim_ou()
# started at log(r0).

bk_theta <- c(0.5 * log(0.03), 0.5, 0.2)

# The portable log and exp of the stream kernels, elementwise.
portable <- function(x, fn) {
  values <- native("vectorMath", as.double(x), 1L, c(exp = 0L, log = 1L)[[fn]])
  if (is.matrix(x)) matrix(values, nrow(x)) else values
}

values_of <- function(x) {
  x <- unclass(x)
  attributes(x) <- list(dim = dim(x))
  x
}

test_that("under R's generators a path is exp() of sim_ou()'s from log(r0), bit for bit", {
  cases <- list(
    list(method = "exact", theta = bk_theta, r0 = 0.02, delta = 1 / 12),
    list(method = "euler", theta = bk_theta, r0 = 0.02, delta = 1 / 12),
    # A tiny speed takes the exact law through the Euler recursion.
    list(method = "exact", theta = c(1e-9 * log(0.03), 1e-9, 0.2), r0 = 0.02, delta = 0.5),
    list(method = "exact", theta = c(0, 0, 0.3), r0 = 1.5, delta = 0.25),
    # One start rate per scenario, simulated in groups of equal start value.
    list(method = "euler", theta = bk_theta, r0 = c(0.01, 0.05, 0.01, 0.2, 0.05), delta = 1),
    # A horizon that is not a whole number of steps.
    list(method = "exact", theta = bk_theta, r0 = 0.02, delta = 0.3))
  for (case in cases) {
    label <- paste(case$method, format(case$theta[2]), length(case$r0), case$delta)
    set.seed(3)
    r <- sim_bk(5, 3, case$delta, case$r0, case$theta, method = case$method)
    set.seed(3)
    x <- sim_ou(5, 3, case$delta, log(case$r0), case$theta, method = case$method)
    expect_identical(values_of(r)[-1, ], exp(values_of(x)[-1, ]), label = label)
    expect_identical(values_of(r)[1, ], rep_len(as.double(case$r0), 5), label = label)
    expect_identical(stats::tsp(r), stats::tsp(x), label = label)
  }
  # Given shocks, in blocks: the same as sim_ou() with the same shocks and blocks.
  set.seed(4)
  eps <- shocks(7, 2, 0.5)
  expect_identical(values_of(sim_bk(7, 2, 0.5, 0.04, bk_theta, eps = eps, chunk_size = 3))[-1, ],
                   exp(values_of(sim_ou(7, 2, 0.5, log(0.04), bk_theta, eps = eps))[-1, ]))
  expect_identical(path_model(sim_bk(2, 1, 1, 0.04, bk_theta))$parameters,
                   list(r0 = 0.04, theta = bk_theta))
})

test_that("under streams a path is the portable exp() of the OU stream path from the portable log(r0)", {
  for (method in c("exact", "euler")) {
    r0 <- c(0.02, 0.07, 0.02, 0.5)
    r <- sim_bk(4, 5, 0.25, r0, bk_theta, method = method, rng = streams(11))
    x <- sim_ou(4, 5, 0.25, portable(r0, "log"), bk_theta, method = method, rng = streams(11))
    expect_identical(values_of(r)[-1, ], portable(values_of(x)[-1, ], "exp"), label = method)
    expect_identical(values_of(r)[1, ], r0, label = method)
    # A scenario's path does not depend on the scenarios listed nor the threads.
    some <- sim_bk(4, 5, 0.25, r0[c(4, 2)], bk_theta, method = method, rng = streams(11),
                   scenarios = c(4, 2), threads = 2)
    expect_identical(values_of(some), values_of(r)[, c(4, 2)], label = method)
    expect_identical(path_model(some)$scenarios, c(4L, 2L), label = method)
  }
})

test_that("log r at the horizon has the exact scheme's Gaussian law", {
  theta <- c(0.8 * log(0.04), 0.8, 0.3)
  r0 <- 0.01
  horizon <- 4
  k <- exp(-theta[2] * horizon)
  mean <- log(r0) * k + theta[1] / theta[2] * (1 - k)
  variance <- theta[3]^2 * (1 - k^2) / (2 * theta[2])
  n <- 20000
  for (rng in list(NULL, streams(5))) {
    set.seed(5)
    x <- log(values_of(sim_bk(n, horizon, 1, r0, theta, rng = rng))[horizon + 1, ])
    label <- if (is.null(rng)) "R's generators" else "streams"
    expect_lt(abs(mean(x) - mean) / sqrt(variance / n), 4, label = label)
    expect_lt(abs(var(x) - variance) / (variance * sqrt(2 / (n - 1))), 4, label = label)
  }
})

test_that("a bad start rate or theta is refused alike under both sources", {
  cases <- list(
    list(quote(sim_bk(3, 1, 0.5, 0, bk_theta)), "`r0` must be a positive finite number"),
    list(quote(sim_bk(3, 1, 0.5, -0.01, bk_theta)), "`r0` must be a positive finite number"),
    list(quote(sim_bk(3, 1, 0.5, c(0.01, 0, 0.02), bk_theta)), "one per scenario"),
    list(quote(sim_bk(3, 1, 0.5, 0.02, c(-1, 0.5, -0.2))), "`theta\\[3\\]` must be"),
    list(quote(sim_bk(3, 1, 0.5, 0.02, c(-1, NA, 0.2))), "`theta` must be"),
    list(quote(sim_bk(3, 1, 0.5, 0.02, c(-1, 0, 0.2))), "must not be 0 in the exact"))
  for (case in cases) {
    label <- deparse1(case[[1]])
    plain <- error_of(eval(case[[1]]))
    expect_s3_class(plain, "quorrin_bad_argument")
    expect_match(conditionMessage(plain), case[[2]], label = label)
    streamed <- case[[1]]
    streamed$rng <- quote(streams(1))
    streamed <- error_of(eval(streamed))
    expect_identical(class(streamed), class(plain), label = label)
    expect_identical(conditionMessage(streamed), conditionMessage(plain), label = label)
  }
  expect_error(bk_model(bk_theta, r0 = 0), class = "quorrin_bad_argument",
               regexp = "`r0` must be a positive finite number")
  # The native routines refuse a start rate the R side would not pass.
  expect_error(native("rBK", 1L, 1L, 1, 0, 0L, bk_theta, matrix(0, 1, 1)), "`r0` must be")
  expect_error(native("streamBK", 1, 1L, 1, 0L, 1L, c(0.1, -1), bk_theta, c(2, 1)),
               "`r0` must be a positive finite number, not -1")
  expect_error(native("streamBK", 1, 1L, 1, 2L, 1L, 0.1, bk_theta, 1), "Unknown Black-Karasinski")
})

test_that("as a declared factor under R's generators the set is the one built by hand", {
  cor <- matrix(c(1, -0.4, -0.4, 1), 2, dimnames = rep(list(c("r", "eq")), 2))
  declare <- function(measure) {
    scenario_model(r = bk_model(bk_theta, 0.02, method = "euler", premium = 0.1),
                   eq = gbm_model(0.2, S0 = 100), cor = cor, measure = measure)
  }
  model <- declare("risk_neutral")
  set <- simulate(model, 6, seed = 9, horizon = 2, delta = 0.25)
  set.seed(9)
  eps <- correlated_shocks(6, 2, 0.25, cor)
  r <- values_of(sim_bk(6, 2, 0.25, 0.02, bk_theta, eps = eps$r, method = "euler"))
  k <- nrow(r)
  deflator <- matrix(1, k, 6)
  for (i in seq_len(k - 1)) {
    deflator[i + 1, ] <- deflator[i, ] * exp(-((r[i, ] + r[i + 1, ]) / 2) * 0.25)
  }
  mu <- log(deflator[-k, ] / deflator[-1, ]) / 0.25
  eq <- sim_gbm(6, 2, 0.25, 100, mu, 0.2, eps = eps$eq)
  expect_identical(values_of(set$r), r)
  expect_identical(values_of(set$deflator), deflator)
  expect_identical(values_of(set$eq), values_of(eq))
  # The real-world measure raises theta[1], the drift of log r, by premium theta[3].
  real <- simulate(declare("real_world"), 6, seed = 9, horizon = 2, delta = 0.25)
  theta <- bk_theta + c(0.1 * bk_theta[3], 0, 0)
  expect_identical(values_of(real$r),
                   values_of(sim_bk(6, 2, 0.25, 0.02, theta, eps = eps$r, method = "euler")))
})

test_that("as a declared factor under streams a scenario depends on its number alone", {
  # Alone, its one driver's shock is the scenario's normal: the set's rate is sim_bk()'s.
  alone <- simulate(scenario_model(r = bk_model(bk_theta, 0.02)), 5, rng = streams(2),
                    horizon = 3, delta = 0.5)
  r <- values_of(sim_bk(5, 3, 0.5, 0.02, bk_theta, rng = streams(2)))
  expect_identical(values_of(alone$r), r)
  trapezoid <- matrix(1, nrow(r), 5)
  for (i in seq_len(nrow(r) - 1)) {
    trapezoid[i + 1, ] <- trapezoid[i, ] * exp(-((r[i, ] + r[i + 1, ]) / 2) * 0.5)
  }
  expect_equal(values_of(alone$deflator), trapezoid, tolerance = 1e-14)

  cor <- matrix(c(1, 0.3, 0.3, 1), 2, dimnames = rep(list(c("r", "eq")), 2))
  model <- scenario_model(r = bk_model(bk_theta, 0.02), eq = gbm_model(0.25, S0 = 10), cor = cor)
  full <- simulate(model, 9, rng = streams(4), horizon = 2, delta = 0.25, threads = 1,
                   antithetic = TRUE)
  part <- simulate(model, 9, rng = streams(4), horizon = 2, delta = 0.25, threads = 3,
                   chunk_size = 1, scenarios = c(8, 3, 7), antithetic = TRUE)
  for (name in c("r", "eq", "deflator")) {
    expect_identical(values_of(part[[name]]), values_of(full[[name]])[, c(8, 3, 7)], label = name)
  }
  expect_identical(path_model(full$r)$model, "bk")
})

test_that("bond prices are refused, and validate() checks the rest of a Black-Karasinski set", {
  expect_error(bond_prices(sim_bk(3, 1, 0.5, 0.02, bk_theta), 5), class = "quorrin_unknown_model",
               regexp = "no bond prices in closed form")
  expect_error(zero_yields(sim_bk(3, 1, 0.5, 0.02, bk_theta), 5), class = "quorrin_unknown_model")
  cor <- matrix(c(1, -0.3, -0.3, 1), 2, dimnames = rep(list(c("r", "eq")), 2))
  model <- scenario_model(r = bk_model(bk_theta, 0.02), eq = gbm_model(0.2, S0 = 100), cor = cor)
  set <- simulate(model, 2000, rng = streams(6), horizon = 3, delta = 0.25)
  expect_error(validate(set), class = "quorrin_unknown_model", regexp = "maturities = NULL")
  checked <- validate(set, maturities = NULL)
  expect_setequal(unique(checked$check),
                  c("start", "martingale", "tail", "correlation", "mean", "variance"))
  expect_identical(attr(checked, "verdict"), "pass")
  # The model reads back from a file's header.
  skip_if_not_installed("withr")
  file <- withr::local_tempfile(fileext = ".csv")
  write_scenarios(set[, 1:3], file)
  expect_identical(structure(scenario_model_from(file), simulate = NULL), model)
})

test_that("an inner Black-Karasinski set starts at the outer rate, under both sources", {
  theta <- c(0.5 * log(0.03), 0.5, 0.2)
  declared <- function(r0) scenario_model(r = bk_model(theta, r0))
  values <- function(set) unclass(set$r)[, , drop = TRUE]
  outer <- simulate(declared(0.03), 3, horizon = 2, delta = 1/2, rng = streams(5))
  nested <- simulate(declared(0.03), 4, horizon = 1, delta = 1/4, from = outer, at = 1,
                     rng = streams(6))
  for (j in 1:3) {
    plain <- simulate(declared(unclass(outer$r)[3, j]), 4 * j, horizon = 1, delta = 1/4,
                      rng = streams(6), scenarios = 4 * (j - 1) + 1:4)
    expect_identical(values(nested$sets[[j]]), values(plain))
  }
  outer <- simulate(declared(0.03), 2, seed = 2, horizon = 2, delta = 1/2)
  nested <- simulate(declared(0.03), 5, seed = 8, horizon = 1, delta = 1/4, from = outer, at = 1)
  set.seed(8)
  for (j in 1:2) {
    plain <- simulate(declared(unclass(outer$r)[3, j]), 5, horizon = 1, delta = 1/4)
    expect_identical(values(nested$sets[[j]]), values(plain))
  }
})
