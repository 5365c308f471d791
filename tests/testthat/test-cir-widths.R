# The CIR stream kernel steps 4, 8 or 16 scenarios side by side as the
# vector width allows; every width must give the bits of the scalar one.

cir_width_cases <- list(
  exact_d8 = list(theta = c(0.02, 0.5, 0.1), method = "exact", x0 = 0.03),
  exact_d1.6 = list(theta = c(0.004, 0.5, 0.1), method = "exact", x0 = 0.01),
  exact_d1 = list(theta = c(0.0025, 0.5, 0.1), method = "exact", x0 = 0.01),
  exact_d0.8 = list(theta = c(0.002, 0.5, 0.1), method = "exact", x0 = 0.01),
  # d = 0: paths that reach 0 and stay, their Poisson means 0 (no draw)
  # beside lanes still drawing.
  exact_d0 = list(theta = c(0, 0.5, 0.1), method = "exact", x0 = 0.01),
  # A start near 0 and a large volatility: psi on both sides of 1.5.
  qe_both_branches = list(theta = c(0.01, 0.5, 0.4), method = "qe", x0 = 0.002))

cir_at <- function(width, case, n, steps, threads, scenarios = NULL) {
  at_exp_width(width, sim_cir(n, steps / 12, 1 / 12, case$x0, case$theta,
                              method = case$method, rng = streams(11),
                              scenarios = scenarios, threads = threads))
}

# The paths' values alone, as a plain matrix.
path_values <- function(paths) array(as.vector(paths), dim(paths))

test_that("the QE fixture reaches both branches of the step", {
  case <- cir_width_cases$qe_both_branches
  x <- path_values(cir_at(1L, case, 33, 24, 1L))
  a <- -case$theta[2] / 12
  k <- exp(a)
  b <- (1 / 12) * expm1(a) / a
  v2 <- case$theta[3]^2
  prev <- x[-nrow(x), ]
  m <- prev * k + case$theta[1] * b
  psi <- (prev * v2 * k * b + case$theta[1] * v2 * b * b / 2) / m^2
  expect_true(any(psi <= 1.5) && any(psi > 1.5))
})

test_that("every width gives the scalar width's paths", {
  widths <- c(exp_widths()[-1], 0L)
  runs <- list(list(n = 1, steps = 24, threads = 1L), list(n = 7, steps = 24, threads = 1L),
               list(n = 17, steps = 24, threads = 1L), list(n = 33, steps = 24, threads = 1L),
               # Enough work for three threads, and a remainder of every width.
               list(n = 2001, steps = 120, threads = 3L))
  for (name in names(cir_width_cases)) {
    case <- cir_width_cases[[name]]
    for (run in runs) {
      scalar <- cir_at(1L, case, run$n, run$steps, run$threads)
      for (width in widths) {
        expect_identical(cir_at(width, case, run$n, run$steps, run$threads), scalar,
                         label = sprintf("%s, width %d, n %d, %d threads", name, width,
                                         run$n, run$threads))
      }
    }
  }
})

test_that("a block's lanes draw from their own scenarios' streams at every width", {
  scattered <- c(40, 3, 17, 1, 99, 2, 5, 64, 8, 33, 21, 12, 77, 6, 50, 9, 4, 30)
  for (name in c("exact_d8", "exact_d0.8", "qe_both_branches")) {
    case <- cir_width_cases[[name]]
    whole <- path_values(cir_at(1L, case, 99, 24, 1L))
    for (width in c(exp_widths(), 0L)) {
      picked <- path_values(cir_at(width, case, 99, 24, 1L, scenarios = scattered))
      expect_identical(picked, whole[, scattered],
                       label = sprintf("%s, width %d", name, width))
    }
  }
})
