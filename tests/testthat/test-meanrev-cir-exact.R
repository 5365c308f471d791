cir_thetas <- list(
  shifted_normal = c(0.1, 2, 0.4),
  shifted_normal_high_df = c(0.3, 1, 0.5),
  shifted_normal_zero_speed = c(0.1, 0, 0.4),
  shifted_normal_infinite_df = c(0.1, 2, 0),
  poisson = c(0.04, 2, 0.4),
  poisson_df_one = c(0.0625, 2, 0.5),
  poisson_zero_speed = c(0.04, 0, 0.4),
  poisson_nan_df = c(0, 2, 0),
  longer_theta = c(0.04, 2, 0.4, 5, 6)
)

test_that("rCIRQVRcppexact draws and steps as R's generators in the set order", {
  eps <- mr_shocks(12, 3)
  for (label in names(cir_thetas)) {
    for (x0 in c(0.04, 0, -0.04)) {
      for (delta in c(0.25, 1 / 12)) {
        expect_matches_oracle("rCIRQVRcppexact", 3L, 1L, delta, x0, cir_thetas[[label]], eps,
                              seed = 11, info = paste(label, x0, delta))
      }
    }
  }
})

test_that("the shifted-normal method draws step after step, scenario 0 first", {
  # theta = (0.1, 2, 0.4), delta = 0.25: k = 0.6065306597126334,
  # c = 0.007869386805747332 and df = 2.4999999999999996, not 2.5, so the
  # chi-square draws have shape (df - 1) / 2 = 0.7499999999999998. With
  # x0 = 0.04, lambda = 3.082988165073596 at step 0.
  skip_if(nzchar(Sys.getenv("QUORRIN_UNDER_VALGRIND")),
          "valgrind's 64-bit long doubles move the last bit of the parsed constants")
  p <- mr_cir_constants(0.25, c(0.1, 2, 0.4))
  expect_identical(c(p$k, p$c, p$df), c(0.6065306597126334, 0.007869386805747332, 2.4999999999999996))
  eps <- rbind(c(0.5, 0.5), mr_shocks(3, 2))
  set.seed(5)
  got <- native("rCIRQVRcppexact", 2L, 1L, 0.25, 0.04, c(0.1, 2, 0.4), eps)
  seed_after <- stored_seed()
  set.seed(5)
  draws <- rgamma(8, shape = 0.7499999999999998, scale = 2)
  expect_identical(seed_after, stored_seed())
  s <- 0.5 + sqrt(3.082988165073596)
  # Step 0 takes the first two draws, one per scenario.
  expect_identical(got[2, ], (s * s + draws[1:2]) * 0.007869386805747332)
  # A chi-square draw of exactly 1 would give 0.04791537553078397.
  expect_identical((s * s + 1) * 0.007869386805747332, 0.04791537553078397)
  # From x0 = 0, lambda is 0 and row 1 is (eps^2 + V) c.
  set.seed(5)
  got <- native("rCIRQVRcppexact", 2L, 1L, 0.25, 0, c(0.1, 2, 0.4), eps)
  expect_identical(got[2, ], (eps[1, ] * eps[1, ] + draws[1:2]) * 0.007869386805747332)
})

test_that("df of 1, just below 1 or NaN takes the Poisson mixture, which never reads eps", {
  expect_identical((0.0625 * 4) / (0.5 * 0.5), 1)
  expect_identical((0.04 * 4) / (0.4 * 0.4), 0.9999999999999998)
  # A NaN df (theta[0] = theta[2] = 0) fails the test too.
  for (theta in list(c(0.0625, 2, 0.5), c(0.04, 2, 0.4), c(0, 2, 0))) {
    set.seed(9)
    got <- native("rCIRQVRcppexact", 3L, 1L, 0.25, 0.04, theta, matrix(0, 0, 0))
    seed_after <- stored_seed()
    set.seed(9)
    want <- oracle_cir_exact(3L, 1L, 0.25, 0.04, theta, NULL, method = "poisson")
    expect_identical(got, want)
    expect_identical(seed_after, stored_seed())
  }
})

test_that("a Poisson count of 2 with df = 1 draws a gamma of shape 2.5", {
  theta <- c(0.0625, 2, 0.5)
  p <- mr_cir_constants(0.25, theta)
  x0 <- 0.08
  mean <- ((x0 * p$k) / p$c) * 0.5
  # The first seed whose first Poisson draw is 2.
  seed <- 1
  repeat {
    set.seed(seed)
    if (rpois(1, mean) == 2) break
    seed <- seed + 1
  }
  # Scenario 0's first draws: the Poisson count, then the gamma.
  set.seed(seed)
  got <- native("rCIRQVRcppexact", 1L, 1L, 0.25, x0, theta, matrix(0, 0, 0))
  set.seed(seed)
  rpois(1, mean)
  expect_identical(got[2, 1], rgamma(1, shape = 2.5, scale = 2) * p$c)
})

test_that("Poisson draws beyond the 32-bit range and NaN draws enter d as doubles", {
  theta <- c(0.04, 2, 0.4)
  # A start of 1e9 makes each mean about 1.5e10, counts well past 2^31.
  set.seed(21)
  got <- native("rCIRQVRcppexact", 2L, 1L, 0.5, 1e9, theta, matrix(0, 0, 0))
  seed_after <- stored_seed()
  set.seed(21)
  want <- oracle_cir_exact(2L, 1L, 0.5, 1e9, theta, NULL)
  expect_identical(got, want)
  expect_identical(seed_after, stored_seed())
  expect_true(all(is.finite(got)))
  p <- mr_cir_constants(0.5, theta)
  set.seed(21)
  expect_gt(rpois(1, ((1e9 * p$k) / p$c) * 0.5), 2^31)
  # A negative start gives negative and then NaN means: every Poisson draw
  # is NaN, no gamma draw follows, and the entries are NaN.
  set.seed(21)
  before <- stored_seed()
  got <- native("rCIRQVRcppexact", 2L, 1L, 0.5, -0.04, theta, matrix(0, 0, 0))
  expect_true(all(is.nan(got[-1, ])))
  expect_identical(stored_seed(), before)
})

test_that("a short eps fails at step nrow(eps) after that step's draws", {
  theta <- c(0.1, 2, 0.4)
  shape <- (mr_cir_constants(0.25, theta)$df - 1) * 0.5
  for (rows in 0:3) {
    eps <- mr_shocks(rows, 3)
    set.seed(13)
    expect_native_error(native("rCIRQVRcppexact", 3L, 1L, 0.25, 0.04, theta, eps),
                        bounds_class, row_error(rows))
    seed_after <- stored_seed()
    set.seed(13)
    rgamma(3 * (rows + 1), shape = shape, scale = 2)
    expect_identical(seed_after, stored_seed(), info = rows)
  }
  # An infinite df draws nothing but checks the rows all the same.
  eps <- mr_shocks(2, 3)
  set.seed(13)
  before <- stored_seed()
  expect_native_error(native("rCIRQVRcppexact", 3L, 1L, 0.25, 0.04, c(0.1, 2, 0), eps),
                      bounds_class, row_error(2))
  expect_identical(stored_seed(), before)
})

test_that("too few columns are refused before the first draw", {
  eps <- mr_shocks(4, 2)
  set.seed(13)
  before <- stored_seed()
  expect_native_error(native("rCIRQVRcppexact", 3L, 1L, 0.25, 0.04, c(0.1, 2, 0.4), eps),
                      bounds_class, column_error(2))
  expect_identical(stored_seed(), before)
  # The Poisson mixture takes any eps.
  expect_matches_oracle("rCIRQVRcppexact", 3L, 1L, 0.25, 0.04, c(0.04, 2, 0.4), eps)
})
