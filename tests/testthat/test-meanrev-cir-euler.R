test_that("rCIRQVRcpp steps the square root as the Euler formula does", {
  thetas <- list(c(0.1, 2, 0.4), c(0.3, 1, 0.2), c(0, 0, 0.4), c(0.02, 3, 0.5, 7, 8))
  eps <- mr_shocks(12, 5)
  for (theta in thetas) {
    for (x0 in c(0.04, 0.5)) {
      for (delta in c(0.25, 1 / 12)) {
        expect_matches_oracle("rCIRQVRcpp", 5L, 1L, delta, x0, theta, eps,
                              info = paste(c(theta, x0, delta), collapse = " "))
      }
    }
  }
})

test_that("the square-root path may cross zero while the result stays its square", {
  # theta = (0.1, 2, 0.4), delta = 0.25, x0 = 0.04: Y(0) = 0.2, u = 0.04000000000000001,
  # w = 0.1; shocks 0.5, 0 and -5 give Y(1) = 0.2375, 0.1875 and -0.3125.
  eps <- rbind(c(0.5, 0, -5), mr_shocks(3, 3))
  got <- native("rCIRQVRcpp", 3L, 1L, 0.25, 0.04, c(0.1, 2, 0.4), eps)
  expect_identical(got[1, ], rep(0.04, 3))
  expect_identical(got[2, ], c(0.05640625, 0.03515625, 0.09765625))
  # The next step goes on from the negative root -0.3125, not from
  # +sqrt(0.09765625); the oracle keeps the root's sign.
  u <- (0.4 * 0.4) * 0.25
  v <- -0.3125
  y2 <- (((((0.1 - (v * v) * 2) - u) * 0.5) * 0.25) / v + v) + eps[2, 3] * ((0.4 * 0.5) * sqrt(0.25))
  expect_identical(got[3, 3], y2 * y2)
  expect_identical(got, oracle_cir_euler(3L, 1L, 0.25, 0.04, c(0.1, 2, 0.4), eps))
})

test_that("degenerate CIR Euler inputs give infinities and NaNs", {
  eps <- mr_shocks(4, 3)
  # A zero start divides by zero: row 1 is +Inf, later rows NaN.
  got <- native("rCIRQVRcpp", 3L, 1L, 0.25, 0, c(0.1, 2, 0.4), eps)
  expect_identical(got[2, ], rep(Inf, 3))
  expect_true(all(is.nan(got[3:5, ])))
  # A negative start has no square root; a negative delta no sqrt(delta).
  expect_true(all(is.nan(native("rCIRQVRcpp", 3L, 1L, 0.25, -0.04, c(0.1, 2, 0.4), eps)[-1, ])))
  expect_true(all(is.nan(native("rCIRQVRcpp", 3L, -1L, -0.25, 0.04, c(0.1, 2, 0.4), eps)[-1, ])))
})
