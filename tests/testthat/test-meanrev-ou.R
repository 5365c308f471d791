# Both Ornstein-Uhlenbeck schemes share their update forms A, B, C.
ou_thetas <- list(
  general = c(0.1, 2, 0.4),
  general_zero_speed = c(0.1, 0, 0.4),
  general_nan_drift = c(NaN, 2, 0.4),
  general_explosive = c(0.1, -0.5, 0.4),
  no_drift = c(0, 2, 0.4),
  no_drift_negative_zero = c(-0, 1.5, 0.3),
  no_drift_nan_speed = c(0, NaN, 0.3),
  pure_diffusion = c(0, 0, 0.4),
  pure_diffusion_negative_zeros = c(-0, -0, 0.4),
  longer_theta = c(0.3, 1.5, 0.2, 99, -1)
)

test_that("both OU schemes step every update form as their formulas do", {
  eps <- mr_shocks(12, 5)
  for (name in c("rOUQVRcpp", "rOUQVRcppexact")) {
    for (label in names(ou_thetas)) {
      for (delta in c(0.25, 1 / 12)) {
        expect_matches_oracle(name, 5L, 1L, delta, 0.07, ou_thetas[[label]], eps,
                              info = paste(name, label, delta))
      }
    }
  }
})

test_that("theta beyond its third element has no effect", {
  eps <- mr_shocks(4, 3)
  for (name in c("rOUQVRcpp", "rOUQVRcppexact")) {
    expect_identical(native(name, 3L, 1L, 0.25, 0.07, c(0.3, 1.5, 0.2, 99, -1), eps),
                     native(name, 3L, 1L, 0.25, 0.07, c(0.3, 1.5, 0.2), eps))
  }
})

test_that("the form chosen decides the last bits", {
  # With theta[0] = 0 the Euler scheme's general form rounds differently
  # from the form without drift that it must take.
  eps <- mr_shocks(12, 5)
  theta <- c(0, 2, 0.4)
  got <- native("rOUQVRcpp", 5L, 1L, 1 / 12, 0.07, theta, eps)
  expect_false(identical(got, oracle_ou_euler(5L, 1L, 1 / 12, 0.07, theta, eps, form = "A")))

  # The exact scheme's variance has its own exponential (not k * k) and its
  # mean constant is a quotient times (1 - k); here either shortcut shows.
  # From x0 = 0 one step gives m + e * sd, so a zero shock shows m and, in
  # the form without drift, a unit shock shows sd.
  delta <- 1 / 12
  speed <- 1.2
  k <- exp((-speed) * delta)
  sd <- 0.4 * sqrt((1 - exp((-2 * speed) * delta)) / (speed + speed))
  sd_kk <- 0.4 * sqrt((1 - k * k) / (speed + speed))
  m <- (0.1 / speed) * (1 - k)
  m_late <- (0.1 * (1 - k)) / speed
  expect_false(identical(sd, sd_kk))
  expect_false(identical(m, m_late))
  eps <- matrix(c(0, 1), 12, 2, byrow = TRUE)
  got <- native("rOUQVRcppexact", 2L, 1L, delta, 0, c(0.1, speed, 0.4), eps)
  expect_identical(got[2, 1], m)
  got <- native("rOUQVRcppexact", 2L, 1L, delta, 0, c(0, speed, 0.4), eps)
  expect_identical(got[2, ], c(0, sd))
})

test_that("the exact scheme without drift leaves out the zero mean constant", {
  # x k + e sd keeps a -0 that adding m = 0 first would turn into +0.
  got <- native("rOUQVRcppexact", 2L, 1L, 0.5, -0, c(0, 2, 0.4), matrix(-0, 2, 2))
  expect_identical(1 / got, matrix(-Inf, 3, 2))
})

test_that("degenerate OU parameters give NaN rows after row 0", {
  eps <- mr_shocks(4, 3)
  nan_rows <- function(x) all(is.nan(x[-1, ])) && all(x[1, ] == 0.07)
  for (name in c("rOUQVRcpp", "rOUQVRcppexact")) {
    expect_true(nan_rows(native(name, 3L, 1L, 0.25, 0.07, c(NaN, 2, 0.4), eps)), info = name)
    # Negative horizon and delta give a grid of 5 points with sqrt(delta) NaN.
    expect_true(nan_rows(native(name, 3L, -1L, -0.25, 0.07, c(0.1, 2, 0.4), eps)), info = name)
    expect_true(nan_rows(native(name, 3L, -1L, -0.25, 0.07, c(0, 0, 0.4), eps)), info = name)
  }
  # A zero speed under a non-zero drift has no exact form of its own: 0 / 0.
  for (speed in c(0, -0)) {
    expect_true(nan_rows(native("rOUQVRcppexact", 3L, 1L, 0.25, 0.07, c(0.1, speed, 0.4), eps)))
  }
  # The Euler scheme then just adds theta[0] * delta and the shock.
  got <- native("rOUQVRcpp", 3L, 1L, 0.25, 0.07, c(0.1, 0, 0.4), eps)
  expect_identical(got[2, ], (0.07 + 0.1 * 0.25) + eps[1, ] * (0.4 * sqrt(0.25)))
})

test_that("pure diffusion adds theta[2] * sqrt(delta) times the shock", {
  eps <- matrix(c(1, -2, 0.5, 3), 2, 2)
  s <- 0.4 * sqrt(0.5)
  want <- matrix(c(1, 1 + 1 * s, (1 + 1 * s) + -2 * s,
                   1, 1 + 0.5 * s, (1 + 0.5 * s) + 3 * s), 3, 2)
  for (name in c("rOUQVRcpp", "rOUQVRcppexact")) {
    expect_identical(native(name, 2L, 1L, 0.5, 1, c(0, 0, 0.4), eps), want, info = name)
  }
})
