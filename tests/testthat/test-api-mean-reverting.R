# The simulators call their routine with the checked arguments and shocks
# drawn by shocks() when eps is NULL; the grid below has 12 steps.

test_that("sim_ou calls the scheme's routine with drawn or given shocks", {
  theta <- c(0.02, 0.5, 0.01)
  for (method in c("exact", "euler")) {
    routine <- c(exact = "rOUQVRcppexact", euler = "rOUQVRcpp")[[method]]
    set.seed(5)
    paths <- sim_ou(4, 3, 0.25, x0 = 0.03, theta, method = method)
    set.seed(5)
    eps <- native("rnormQVRcpp", 4L, 12L)
    expect_paths(paths, native(routine, 4L, 3L, 0.25, 0.03, theta, eps), 0.25)

    given <- matrix(seq(-2, 2, length.out = 48), 12, 4)
    set.seed(5)
    paths <- sim_ou(4, 3, 0.25, x0 = 0.03, theta, eps = given, method = method)
    expect_paths(paths, native(routine, 4L, 3L, 0.25, 0.03, theta, given), 0.25)
    # Given shocks leave R's generator alone.
    expect_identical(runif(1), {set.seed(5); runif(1)})
  }
  # The exact scheme is the default.
  set.seed(5)
  default <- sim_ou(4, 3, 0.25, 0.03, theta)
  set.seed(5)
  expect_identical(default, sim_ou(4, 3, 0.25, 0.03, theta, method = "exact"))
})

test_that("sim_ou takes a drift-free process with no mean reversion in either scheme", {
  given <- matrix(1, 12, 2)
  exact <- sim_ou(2, 3, 0.25, 1, c(0, 0, 0.2), eps = given)
  euler <- sim_ou(2, 3, 0.25, 1, c(0, 0, 0.2), eps = given, method = "euler")
  expect_identical(unclass(exact)[, ], unclass(euler)[, ])
  expect_equal(exact[13, ], c(1 + 12 * 0.1, 1 + 12 * 0.1))
})

test_that("sim_cir calls the scheme's routine, drawing shocks only when they are read", {
  # Degrees of freedom 4 * theta[1] / theta[3]^2: 6 here, so the exact
  # scheme shifts a normal variate and reads the shocks.
  theta <- c(0.015, 0.5, 0.1)
  routines <- c(exact = "rCIRQVRcppexact", qe = "rCIRqe", euler = "rCIRtruncatedeuler",
                sqrt_euler = "rCIRQVRcpp")
  for (method in names(routines)) {
    routine <- routines[[method]]
    set.seed(6)
    paths <- sim_cir(3, 3, 0.25, x0 = 0.02, theta, method = method)
    set.seed(6)
    eps <- native("rnormQVRcpp", 3L, 12L)
    expect_paths(paths, native(routine, 3L, 3L, 0.25, 0.02, theta, eps), 0.25)

    given <- matrix(seq(-1, 1, length.out = 36), 12, 3)
    set.seed(6)
    paths <- sim_cir(3, 3, 0.25, x0 = 0.02, theta, eps = given, method = method)
    set.seed(6)
    expect_paths(paths, native(routine, 3L, 3L, 0.25, 0.02, theta, given), 0.25)
  }

  # At most 1 degree of freedom (exactly 1 here) the exact scheme mixes
  # chi-square draws over Poisson counts and never reads the shocks, so none
  # are drawn, and given shocks make no difference.
  theta <- c(0.0625, 2, 0.5)
  set.seed(7)
  paths <- sim_cir(3, 3, 0.25, x0 = 0.02, theta)
  set.seed(7)
  expect_paths(paths, native("rCIRQVRcppexact", 3L, 3L, 0.25, 0.02, theta, matrix(0, 0, 0)),
               0.25)
  set.seed(7)
  expect_warning(given <- sim_cir(3, 3, 0.25, 0.02, theta, eps = matrix(9, 12, 3)),
                 class = "quorrin_unused_shocks")
  expect_identical(given, paths)
})

test_that("mean-reverting paths have one row per time point and the grid's tsp", {
  for (simulate in list(sim_ou, sim_cir)) {
    one <- simulate(1, 1, 1/93, 0.02, c(0.015, 0.5, 0.1))
    expect_identical(dim(one), c(93L, 1L))
    expect_identical(class(one), c("quorrin_paths", "ts"))
    expect_equal(tsp(one), c(0, 92 / 93, 93))
    # A horizon of 0 gives the start values alone.
    start <- simulate(5, 0, 0.5, 0.02, c(0.015, 0.5, 0.1))
    expect_identical(unclass(start)[1, ], rep(0.02, 5))
    expect_identical(tsp(start), c(0, 0, 2))
  }
})

test_that("a start value per scenario gives each scenario's path of a single start value", {
  x0 <- c(0.01, 0.03, 0.01, 0.05, 0.02)
  theta <- c(0.02, 0.5, 0.1)
  cases <- list(
    list(simulate = sim_ou, method = "exact"), list(simulate = sim_ou, method = "euler"),
    list(simulate = sim_cir, method = "qe"), list(simulate = sim_cir, method = "euler"),
    list(simulate = sim_cir, method = "sqrt_euler")
  )
  for (case in cases) {
    for (chunk_size in list(NULL, 2)) {
      if (!is.null(chunk_size)) skip_without_blocks()
      set.seed(23)
      eps <- shocks(5, 2, 1 / 12)
      paths <- case$simulate(5, 2, 1 / 12, x0, theta, eps = eps, method = case$method,
                             chunk_size = chunk_size)
      expect_identical(path_model(paths)$parameters$x0, x0)
      for (j in seq_along(x0)) {
        single <- case$simulate(5, 2, 1 / 12, x0[j], theta, eps = eps, method = case$method)
        expect_identical(unclass(paths)[, j], unclass(single)[, j])
      }
    }
  }
  # The exact CIR scheme draws group after group: the law is still the
  # model's, so the start row and the shape are what matter here.
  set.seed(24)
  exact <- sim_cir(5, 2, 1 / 12, x0, theta)
  expect_identical(unclass(exact)[1, ], x0)
  expect_true(all(is.finite(exact)) && all(exact >= 0))
  expect_bad_argument(sim_ou(3, 1, 0.5, c(0.01, 0.02), theta),
                      paste("`x0` must be a finite number, or a vector of 3 of them",
                            "(one per scenario), not a double vector of length 2."))
  curve <- zero_curve(c(1, 5), yields = c(0.02, 0.03))
  expect_error(sim_ou(5, 1, 0.5, x0, theta, curve = curve), class = "quorrin_bad_argument")
})
