# The 256-layer ziggurat normal of src/streams/ziggurat.h, the streams'
# normal (algorithm 1 of the check routines; 0 is Boost's, the normal of
# stream algorithm 1, kept for comparison), tested by its law. Seeds are fixed, so the tests are deterministic; bounds are about 4.5
# standard errors or p > 1e-4.

fast_normals <- function(seed, count, scenarios, algorithm = 1L) {
  native("streamNormals", seed, count, algorithm, as.double(scenarios))
}

test_that("the fast normal is the shocks' normal, draw for draw", {
  expect_identical(fast_normals(7, 50L, c(3, 1, 2^52)),
                   native("streamShocks", 7, 50L, 1L, c(3, 1, 2^52)))
})

test_that("the fast normal is standard normal: KS and the first four moments at 1e6 draws", {
  z <- as.vector(fast_normals(201, 10000L, 1:100))
  expect_gt(suppressWarnings(ks.test(z, "pnorm"))$p.value, 1e-4)
  m <- c(mean(z), mean(z^2), mean(z^3), mean(z^4))
  expect_true(all(abs(m - c(0, 1, 0, 3)) < 4.5 * sqrt(c(1, 2, 15, 96) / 1e6)))
  # Each sign half of the law, and the words' layers seen through the
  # fraction of draws beyond the first layer boundaries.
  expect_gt(suppressWarnings(ks.test(abs(z), function(q) 2 * pnorm(q) - 1))$p.value, 1e-4)
  expect_lt(abs(mean(z > 0) - 0.5), 4.5 * 0.5 / 1e3)
})

test_that("the law holds to 6 sigma at 1e8 draws: bins of |z|, the tail and the moments", {
  # The last bins hold the tail beyond r = 3.654 (drawn by Marsaglia's
  # method) and beyond 4, 5 and 6 sigma.
  t <- c(seq(0.25, 3.5, by = 0.25), 3.6541528853610088, 4, 4.5, 5, 6)
  n <- 1e8
  s <- native("streamNormalSummary", 202, 25000000L, 1L, t, c(1, 2, 3, 2^52))
  beyond <- rowSums(s[seq_along(t), ])
  p <- 2 * stats::pnorm(-t)
  observed <- -diff(c(n, beyond, 0))
  expected <- -diff(c(1, p, 0)) * n
  expect_gt(stats::pchisq(sum((observed - expected)^2 / expected), length(observed) - 1,
                          lower.tail = FALSE), 1e-4)
  # Each tail count within 4.5 standard errors (beyond 6 sigma 0.2 are
  # expected: at most 3).
  expect_true(all(abs(beyond[t < 6] - n * p[t < 6]) < 4.5 * sqrt(n * p[t < 6])))
  expect_lte(beyond[t == 6], 3)
  moments <- rowSums(s[length(t) + 1:4, ]) / n
  expect_true(all(abs(moments - c(0, 1, 0, 3)) < 4.5 * sqrt(c(1, 2, 15, 96) / n)))
})

test_that("adjacent scenarios' fast normals are independent", {
  z <- fast_normals(203, 20000L, 1:60)
  r <- cor(z)
  off <- r[upper.tri(r)]
  expect_lt(max(abs(off)), 5 / sqrt(20000))
  expect_lt(abs(mean(off)), 4.5 / sqrt(20000 * length(off)))
  # Scenario k against k + 1, draw i against i + 1.
  adjacent <- cor(as.vector(z[, -60]), as.vector(z[, -1]))
  lagged <- cor(as.vector(z[-1, -60]), as.vector(z[-20000, -1]))
  expect_lt(max(abs(c(adjacent, lagged))), 4.5 / sqrt(length(z)))
  # Successive draws of one stream, and their squares (the layer and the
  # uniform come from separate bits of a word).
  v <- as.vector(z)
  expect_lt(abs(cor(v[-1], v[-length(v)])), 4.5 / sqrt(length(v)))
  expect_lt(abs(cor(v[-1]^2, v[-length(v)]^2)), 4.5 / sqrt(length(v)))
  # The same stream under Boost's normal is another sequence.
  expect_lt(abs(cor(v, as.vector(fast_normals(203, 20000L, 1:60, 0L)))),
            4.5 / sqrt(length(v)))
})

test_that("the fast normal gives its known answers", {
  z <- fast_normals(1, 5L, c(1, 2^52))
  expect_identical(sprintf("%a", z), c(
    "-0x1.9208246d8af3bp-1", "-0x1.df4de963e93fap-1", "0x1.35a3a5be3c7f8p-1",
    "0x1.8d2815a74b392p+0", "-0x1.077f56784b11bp-2",
    "0x1.1c2050a79defp-2", "0x1.b9601b7a60b36p-1", "-0x1.750780010a62bp-1",
    "0x1.2e4b010d4b583p-1", "-0x1.60ab3d22acfa8p-2"))
  # The first three draws from the tail of seed 1, scenario 1 (4442, 4519,
  # 9771) and neighbours: the tail's log and the wedges' exp are the portable ones.
  far <- fast_normals(1, 9772L, 1)[c(4441:4443, 4519, 9771)]
  expect_identical(sprintf("%a", far), c(
    "-0x1.39b3f3a171469p-2", "-0x1.eb34c58907804p+1", "-0x1.fdaf51c214b82p-1",
    "-0x1.0681118c128dbp+2", "-0x1.df1d1c2498074p+1"))
})

test_that("the check routines refuse what they cannot do", {
  cases <- list(
    list(quote(native("streamNormals", 1, -1L, 1L, 1)), "Invalid number of draws"),
    list(quote(native("streamNormals", 1, 2L, 2L, 1)), "Unknown normal algorithm"),
    list(quote(native("streamNormals", -1, 2L, 1L, 1)), "Invalid stream seed"),
    list(quote(native("streamNormals", 1, 2L, 1L, 0)), "Invalid scenario number"),
    list(quote(native("streamNormalSummary", 1, 2L, 1L, c(2, 1), 1)), "must be increasing"),
    list(quote(native("streamNormalSummary", 1, 2L, 1L, NaN, 1)), "must be increasing"),
    list(quote(native("streamNormalSummary", 1, 2L^30, 1L, 1, c(1, 2))), "At most 2^30 draws")
  )
  for (case in cases) {
    condition <- error_of(eval(case[[1]]))
    expect_true(inherits(condition, "C++Error"), label = deparse1(case[[1]]))
    expect_match(conditionMessage(condition), case[[2]], fixed = TRUE)
  }
  expect_identical(dim(native("streamNormals", 1, 0L, 1L, c(1, 2))), c(0L, 2L))
  expect_identical(native("streamNormalSummary", 1, 0L, 1L, numeric(0), 1), matrix(0, 4, 1))
})
