# The identity promises of per-scenario streams: the result depends on the
# seed and the scenario numbers only.

kou <- jumps_double_exp(lambda = 2, eta_up = 25, eta_down = 15, p_up = 0.3)
merton <- jumps_lognormal(lambda = 1, mu_jump = -0.05, sigma_jump = 0.1)

# Each case simulates n scenarios of 1.5 years monthly under streams(11).
stream_cases <- list(
  shocks = function(n, ...) shocks(n, 1.5, 1/12, rng = streams(11), ...),
  correlated = function(n, ...) {
    correlated_shocks(n, 1.5, 1/12, cor = matrix(c(1, 0.6, 0.6, 1), 2), rng = streams(11), ...)
  },
  ou_exact = function(n, ...) sim_ou(n, 1.5, 1/12, 0.03, c(0.02, 0.5, 0.01), rng = streams(11), ...),
  ou_euler = function(n, ...) {
    sim_ou(n, 1.5, 1/12, 0.03, c(0.02, 0.5, 0.01), method = "euler", rng = streams(11), ...)
  },
  cir_shifted = function(n, ...) sim_cir(n, 1.5, 1/12, 0.02, c(0.03, 0.5, 0.1), rng = streams(11), ...),
  cir_poisson = function(n, ...) sim_cir(n, 1.5, 1/12, 0.02, c(0.002, 0.5, 0.1), rng = streams(11), ...),
  cir_qe = function(n, ...) {
    sim_cir(n, 1.5, 1/12, 0.02, c(0.002, 0.5, 0.1), method = "qe", rng = streams(11), ...)
  },
  cir_euler = function(n, ...) {
    sim_cir(n, 1.5, 1/12, 0.02, c(0.002, 0.5, 0.1), method = "euler", rng = streams(11), ...)
  },
  gbm = function(n, ...) sim_gbm(n, 1.5, 1/12, 100, 0.05, 0.2, rng = streams(11), ...),
  gbm_merton = function(n, ...) {
    sim_gbm(n, 1.5, 1/12, 100, 0.05, 0.2, jumps = merton, rng = streams(11), ...)
  },
  gbm_kou = function(n, ...) sim_gbm(n, 1.5, 1/12, 100, 0.05, 0.2, jumps = kou, rng = streams(11), ...)
)

plain <- function(x) if (is.list(x)) lapply(x, plain) else unclass(x)[, , drop = FALSE]
columns_of <- function(x, idx) {
  if (is.list(x)) lapply(x, columns_of, idx) else unclass(x)[, idx, drop = FALSE]
}

test_that("results do not depend on the number of threads", {
  # A thread is given at least 2^16 updates, so 7 threads start only for
  # 7 * 2^16 / 19 = 24,145 scenarios of 19 time points or more; 37 runs on one.
  for (name in names(stream_cases)) {
    simulate <- stream_cases[[name]]
    for (n in c(37, 25000)) {
      one <- simulate(n, threads = 1)
      for (threads in c(2, 7)) {
        expect_identical(simulate(n, threads = threads), one, label = paste(name, n))
      }
    }
  }
})

test_that("a subset of scenarios gives those columns of the full set", {
  for (name in names(stream_cases)) {
    simulate <- stream_cases[[name]]
    full <- plain(simulate(37, threads = 3))
    for (idx in list(37, 1, c(5, 2, 30), 20:37)) {
      expect_identical(plain(simulate(37, scenarios = idx, threads = 2)), columns_of(full, idx),
                       label = paste(name, toString(idx)))
    }
  }
})

test_that("blocks give the unchunked result, sequentially and on two workers", {
  skip_without_blocks()
  full <- lapply(stream_cases, function(simulate) simulate(37, threads = 2))
  for (chunk in c(1, 8, 37, 40)) {
    for (name in c("correlated", "cir_poisson", "gbm_kou")) {
      expect_identical(with_plan(future::sequential, stream_cases[[name]](37, chunk_size = chunk)),
                       full[[name]], label = paste(name, chunk))
    }
  }
  set.seed(6)
  before <- .Random.seed
  with_plan(future::sequential, shocks(10, 1, 0.5, rng = streams(1), chunk_size = 3))
  expect_identical(.Random.seed, before)
  with_plan(future::multisession, workers = 2, {
    for (name in names(stream_cases)) {
      expect_identical(stream_cases[[name]](37, chunk_size = 10, threads = 1), full[[name]],
                       label = name)
    }
    expect_identical(plain(stream_cases$gbm_kou(37, chunk_size = 3, scenarios = c(37, 4, 9, 1))),
                     columns_of(full$gbm_kou, c(37, 4, 9, 1)))
  })
})

test_that("OU and plain GBM equal R's path fed the stream's shocks", {
  eps <- shocks(25, 1.5, 1/12, rng = streams(11))
  theta <- c(0.02, 0.5, 0.01)
  for (method in c("exact", "euler")) {
    expect_identical(plain(stream_cases[[paste0("ou_", method)]](25)),
                     plain(sim_ou(25, 1.5, 1/12, 0.03, theta, eps = eps, method = method)))
  }
  # A tiny speed, whose exact law both sources take through the Euler recursion.
  slow <- c(0.02, 1e-9, 0.01)
  expect_identical(plain(sim_ou(25, 1.5, 1/12, 0.03, slow, rng = streams(11))),
                   plain(sim_ou(25, 1.5, 1/12, 0.03, slow, eps = eps)))
  # The prices are the portable exp of the log prices under streams and the
  # C library's on R's path: the same to within an ulp or so.
  mu <- seq(0.01, 0.05, length.out = 18)
  expect_equal(plain(sim_gbm(25, 1.5, 1/12, 100, mu, 0.2, rng = streams(11))),
               plain(sim_gbm(25, 1.5, 1/12, 100, mu, 0.2, eps = eps)), tolerance = 1e-15)
  sigma <- matrix(seq(0.1, 0.3, length.out = 18 * 25), 18, 25)
  expect_equal(plain(sim_gbm(25, 1.5, 1/12, 100, 0.05, sigma, rng = streams(11),
                             scenarios = c(25, 3))),
               plain(sim_gbm(25, 1.5, 1/12, 100, 0.05, sigma, eps = eps))[, c(25, 3)],
               tolerance = 1e-15)
  factors <- correlated_shocks(25, 1.5, 1/12, cor = matrix(c(1, -0.3, -0.3, 1), 2),
                               rng = streams(11))
  expect_identical(factors[[1]], eps)
})

test_that("the QE and full-truncation Euler CIR schemes equal R's path fed the stream's shocks", {
  eps <- shocks(25, 1.5, 1/12, rng = streams(11))
  for (method in c("qe", "euler")) {
    expect_identical(plain(stream_cases[[paste0("cir_", method)]](25)),
                     plain(sim_cir(25, 1.5, 1/12, 0.02, c(0.002, 0.5, 0.1), eps = eps,
                                   method = method)), label = method)
  }
})

test_that("per-scenario start values equal single calls", {
  x0 <- c(0.01, 0.02, 0.05, 0.03)
  S0 <- c(50, 100, 150, 200)
  for (j in seq_along(x0)) {
    cir <- sim_cir(4, 2, 0.25, x0, c(0.03, 0.5, 0.1), method = "exact", rng = streams(5))
    one <- sim_cir(4, 2, 0.25, x0[j], c(0.03, 0.5, 0.1), rng = streams(5), scenarios = j)
    expect_identical(unclass(cir)[, j], unclass(one)[, 1])
    ou <- sim_ou(4, 2, 0.25, x0, c(0.03, 0.5, 0.1), rng = streams(5))
    expect_identical(unclass(ou)[, j],
                     unclass(sim_ou(4, 2, 0.25, x0[j], c(0.03, 0.5, 0.1), rng = streams(5),
                                    scenarios = j))[, 1])
    gbm <- sim_gbm(4, 2, 0.25, S0, 0.05, 0.2, jumps = kou, rng = streams(5))
    expect_identical(unclass(gbm)[, j],
                     unclass(sim_gbm(4, 2, 0.25, S0[j], 0.05, 0.2, jumps = kou,
                                     rng = streams(5), scenarios = j))[, 1])
  }
})

test_that("the paths record the model and the stream seed", {
  x <- sim_gbm(3, 1, 0.5, c(1, 2, 3), 0.05, 0.2, jumps = kou, rng = streams(99))
  record <- path_model(x)
  expect_s3_class(x, "quorrin_paths")
  expect_identical(record$rng, streams(99))
  expect_identical(record$parameters$S0, c(1, 2, 3))
  expect_identical(record$parameters$jumps, kou)
  expect_identical(tsp(x), c(0, 1, 2))
})

test_that("a seed from R's generator follows set.seed and draws two uniforms", {
  set.seed(3)
  a <- streams()
  after <- runif(1)
  set.seed(3)
  runif(2)
  expect_identical(runif(1), after)
  set.seed(3)
  expect_identical(streams(), a)
  expect_true(a$seed == trunc(a$seed) && a$seed >= 0 && a$seed < 2^53)
  # Simulating under streams draws nothing from R's generator.
  set.seed(4)
  sim_gbm(10, 1, 0.5, 100, 0.05, 0.2, jumps = kou, rng = a)
  expect_identical(runif(1), {set.seed(4); runif(1)})
})

test_that("jump laws of intensity 0 draw nothing, so the paths are those without jumps", {
  plain_gbm <- sim_gbm(9, 2, 0.25, 100, 0.05, 0.2, rng = streams(12))
  for (jumps in list(jumps_double_exp(0, 25, 15, 0.3), jumps_lognormal(0, -0.1, 0.2))) {
    x <- sim_gbm(9, 2, 0.25, 100, 0.05, 0.2, jumps = jumps, rng = streams(12))
    expect_identical(unclass(x)[, ], unclass(plain_gbm)[, ])
  }
})

test_that("streams with a seed leave R's generator alone, even a damaged or missing seed", {
  env <- globalenv()
  saved <- if (exists(".Random.seed", envir = env)) get(".Random.seed", envir = env)
  on.exit(if (is.null(saved)) rm(".Random.seed", envir = env) else assign(".Random.seed", saved, envir = env))
  expected <- lapply(stream_cases, function(simulate) simulate(5, threads = 1))
  for (seed_state in list(NULL, c(10403L, 1L, 2L))) {
    if (is.null(seed_state)) {
      if (exists(".Random.seed", envir = env)) rm(".Random.seed", envir = env)
    } else {
      assign(".Random.seed", seed_state, envir = env)
    }
    for (name in names(stream_cases)) {
      expect_identical(stream_cases[[name]](5, threads = 2), expected[[name]], label = name)
    }
    expect_identical(get0(".Random.seed", envir = env), seed_state)
  }
})
