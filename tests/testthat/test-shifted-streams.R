# A short rate fitted to a curve under streams takes its shift in the stream
# kernel: the same values and record as the unshifted stream paths with the
# shift added in R, for every scheme, scenario list, block size and thread
# count.

test_that("the kernel's shift gives the paths R's addition gives", {
  curve <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
  theta <- c(0.006, 0.2, 0.01)
  cases <- list(
    list(n = 9, horizon = 2, delta = 1 / 12, method = "exact"),
    list(n = 9, horizon = 3, delta = 0.25, method = "euler", scenarios = c(7, 2, 9)),
    list(n = 11, horizon = 2, delta = 0.5, method = "exact", chunk_size = 3, threads = 2),
    list(n = 6, horizon = 2, delta = 0.5, method = "exact", threads = 3),
    # A tiny speed, routed to the Euler recursion of the exact law.
    list(n = 5, horizon = 1, delta = 0.25, method = "exact", theta = c(1e-12, 1e-14, 0.01)),
    list(n = 3, horizon = 0, delta = 0.5, method = "exact"))
  for (case in cases) {
    args <- c(case[c("n", "horizon", "delta", "method", "scenarios", "chunk_size", "threads")],
              list(x0 = 0.03, theta = if (is.null(case$theta)) theta else case$theta,
                   rng = streams(21)))
    args <- args[!vapply(args, is.null, NA)]
    shifted <- do.call(sim_ou, c(args, list(curve = curve)))
    added <- Quorrin:::shift_by_curve(do.call(sim_ou, args), curve, NULL)
    expect_identical(shifted, added, label = deparse1(case))
  }
  # Past the curve's last maturity it warns as before.
  expect_warning(sim_ou(3, 12, 1, 0.03, theta, curve = curve, rng = streams(2)),
                 class = "quorrin_curve_extrapolated")
})

test_that("the shifted kernel adds each time point's shift to every scenario's row", {
  phi <- c(0.01, -0.02, 1e-300, NA, Inf)
  scenarios <- c(4, 1, 6, 2, 5)
  plain <- native("streamOU", 3, 4L, 0.25, 0L, 2L, 0.02, c(0.01, 0.3, 0.02), scenarios)
  shifted <- native("streamOUShifted", 3, 4L, 0.25, 0L, 2L, 0.02, c(0.01, 0.3, 0.02), phi,
                    scenarios)
  expect_identical(shifted, plain + phi)
})
