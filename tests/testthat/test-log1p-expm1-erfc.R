# The portable erfc, log1p and expm1 of src/vecmath/log1p_expm1_erfc.cpp against
# double-double oracles (helper-double-double.R), over their whole ranges.

portable_erfc <- function(x) native("vectorMath", x, 1L, 3L)
portable_log1p <- function(x) native("vectorMath", x, 1L, 4L)
portable_expm1 <- function(x) native("vectorMath", x, 1L, 5L)

dd <- function(x) list(hi = x, lo = 0 * x)
dd_neg <- function(a) list(hi = -a$hi, lo = -a$lo)
dd_div <- function(a, b) {
  q <- a$hi / b$hi
  p <- dd_mul(b, dd(q))
  s <- two_sum(a$hi, -p$hi)
  two_sum(q, (((s$hi + s$lo) - p$lo) + a$lo) / b$hi)
}
dd_scale <- function(a, k) list(hi = times_power_of_two(a$hi, k), lo = times_power_of_two(a$lo, k))

# The correctly rounded double of a double-double value times 2^k.
rounded <- function(a, k = 0) {
  e <- floor(log2(abs(a$hi)))
  e[!is.finite(e)] <- 0
  correctly_rounded(list(hi = times_power_of_two(a$hi, -e), lo = times_power_of_two(a$lo, -e), k = k + e))
}

# Distance in doubles between a and b, finite, of any signs.
ulp_distance <- function(a, b) {
  ifelse(sign(a) * sign(b) >= 0, ulps_apart(abs(a), abs(b)),
         ulps_apart(abs(a), 0) + ulps_apart(abs(b), 0))
}

# exp(hi + lo) for |lo| <= ulp(hi), as a double-double times 2^k.
exp_dd <- function(a) {
  e <- exp_oracle(a$hi)
  m <- dd_mul(e, dd_add(two_sum(1, a$lo), dd(a$lo * a$lo / 2)))
  list(hi = m$hi, lo = m$lo, k = e$k)
}

# 1/sqrt(pi) in double-double: pi = 0x1.921fb54442d18p+1 + 0x1.1a62633145c07p-53,
# then one Newton step on 1/sqrt.
inv_sqrt_pi <- local({
  pi_dd <- two_sum(0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53)
  y <- dd(1 / sqrt(pi))
  # y (3 - pi y^2) / 2
  dd_mul(y, dd_div_int(dd_add(dd(3), dd_neg(dd_mul(pi_dd, dd_mul(y, y)))), 2))
})

# erfc(x) for x >= 0 as (double-double, k): below 4 as 1 - erf(x) with
# erf(x) = 2/sqrt(pi) x e^-x^2 sum (2x^2)^n / (2n+1)!! (positive terms);
# from 4 by Laplace's continued fraction
# e^-x^2 / sqrt(pi) / (x + (1/2) / (x + (2/2) / (x + (3/2) / ...))).
erfc_oracle_positive <- function(x, terms = 160) {
  x2 <- two_prod(x, x)
  g <- exp_dd(dd_neg(x2))
  out_hi <- out_lo <- out_k <- numeric(length(x))
  small <- x < 4
  if (any(small)) {
    i <- which(small)
    t2 <- dd_scale(list(hi = x2$hi[i], lo = x2$lo[i]), 1)
    term <- dd(rep(1, length(i)))
    sum <- term
    for (n in 1:terms) {
      term <- dd_div_int(dd_mul(term, t2), 2 * n + 1)
      sum <- dd_add(sum, term)
    }
    gi <- dd_scale(list(hi = g$hi[i], lo = g$lo[i]), g$k[i])
    erf <- dd_mul(dd_mul(dd_mul(sum, gi), dd(x[i])), dd_scale(inv_sqrt_pi, 1))
    r <- dd_add(dd(1), dd_neg(erf))
    out_hi[i] <- r$hi
    out_lo[i] <- r$lo
  }
  if (any(!small)) {
    i <- which(!small)
    xi <- dd(x[i])
    f <- xi
    for (n in terms:1) f <- dd_add(xi, dd_div(dd(rep(n / 2, length(i))), f))
    r <- dd_div(dd_mul(list(hi = g$hi[i], lo = g$lo[i]), inv_sqrt_pi), f)
    out_hi[i] <- r$hi
    out_lo[i] <- r$lo
    out_k[i] <- g$k[i]
  }
  list(hi = out_hi, lo = out_lo, k = out_k)
}

erfc_oracle <- function(x) {
  e <- erfc_oracle_positive(abs(x))
  out <- rounded(e, e$k)
  negative <- x < 0
  if (any(negative)) {
    i <- which(negative)
    p <- dd_scale(list(hi = e$hi[i], lo = e$lo[i]), e$k[i])
    out[i] <- rounded(dd_add(dd(2), dd_neg(p)))
  }
  out
}

# log1p(x): below 2^-20 in magnitude its series; elsewhere one Newton step
# from the C library's log1p y0: log1p(x) = y0 + log((1 + x) e^-y0), with
# 1 + x exact in double-double.
log1p_oracle <- function(x) {
  out <- numeric(length(x))
  small <- abs(x) < 2^-20
  if (any(small)) {
    xs <- dd(x[small])
    power <- xs
    sum <- xs
    for (n in 2:8) {
      power <- dd_mul(power, dd_neg(xs))
      sum <- dd_add(sum, dd_div_int(power, n))
    }
    out[small] <- rounded(sum)
  }
  if (any(!small)) {
    xl <- x[!small]
    y0 <- log1p(xl)
    e <- exp_oracle(-y0)
    u <- dd_scale(two_sum(1, xl), e$k)
    eps <- dd_add(dd_mul(u, e), dd(-1))
    delta <- dd_add(eps, dd(-eps$hi * eps$hi / 2))
    out[!small] <- rounded(dd_add(dd(y0), delta))
  }
  out
}

# expm1(x): below 0.35 in magnitude its series; elsewhere 2^k (e - 2^-k)
# from the exp oracle e 2^k.
expm1_oracle <- function(x) {
  out <- numeric(length(x))
  small <- abs(x) < 0.35
  if (any(small)) {
    xs <- dd(x[small])
    term <- xs
    sum <- xs
    for (n in 2:25) {
      term <- dd_div_int(dd_mul(term, xs), n)
      sum <- dd_add(sum, term)
    }
    out[small] <- rounded(sum)
  }
  if (any(!small)) {
    e <- exp_oracle(x[!small])
    out[!small] <- rounded(dd_add(e, dd(-2^-e$k)), e$k)
  }
  out
}

test_that("the oracles give the correctly rounded values where they are known", {
  # Correctly rounded values from 300-bit arithmetic (mpmath), also a
  # subnormal erfc.
  cases <- list(
    list(erfc_oracle, 1, 0x1.4226162fbddd5p-3), list(erfc_oracle, 0.5, 0x1.eb02147ce245cp-2),
    list(erfc_oracle, -1, 0x1.d7bb3d3a08445p+0), list(erfc_oracle, -0.25, 0x1.46bd5388cb582p+0),
    list(erfc_oracle, 5, 0x1.b0c1a759f7739p-40), list(erfc_oracle, 10, 0x1.7d8a7f2a8a2d0p-149),
    list(erfc_oracle, 0x1.a8c80ec1a178cp+4, 0x0.be488f3d0f5edp-1022),
    list(erfc_oracle, 27.2, 0x0.0000000000002p-1022),
    list(log1p_oracle, 1e-10, 0x1.b7cdfd9d1d693p-34), list(log1p_oracle, 1, 0x1.62e42fefa39efp-1),
    list(log1p_oracle, -0.5, -0x1.62e42fefa39efp-1), list(log1p_oracle, 1e300, 0x1.5963447f87fb5p+9),
    list(expm1_oracle, 1e-10, 0x1.b7cdfd9dda4e3p-34), list(expm1_oracle, 1, 0x1.b7e151628aed3p+0),
    list(expm1_oracle, -1, -0x1.43a54e4e98864p-1), list(expm1_oracle, 700, 0x1.d945df4f8ec8ep+1009),
    list(expm1_oracle, -30, -0x1.ffffffffffcb5p-1)
  )
  for (case in cases) {
    expect_identical(sprintf("%a", case[[1]](case[[2]])), sprintf("%a", case[[3]]), label = case[[2]])
  }
  # The series and the continued fraction of erfc agree where they meet.
  x <- seq(3.9, 4.1, length.out = 41)
  expect_identical(rounded(erfc_oracle_positive(x, 160)), rounded(erfc_oracle_positive(x, 320)))
})

test_that("erfc, log1p and expm1 stay within their ulp bounds over their whole ranges", {
  set.seed(29)
  # fn, sample, bound in ulp of the correctly rounded value (for erfc's
  # subnormal results, in units of 2^-1074).
  ranges <- list(
    list("erfc", stats::runif(4000, -6.1, 28), 2),
    list("erfc", stats::runif(3000, -1.3, 1.3), 3),
    list("erfc", c(-1, 1) * 2^stats::runif(1000, -60, -1), 2),
    list("erfc", stats::runif(2000, 26.4, 27.3), 2),
    list("erfc", c(0.84375, 1.25, 1 / 0.35, 6, -0.84375, -1.25, -1 / 0.35, -6) +
                 stats::runif(800, -1e-9, 1e-9), 3),
    list("log1p", stats::runif(20000, -1, 1), 1),
    list("log1p", -1 + 2^stats::runif(5000, -53, -1), 1),
    list("log1p", c(-1, 1) * 2^stats::runif(10000, -1074, -1), 1),
    list("log1p", 2^stats::runif(10000, 0, 1023.99), 1),
    list("log1p", sqrt(2) / 2 - 1 + stats::runif(2000, -1e-3, 1e-3), 1),
    list("expm1", stats::runif(20000, -40, 709.78), 1),
    list("expm1", stats::runif(20000, -1.1, 1.1), 1),
    list("expm1", c(-1, 1) * 2^stats::runif(10000, -1074, -1), 1),
    list("expm1", (-60:1024) * log(2) / 2 + stats::runif(1085, -1e-9, 1e-9), 1)
  )
  for (r in ranges) {
    x <- r[[2]]
    got <- switch(r[[1]], erfc = portable_erfc(x), log1p = portable_log1p(x), expm1 = portable_expm1(x))
    expected <- switch(r[[1]], erfc = erfc_oracle(x), log1p = log1p_oracle(x), expm1 = expm1_oracle(x))
    expect_lte(max(ulp_distance(got, expected)), r[[3]], label = paste(r[[1]], "on", signif(min(x), 3), signif(max(x), 3)))
  }
})

test_that("erfc, log1p and expm1 give the special values and limits exactly", {
  cases <- list(
    list(3L, -Inf, 2), list(3L, Inf, 0), list(3L, 0, 1), list(3L, -0, 1), list(3L, 2^-1074, 1),
    list(3L, -6, 2), list(3L, -1e300, 2), list(3L, 27.3, 0), list(3L, 1e300, 0),
    list(4L, -1, -Inf), list(4L, -1.5, NaN), list(4L, -Inf, NaN), list(4L, Inf, Inf),
    list(4L, 0, 0), list(4L, -0, -0), list(4L, 2^-1074, 2^-1074), list(4L, -2^-60, -2^-60),
    list(4L, .Machine$double.xmax, 0x1.62e42fefa39efp+9),
    list(5L, Inf, Inf), list(5L, -Inf, -1), list(5L, 709.79, Inf), list(5L, 1e300, Inf),
    list(5L, -40, -1), list(5L, 0, 0), list(5L, -0, -0), list(5L, 2^-1074, 2^-1074),
    list(5L, -2^-60, -2^-60), list(5L, 0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023)
  )
  for (case in cases) {
    got <- native("vectorMath", case[[2]], 0L, case[[1]])
    expect_identical(sprintf("%a", got), sprintf("%a", case[[3]]), label = paste(case[[1]], case[[2]]))
  }
  for (fn in 3:5) {
    got <- native("vectorMath", c(NA, NaN), 1L, fn)
    expect_identical(is.na(got), c(TRUE, TRUE))
  }
})
