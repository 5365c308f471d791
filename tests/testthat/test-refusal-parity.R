# One check, two random sources: every refusal of a simulator's arguments is
# the same, in class and message, under R's generators and under streams.

refusal_of <- function(expr, env = parent.frame()) {
  condition <- tryCatch({
    eval(expr, env)
    NULL
  }, error = identity)
  if (is.null(condition)) return(NULL)
  list(class = class(condition), message = conditionMessage(condition))
}

under_streams <- function(expr) {
  expr$rng <- quote(streams(1))
  expr
}

# The calls refused alike under both sources: these, and each model's own
# (refusal_rows_of() in its helper-model file), each with the environment
# it is evaluated in.
parity_rows <- function() {
  theta <- c(0.015, 0.5, 0.08)
  curve <- zero_curve(c(1, 5), yields = c(0.02, 0.03))
  cases <- list(
    # The call: scenarios, grid, chunks and curve, alike in every simulator.
    quote(sim_ou(0, 1, 0.5, 0.02, theta)), quote(sim_ou(1.5, 1, 0.5, 0.02, theta)),
    quote(sim_cir(NA, 1, 0.5, 0.02, theta)), quote(sim_gbm("3", 1, 0.5, 100, 0.05, 0.2)),
    quote(sim_ou(3, -1, 0.5, 0.02, theta)), quote(sim_cir(3, NA, 0.5, 0.02, theta)),
    quote(sim_gbm(3, 1, 0, 100, 0.05, 0.2)), quote(sim_ou(3, 1, NA, 0.02, theta)),
    quote(sim_cir(3, 1, 0.3, 0.02, theta)),
    quote(sim_ou(3, 1, 0.5, 0.02, theta, chunk_size = 0)),
    quote(sim_cir(3, 1, 0.5, 0.02, theta, chunk_size = 1.5)),
    quote(sim_gbm(3, 1, 0.5, 100, 0.05, 0.2, chunk_size = "2")),
    # The block-count rule, which streams once let through to run for hours.
    quote(sim_cir(2e5, 1, 1/12, 0.02, theta, chunk_size = 1)),
    quote(sim_ou(2e5, 1, 1/12, 0.02, theta, chunk_size = 1)),
    quote(sim_gbm(2e5, 1, 1/12, 100, 0.05, 0.2, chunk_size = 1)),
    quote(sim_ou(3, 1, 0.5, 0.02, theta, curve = "flat")),
    quote(sim_cir(3, 1, 0.5, c(0.01, 0.02, 0.03), theta, curve = curve)),
    # Start values.
    quote(sim_ou(3, 1, 0.5, NA, theta)), quote(sim_ou(3, 1, 0.5, Inf, theta)),
    quote(sim_ou(3, 1, 0.5, "0.02", theta)), quote(sim_ou(3, 1, 0.5, c(0.01, 0.02), theta)),
    quote(sim_ou(3, 1, 0.5, c(0.01, NA, 0.02), theta)), quote(sim_ou(3, 1, 0.5, matrix(0.02), theta)),
    quote(sim_cir(3, 1, 0.5, NA, theta)), quote(sim_cir(3, 1, 0.5, -0.01, theta)),
    quote(sim_cir(3, 1, 0.5, c(0.01, -0.01, 0.02), theta)),
    quote(sim_cir(3, 1, 0.5, 0, theta, method = "sqrt_euler")),
    quote(sim_gbm(3, 1, 0.5, NA, 0.05, 0.2)), quote(sim_gbm(3, 1, 0.5, 0, 0.05, 0.2)),
    quote(sim_gbm(3, 1, 0.5, c(100, 0, 100), 0.05, 0.2)),
    quote(sim_gbm(3, 1, 0.5, c(100, 100), 0.05, 0.2)),
    # Parameters and schemes.
    quote(sim_ou(3, 1, 0.5, 0.02, c(0.02, 0.5))), quote(sim_ou(3, 1, 0.5, 0.02, c(0.02, NA, 1))),
    quote(sim_ou(3, 1, 0.5, 0.02, c(0.02, 0.5, -1))),
    quote(sim_ou(3, 1, 0.5, 0.02, c(0.02, 0, 0.01))),
    quote(sim_ou(3, 1, 0.5, 0.02, theta, method = "milstein")),
    quote(sim_cir(3, 1, 0.5, 0.02, c(-0.01, 0.5, 0.08))),
    quote(sim_cir(3, 1, 0.5, 0.02, c(0.01, 0, 0.08))),
    quote(sim_cir(3, 1, 0.5, 0.02, c(0.01, 0.5, 0))),
    quote(sim_cir(3, 1, 0.5, 0.02, c(0.01, 0.5, 1e200), method = "qe")),
    quote(sim_cir(3, 1, 0.5, 0.02, c(0.01, 0.5, 1e-300))),
    quote(sim_cir(3, 1, 0.5, 0.02, theta, method = c("qe", "euler"))),
    quote(sim_gbm(3, 1, 0.5, 100, NA, 0.2)), quote(sim_gbm(3, 1, 0.5, 100, c(0.05, 0.04, 0.03), 0.2)),
    quote(sim_gbm(3, 1, 0.5, 100, matrix(0.05, 2, 2), 0.2)),
    quote(sim_gbm(3, 1, 0.5, 100, 0.05, -0.2)), quote(sim_gbm(3, 1, 0.5, 100, 0.05, 1e200)),
    quote(sim_gbm(3, 1, 0.5, 100, 0.05, 0.2, jumps = "kou")),
    quote(sim_gbm(3, 1, 0.5, 100, 0.05, 0.2,
                  jumps = structure(list(model = "lognormal", lambda = -1, mu_jump = 0,
                                         sigma_jump = 0.1), class = "quorrin_jumps"))),
    # Heston: the call, start values, variance parameters, drift and jumps.
    quote(sim_heston(0, 1, 0.5, 100, 0.04, 1, 0.04, 0.5, -0.5, 0.03)),
    quote(sim_heston(3, 1, 0.5, 100, 0.04, 1, 0.04, 0.5, -0.5, 0.03, chunk_size = 0)),
    quote(sim_heston(3, 1, 0.5, c(100, 100), 0.04, 1, 0.04, 0.5, -0.5, 0.03)),
    quote(sim_heston(3, 1, 0.5, 100, -0.04, 1, 0.04, 0.5, -0.5, 0.03)),
    quote(sim_heston(3, 1, 0.5, 100, 0.04, -1, 0.04, 0.5, -0.5, 0.03)),
    quote(sim_heston(3, 1, 0.5, 100, 0.04, 1, NA, 0.5, -0.5, 0.03)),
    quote(sim_heston(3, 1, 0.5, 100, 0.04, 1, 0.04, 1e-9, -0.5, 0.03)),
    quote(sim_heston(3, 1, 0.5, 100, 0.04, 1, 0.04, 0.5, 2, 0.03)),
    quote(sim_heston(3, 1, 0.5, 100, 0.04, 1, 0.04, 0.5, -0.5, c(0.03, 0.02, 0.01))),
    quote(sim_heston(3, 1, 0.5, 100, 0.04, 1, 0.04, 0.5, -0.5, 0.03, jumps = "bates"))
  )
  here <- environment()
  c(lapply(cases, function(expr) list(expr = expr, env = here)),
    registered_model_cases("refusal_same"))
}

test_that("every refusal of a simulator is the same under R's generators and streams", {
  for (row in parity_rows()) {
    r <- refusal_of(row$expr, row$env)
    label <- deparse1(row$expr)
    expect_true("quorrin_bad_argument" %in% r$class, label = label)
    expect_identical(refusal_of(under_streams(row$expr), row$env), r, label = label)
  }
})

test_that("every simulator has calls in the parity table", {
  # A simulator takes both given shocks and a random source.
  simulators <- Filter(function(name) {
    all(c("eps", "rng") %in% names(formals(getExportedValue("Quorrin", name))))
  }, getNamespaceExports("Quorrin"))
  called <- vapply(parity_rows(), function(row) as.character(row$expr[[1]]), "")
  expect_identical(setdiff(sort(simulators), called), character(0))
})

test_that("what one source cannot do is refused by that source alone", {
  theta <- c(0.015, 0.5, 0.08)
  eps <- matrix(0, 2, 3)
  only_streams <- list(
    list(quote(sim_ou(3, 1, 0.5, 0.02, theta, eps = eps)), "quorrin_bad_argument"),
    list(quote(sim_gbm(3, 1, 0.5, 100, 0.05, 0.2, eps = eps)), "quorrin_bad_argument"),
    list(quote(sim_cir(3, 1, 0.5, 0.02, theta, method = "sqrt_euler")), "quorrin_not_supported"),
    list(quote(sim_heston(3, 1, 0.5, 100, 0.04, 1, 0.04, 0.5, -0.5, 0.03,
                          eps = list(variance = eps, price = eps))), "quorrin_bad_argument")
  )
  here <- environment()
  rows <- c(lapply(only_streams, function(case) list(expr = case[[1]], class = case[[2]], env = here)),
            registered_model_cases("refusal_streams_only"))
  for (row in rows) {
    expect_null(refusal_of(row$expr, row$env), label = deparse1(row$expr))
    expect_error(eval(under_streams(row$expr), row$env), class = row$class,
                 label = deparse1(row$expr))
  }
  expect_error(sim_ou(3, 1, 0.5, 0.02, theta, eps = matrix(0, 3, 3)), class = "quorrin_bad_argument")
  expect_error(sim_ou(3, 1, 0.5, 0.02, theta, scenarios = 1), class = "quorrin_bad_argument")
})

test_that("under streams the block-count rule counts the scenarios listed", {
  cor <- diag(3)
  expect_error(correlated_shocks(1e9, 30, 1, cor, chunk_size = 33, rng = streams(1)),
               class = "quorrin_bad_argument", regexp = "blocks, more than")
  skip_without_blocks()
  few <- shocks(1e9, 1, 1, rng = streams(1), scenarios = c(5, 1e9), chunk_size = 1)
  expect_identical(dim(few), c(1L, 2L))
})

test_that("a result too large to index is refused alike under both sources, before any routine", {
  theta <- c(0.015, 0.5, 0.08)
  declared <- scenario_model(rate = ou_model(theta, 0.02))
  paths <- paste("Cannot create a matrix of 3000001 rows and 2000000000 columns: its",
                 "6000002000000000 elements are more than R can index (4503599627370496).")
  shocks_rows <- paste("Cannot create a matrix of 3000000 rows and 2000000000 columns: its",
                       "6000000000000000 elements are more than R can index (4503599627370496).")
  cases <- list(
    list(quote(sim_ou(2e9, 3e6, 1, 0.02, theta)), paths),
    list(quote(sim_cir(2e9, 3e6, 1, 0.02, theta)), paths),
    list(quote(sim_gbm(2e9, 3e6, 1, 100, 0.05, 0.2)), paths),
    list(quote(sim_heston(2e9, 3e6, 1, 100, 0.04, 1, 0.04, 0.5, -0.5, 0.03)), paths),
    list(quote(simulate(declared, 2e9, horizon = 3e6, delta = 1)), paths),
    list(quote(shocks(2e9, 3e6, 1)), shocks_rows),
    list(quote(correlated_shocks(2e9, 3e6, 1, diag(2))), shocks_rows))
  here <- environment()
  rows <- c(lapply(cases, function(case) list(expr = case[[1]], message = case[[2]], env = here)),
            lapply(registered_model_cases("refusal_too_large"), function(row) {
              c(row, message = paths)
            }))
  for (row in rows) {
    r <- refusal_of(row$expr, row$env)
    label <- deparse1(row$expr)
    expect_identical(r$class, c("quorrin_size_error", "quorrin::size_error", "error",
                                "condition"), label = label)
    expect_identical(r$message, row$message, label = label)
    expect_identical(refusal_of(under_streams(row$expr), row$env), r, label = label)
  }
  # Under streams, the columns of the scenarios listed.
  expect_identical(dim(sim_ou(2e9, 2, 1, 0.02, theta, rng = streams(1), scenarios = 7)),
                   c(3L, 1L))
})

test_that("`threads` is checked alike under both sources", {
  theta <- c(0.015, 0.5, 0.08)
  declared <- scenario_model(rate = ou_model(theta, 0.02))
  calls <- list(quote(sim_ou(3, 1, 0.5, 0.02, theta)), quote(sim_gbm(3, 1, 0.5, 100, 0.05, 0.2)),
                quote(shocks(3, 1, 0.5)), quote(correlated_shocks(3, 1, 0.5, diag(2))),
                quote(simulate(declared, 3, horizon = 1, delta = 0.5)))
  for (threads in list(0, -1, NA, 1.5, "2", 2^31)) {
    for (expr in calls) {
      expr$threads <- threads
      r <- refusal_of(expr)
      label <- deparse1(expr)
      expect_identical(r$class, c("quorrin_bad_argument", "error", "condition"), label = label)
      expect_match(r$message, "^`threads` must be a whole number of threads of at least 1",
                   label = label)
      expect_identical(refusal_of(under_streams(expr)), r, label = label)
    }
  }
  # A sound number is taken, and R's generators give the same result with it.
  set.seed(3)
  one <- sim_ou(3, 1, 0.5, 0.02, theta)
  set.seed(3)
  expect_identical(sim_ou(3, 1, 0.5, 0.02, theta, threads = 4), one)
})
