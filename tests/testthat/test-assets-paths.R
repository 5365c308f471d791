# Each routine against its row-by-row restatement, over shapes that a
# blocked, column-major walk could get wrong: a single scenario, scenario
# counts around the block sizes, a single step, inputs with their own row
# counts and more rows and columns than needed. For the jump routines the
# restatement draws with R's own rpois, rnorm, rbinom and rgamma in the
# fixed order, so equal paths and equal stored seeds show the draw order.
shapes <- list(
  list(n = 1L, horizon = 6L, delta = 0.5, extra_rows = c(0, 0, 0), extra_cols = c(0, 0, 0)),
  list(n = 7L, horizon = 2L, delta = 0.25, extra_rows = c(3, 0, 1), extra_cols = c(0, 2, 5)),
  list(n = 8L, horizon = 1L, delta = 1, extra_rows = c(0, 0, 0), extra_cols = c(0, 0, 0)),
  list(n = 9L, horizon = 3L, delta = 1 / 3, extra_rows = c(1, 4, 2), extra_cols = c(1, 0, 3)),
  list(n = 17L, horizon = 10L, delta = 1, extra_rows = c(2, 0, 0), extra_cols = c(0, 0, 1)),
  list(n = 30L, horizon = 1L, delta = 1 / 12, extra_rows = c(0, 5, 0), extra_cols = c(4, 4, 4))
)

test_that("every routine follows its row-by-row restatement bit for bit", {
  for (routine in names(asset_routines)) {
    for (shape in shapes) {
      steps <- grid_points(shape$horizon, shape$delta) - 1L
      set.seed(101)
      inputs <- asset_inputs(shape$n, steps, shape$extra_rows, shape$extra_cols)
      call <- function(f) {
        f(shape$n, shape$horizon, shape$delta, 100, inputs$mu, inputs$sigma, inputs$eps)
      }
      got <- seeded(5, call(asset_routines[[routine]]))
      want <- seeded(5, call(asset_oracles[[routine]]))
      label <- sprintf("%s, n = %d, %d steps", routine, shape$n, steps)
      expect_identical(got$value, want$value, label = label)
      expect_identical(got$seed, want$seed, label = label)
    }
  }
})

test_that("the jump routines draw in their fixed order under other jump laws", {
  set.seed(3)
  n <- 11L
  horizon <- 4L
  delta <- 0.5
  inputs <- asset_inputs(n, 8L)
  norm_cases <- list(c(lambda = 0.3, mu_jump = -0.2, sigma_jump = 0.5),
                     c(lambda = 6, mu_jump = 0.4, sigma_jump = 0.1))
  for (p in norm_cases) {
    got <- seeded(9, native("rGBMjumpsnormQVRcpp", n, horizon, delta, 50, inputs$mu,
                            inputs$sigma, p[["lambda"]], p[["mu_jump"]], p[["sigma_jump"]],
                            inputs$eps))
    want <- seeded(9, gbm_oracle(n, horizon, delta, 50, inputs$mu, inputs$sigma, inputs$eps,
                                 norm_jumps(n, p[["lambda"]], delta, p[["mu_jump"]],
                                            p[["sigma_jump"]])))
    expect_identical(got, want)
  }
  # p_up of 0 and 1 put every jump on one side, so one of the two gamma
  # draws is never made; a rate of +Inf makes that side's sizes 0 without
  # a draw; a rate of 0 spoils the step of every scenario that jumps, also
  # when all its jumps go the other way.
  kou_cases <- list(c(lambda = 1, eta_up = 10, eta_down = 4, p_up = 0.5),
                    c(lambda = 3, eta_up = 10, eta_down = 4, p_up = 0),
                    c(lambda = 3, eta_up = 10, eta_down = 4, p_up = 1),
                    c(lambda = 3, eta_up = Inf, eta_down = 4, p_up = 0.5),
                    c(lambda = 0.4, eta_up = 10, eta_down = 0, p_up = 1),
                    c(lambda = 0.4, eta_up = -2, eta_down = 4, p_up = 0))
  for (p in kou_cases) {
    got <- seeded(9, native("rGBMjumpskouQVRcpp", n, horizon, delta, 50, inputs$mu,
                            inputs$sigma, p[["lambda"]], p[["eta_up"]], p[["eta_down"]],
                            p[["p_up"]], inputs$eps))
    want <- seeded(9, gbm_oracle(n, horizon, delta, 50, inputs$mu, inputs$sigma, inputs$eps,
                                 kou_jumps(n, p[["lambda"]], delta, p[["eta_up"]],
                                           p[["eta_down"]], p[["p_up"]])))
    expect_identical(got, want, label = paste(names(p), p, collapse = ", "))
  }
})

test_that("a rate of 0 makes a scenario NaN from its first step with a jump on", {
  set.seed(4)
  n <- 40L
  inputs <- asset_inputs(n, 6L)
  S <- native("rGBMjumpskouQVRcpp", n, 6L, 1, 10, inputs$mu, inputs$sigma, 0.3, 5, 0, 1,
              inputs$eps)
  after_start <- S[-1, , drop = FALSE]
  # Once NaN, always NaN; before that every price is a finite GBM price.
  for (j in seq_len(n)) {
    first <- match(TRUE, is.nan(after_start[, j]), nomatch = nrow(after_start) + 1L)
    expect_true(all(is.nan(after_start[seq_len(nrow(after_start)) >= first, j])))
    expect_true(all(is.finite(after_start[seq_len(first - 1L), j])))
  }
  expect_true(any(is.nan(after_start)) && any(is.finite(after_start)))
})

test_that("lambda = 0 gives the plain GBM paths, with every draw still made", {
  set.seed(6)
  n <- 9L
  inputs <- asset_inputs(n, 5L)
  plain <- native("rGBMQVRcpp", n, 5L, 1, 100, inputs$mu, inputs$sigma, inputs$eps)
  norm <- seeded(2, native("rGBMjumpsnormQVRcpp", n, 5L, 1, 100, inputs$mu, inputs$sigma,
                           0, 0.1, 0.3, inputs$eps))
  kou <- seeded(2, native("rGBMjumpskouQVRcpp", n, 5L, 1, 100, inputs$mu, inputs$sigma,
                          0, 8, 5, 0.4, inputs$eps))
  expect_identical(norm$value, plain)
  expect_identical(kou$value, plain)
  # The normals of the jump sizes are drawn for every scenario, whatever
  # its count; the double-exponential routine only asks for the counts.
  normals <- seeded(2, for (i in 1:5) {
    rpois(n, 0)
    rnorm(n)
  })
  counts <- seeded(2, for (i in 1:5) rpois(n, 0))
  expect_identical(norm$seed, normals$seed)
  expect_identical(kou$seed, counts$seed)
  expect_false(identical(norm$seed, counts$seed))
})

test_that("mu_jump below -1 gives NaN prices, -1 gives prices of 0 and then NaN", {
  set.seed(8)
  n <- 12L
  inputs <- asset_inputs(n, 6L)
  below <- native("rGBMjumpsnormQVRcpp", n, 6L, 1, 100, inputs$mu, inputs$sigma, 1, -1.5,
                  0.2, inputs$eps)
  expect_identical(below[1, ], rep(100, n))
  expect_true(all(is.nan(below[-1, ])))

  # With m_jump = -Inf a step with a jump sends the log price to -Inf (price
  # 0) and the first step without one makes it NaN (-Inf times 0).
  at <- seeded(1, native("rGBMjumpsnormQVRcpp", n, 6L, 1, 100, inputs$mu, inputs$sigma, 1,
                         -1, 0.2, inputs$eps))
  want <- seeded(1, gbm_oracle(n, 6L, 1, 100, inputs$mu, inputs$sigma, inputs$eps,
                               norm_jumps(n, 1, 1, -1, 0.2)))
  expect_identical(at, want)
  later <- at$value[-1, ]
  expect_true(all(is.nan(later) | later == 0))
  expect_true(any(is.nan(later)) && any(later == 0, na.rm = TRUE))
})

test_that("NaN jump counts go through the split and spoil the paths without gamma draws", {
  set.seed(10)
  n <- 5L
  inputs <- asset_inputs(n, 3L)
  # A negative intensity gives NaN counts; R's generators draw nothing for
  # them, so the stored seed stays where set.seed left it.
  got <- seeded(12, native("rGBMjumpskouQVRcpp", n, 3L, 1, 100, inputs$mu, inputs$sigma, -1,
                           8, 5, 0.4, inputs$eps))
  expect_identical(got$seed, seeded(12, NULL)$seed)
  expect_identical(got$value[1, ], rep(100, n))
  expect_true(all(is.nan(got$value[-1, ])))
  # Rates of +-Inf give sizes of 0 on both sides, whatever the counts.
  infinite <- native("rGBMjumpskouQVRcpp", n, 3L, 1, 100, inputs$mu, inputs$sigma, -1,
                     Inf, -Inf, 0.4, inputs$eps)
  expect_identical(infinite, gbm_oracle(n, 3L, 1, 100, inputs$mu, inputs$sigma, inputs$eps))
})

test_that("row 0 holds S0 itself; S0 = 0 and S0 < 0 flow through", {
  set.seed(11)
  n <- 10L
  inputs <- asset_inputs(n, 4L)
  # exp(log(100)) is not 100 in double precision.
  expect_false(exp(log(100)) == 100)
  for (routine in names(asset_routines)) {
    for (S0 in c(100, 0, -3)) {
      got <- seeded(1, asset_routines[[routine]](n, 4L, 1, S0, inputs$mu, inputs$sigma,
                                                 inputs$eps))
      want <- seeded(1, asset_oracles[[routine]](n, 4L, 1, S0, inputs$mu, inputs$sigma,
                                                 inputs$eps))
      expect_identical(got, want)
      expect_identical(got$value[1, ], rep(S0, n))
      if (S0 == 0) expect_true(all(got$value[-1, ] == 0))
      if (S0 < 0) expect_true(all(is.nan(got$value[-1, ])))
    }
  }
})

test_that("a single time point reads no input and draws nothing", {
  empty <- matrix(numeric(0), 0, 0)
  for (routine in names(asset_routines)) {
    for (n in c(0L, 1L, 9L)) {
      got <- seeded(1, asset_routines[[routine]](n, 0L, 0.5, 7, empty, empty, empty))
      expect_identical(got$value, matrix(7, 1, n))
      expect_identical(got$seed, seeded(1, NULL)$seed)
    }
  }
})

test_that("no scenarios give an empty matrix of every time point and draw nothing", {
  inputs <- list(mu = matrix(0, 4, 0), sigma = matrix(0, 4, 0), eps = matrix(0, 4, 0))
  for (routine in names(asset_routines)) {
    got <- seeded(1, asset_routines[[routine]](0L, 4L, 1, 7, inputs$mu, inputs$sigma,
                                               inputs$eps))
    expect_identical(got$value, matrix(0, 5, 0))
    expect_identical(got$seed, seeded(1, NULL)$seed)
  }
})
