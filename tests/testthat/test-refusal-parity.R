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

test_that("every refusal of a simulator is the same under R's generators and streams", {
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
  for (expr in cases) {
    r <- refusal_of(expr)
    label <- deparse1(expr)
    expect_true("quorrin_bad_argument" %in% r$class, label = label)
    expect_identical(refusal_of(under_streams(expr)), r, label = label)
  }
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
  for (case in only_streams) {
    expect_null(refusal_of(case[[1]]), label = deparse1(case[[1]]))
    expect_error(eval(under_streams(case[[1]])), class = case[[2]], label = deparse1(case[[1]]))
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
