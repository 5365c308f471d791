# The sound Cox-Ingersoll-Ross schemes: full-truncation Euler ("euler") and
# Andersen's QE ("qe"); the square-root Euler scheme ("sqrt_euler") and its
# warning; the warning for shocks the exact scheme does not read.

# Plain-R restatements of the two native schemes.
oracle_truncated_euler <- function(x0, theta, delta, eps) {
  paths <- matrix(x0, nrow(eps) + 1, ncol(eps))
  x <- rep(x0, ncol(eps))
  for (i in seq_len(nrow(eps))) {
    v <- pmax(x, 0)
    x <- (x + (theta[1] - theta[2] * v) * delta) + (theta[3] * sqrt(v * delta)) * eps[i, ]
    paths[i + 1, ] <- pmax(x, 0)
  }
  paths
}

oracle_qe <- function(x0, theta, delta, eps) {
  a <- -theta[2] * delta
  k <- exp(a)
  b <- delta * expm1(a) / a
  paths <- matrix(x0, nrow(eps) + 1, ncol(eps))
  x <- rep(x0, ncol(eps))
  for (i in seq_len(nrow(eps))) {
    m <- x * k + theta[1] * b
    s2 <- x * theta[3]^2 * k * b + theta[1] * theta[3]^2 * b^2 / 2
    psi <- s2 / m^2
    e <- eps[i, ]
    # Each branch is formed for all scenarios and used where it applies.
    beta2 <- suppressWarnings(2 / psi - 1 + sqrt(2 / psi) * sqrt(2 / psi - 1))
    quadratic <- m / (1 + beta2) * (sqrt(beta2) + e)^2
    p <- (psi - 1) / (psi + 1)
    u <- stats::pnorm(e)
    exponential <- ifelse(u <= p, 0, suppressWarnings(log((1 - p) / (1 - u))) * m / (1 - p))
    x <- ifelse(psi <= 1.5, quadratic, exponential)
    paths[i + 1, ] <- x
  }
  paths
}

test_that("the two schemes are registered after the nine routines, with six arguments", {
  routines <- getDLLRegisteredRoutines("Quorrin")$.Call
  names <- vapply(routines, function(r) r$name, character(1))
  counts <- vapply(routines, function(r) r$numParameters, integer(1))
  position <- match(c("_Quorrin_rCIRtruncatedeuler", "_Quorrin_rCIRqe"), names)
  expect_true(all(position > 9))
  expect_identical(unname(counts[position]), c(6L, 6L))
})

test_that("the native schemes are the plain-R restatements", {
  set.seed(11)
  eps <- matrix(rnorm(24 * 5, sd = 2), 24, 5)
  # d = 0.8, 3 and 8: both QE branches, and truncation at 0.
  for (theta in list(c(0.0045, 0.5, 0.15), c(0.0075, 0.5, 0.1), c(0.045, 0.5, 0.15))) {
    expect_identical(native("rCIRtruncatedeuler", 5L, 2L, 1 / 12, 0.001, theta, eps),
                     oracle_truncated_euler(0.001, theta, 1 / 12, eps))
    expect_equal(native("rCIRqe", 5L, 2L, 1 / 12, 0.001, theta, eps),
                 oracle_qe(0.001, theta, 1 / 12, eps), tolerance = 1e-12)
  }
  # Zero shocks from near 0: the truncated scheme moves by the drift alone.
  flat <- native("rCIRtruncatedeuler", 1L, 1L, 1 / 12, 1e-8, c(0.005, 0.5, 0.095),
                 matrix(0, 12, 1))
  expect_true(all(flat > 0 & flat < 0.005))
})

test_that("the full-truncation Euler scheme has the closed-form moments at monthly steps", {
  cases <- list(
    list(n = 10000, horizon = 5, x0 = 0.02, theta = c(0.01, 0.5, 0.15)),
    list(n = 20000, horizon = 10, x0 = 0.01, theta = c(0.0075, 0.5, 0.10)),
    list(n = 20000, horizon = 10, x0 = 0.01, theta = c(0.02, 0.5, 0.10)),
    list(n = 20000, horizon = 1, x0 = 1e-8, theta = c(0.005, 0.5, 0.095))
  )
  for (case in cases) {
    set.seed(21)
    x <- sim_cir(case$n, case$horizon, 1 / 12, case$x0, case$theta, method = "euler")
    expect_true(all(x >= 0))
    for (t in unique(c(1, case$horizon))) {
      expect_moments(x[1 + 12 * t, ], cir_closed_moments(case$x0, case$theta, t),
                     label = sprintf("euler theta %s at %d", toString(case$theta), t))
    }
  }
})

test_that("the QE scheme has the closed-form moments at monthly and yearly steps", {
  # d = 4 theta[1] / theta[3]^2 = 0.44, 0.9 and 8.
  for (d in c(0.44, 0.9, 8)) {
    theta <- c(d * 0.15^2 / 4, 0.5, 0.15)
    for (delta in c(1 / 12, 1)) {
      set.seed(22)
      x <- sim_cir(20000, 5, delta, 0.02, theta, method = "qe")
      expect_true(all(x >= 0))
      for (t in c(1, 5)) {
        expect_moments(x[1 + t / delta, ], cir_closed_moments(0.02, theta, t),
                       label = sprintf("qe d = %g, delta = %g, t = %d", d, delta, t))
      }
    }
  }
})

test_that("QE paths follow eps and keep its correlation where the exact scheme cannot", {
  # d = 0.9: the exact scheme ignores eps, the QE scheme is driven by it.
  theta <- c(0.9 * 0.15^2 / 4, 0.5, 0.15)
  set.seed(23)
  rho <- matrix(c(1, -0.5, -0.5, 1), 2)
  eps <- correlated_shocks(4000, 5, 1 / 12, rho)
  qe <- sim_cir(4000, 5, 1 / 12, 0.02, theta, eps = eps[[1]], method = "qe")
  flipped <- sim_cir(4000, 5, 1 / 12, 0.02, theta, eps = -eps[[1]], method = "qe")
  expect_false(identical(qe, flipped))
  increments <- as.vector(diff(unclass(qe)))
  expect_lt(cor(increments, as.vector(eps[[2]])), -0.3)
  expect_gt(cor(increments, as.vector(eps[[1]])), 0.6)
  # Rank correlation of the increments with the rate's own shock, in both
  # branches: the exponential branch takes U = pnorm(Z).
  expect_gt(cor(increments, as.vector(eps[[1]]), method = "spearman"), 0.6)

  set.seed(24)
  exact <- suppressWarnings(sim_cir(4000, 5, 1 / 12, 0.02, theta, eps = eps[[1]]))
  expect_lt(abs(cor(as.vector(diff(unclass(exact))), as.vector(eps[[2]]))), 0.05)
})

test_that("a given eps the exact scheme will not read is ignored with a classed warning", {
  theta <- c(0.9 * 0.15^2 / 4, 0.5, 0.15)
  e <- matrix(rnorm(60 * 50), 60, 50)
  expect_warning(sim_cir(50, 5, 1 / 12, 0.02, theta, eps = e), class = "quorrin_unused_shocks")
  set.seed(25)
  plus <- suppressWarnings(sim_cir(50, 5, 1 / 12, 0.02, theta, eps = e))
  set.seed(25)
  minus <- suppressWarnings(sim_cir(50, 5, 1 / 12, 0.02, theta, eps = -e))
  expect_identical(plus, minus)
  message <- conditionMessage(tryCatch(sim_cir(50, 5, 1 / 12, 0.02, theta, eps = e),
                                       warning = identity))
  expect_match(message, "d = 4 theta[1] / theta[3]^2 = 0.9 <= 1", fixed = TRUE)
  expect_match(message, "Use `method = \"qe\"`", fixed = TRUE)
  # Schemes and regimes that read eps do not warn; nor does a call without it.
  for (method in c("qe", "euler")) {
    expect_no_warning(sim_cir(50, 5, 1 / 12, 0.02, theta, eps = e, method = method))
  }
  expect_no_warning(sim_cir(50, 5, 1 / 12, 0.02, c(0.02, 0.5, 0.1), eps = e))
  expect_no_warning(sim_cir(50, 5, 1 / 12, 0.02, theta))
})

test_that("the square-root Euler scheme warns when it blows up, and not when it is stable", {
  unstable <- function(expr) {
    condition <- tryCatch(expr, warning = identity)
    expect_s3_class(condition, "quorrin_unstable_scheme")
    expect_match(conditionMessage(condition), "\"exact\"`, `\"qe\"` or `\"euler\"`",
                 fixed = TRUE)
  }
  # With zero shocks the first month goes from 1e-8 to 1.3.
  unstable(sim_cir(1, 1, 1 / 12, x0 = 1e-8, theta = c(0.005, 0.5, 0.095),
                   method = "sqrt_euler", eps = matrix(0, 12, 1)))
  set.seed(1)
  unstable(sim_cir(10000, 5, 1 / 12, 0.02, c(0.01, 0.5, 0.15), method = "sqrt_euler"))
  set.seed(1)
  unstable(sim_cir(2000, 10, 1 / 12, 0.01, c(0.0075, 0.5, 0.10), method = "sqrt_euler"))
  set.seed(1)
  expect_no_warning(x <- sim_cir(20000, 10, 1 / 12, 0.01, c(0.02, 0.5, 0.10),
                                 method = "sqrt_euler"))
  expect_lt(max(x), 0.3)
})

test_that("the sound schemes draw nothing and give the same paths in blocks", {
  skip_if_not_installed("future.apply")
  skip_if_not_installed("progressr")
  theta <- c(0.0075, 0.5, 0.10)
  e <- matrix(rnorm(12 * 7), 12, 7)
  for (method in c("qe", "euler")) {
    set.seed(26)
    whole <- sim_cir(7, 1, 1 / 12, 0.01, theta, eps = e, method = method)
    expect_identical(runif(1), {set.seed(26); runif(1)})
    future::plan("sequential")
    blocks <- sim_cir(7, 1, 1 / 12, 0.01, theta, eps = e, method = method, chunk_size = 3)
    expect_identical(unclass(blocks)[, ], unclass(whole)[, ])
    expect_identical(path_model(whole)$scheme, method)
  }
})
