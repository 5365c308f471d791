# The vector forms of the portable log, log1p, expm1 and erfc of src/vecmath:
# at every width the bits of the scalar version (width 1, whose accuracy
# test-vector-exp.R and test-log1p-expm1-erfc.R check), on inputs that take
# every branch of the scalar code.

# The 8 bytes of each double: tells -0 from 0 and one NaN from another.
double_bits <- function(x) writeBin(as.double(x), raw())

# x, the doubles next to it, and samples of the numbers whose high word
# (sign, exponent and 20 bits of mantissa, which the scalar versions test)
# is within 2 of x's: where a threshold's two branches meet, they give other
# bits for a few numbers in a hundred.
around <- function(x) {
  x <- x[is.finite(x) & x != 0]
  ulp <- 2^(floor(log2(abs(x))) - 52)
  unit <- ulp * 2^32
  c(x - ulp, x - ulp / 2, x, x + ulp, x + outer(unit, stats::runif(500, -2, 2)))
}

random_bits <- function(n) readBin(as.raw(sample(0:255, 8 * n, TRUE)), "double", n)

# Every function meets these: the zeros, the infinities, NaN and NA, the
# subnormals, the largest numbers and doubles of every bit pattern.
common_inputs <- function() {
  c(0, -0, Inf, -Inf, NaN, -NaN, NA, 2^-1074, -2^-1074, 0x1p-1030, -0x1p-1030,
    .Machine$double.xmin, -.Machine$double.xmin, .Machine$double.xmax,
    -.Machine$double.xmax, 1e300, -1e300, random_bits(3000))
}

# By function code: the branch thresholds of the scalar version (each with
# its neighbours) and samples of the ranges between them.
form_cases <- list(
  list(name = "log", fn = 1L, x = function() {
    # The subnormal scaling; m's exponent switching at 0x6a09c; the f^2 / 2
    # form between mantissas 0x6147a and 0x6b851.
    c(around(c(0x1p-1022, 0x1.6147ap0, 0x1.6b851p0, 0x1.6a09cp0, 0x1.6a09ep0) *
               rep(c(1, 2^-1040, 2^600), each = 5)),
      around(c(1, 2, 0.5)), -1, -0.5, 2^stats::runif(3000, -1074, 1024),
      stats::runif(3000, 0, 2), exp(stats::runif(1000, 0.3, 0.4)))
  }),
  list(name = "log1p", fn = 4L, x = function() {
    # -1 and below; 2^-54 and 2^-29; k = 0 on (-0.2929, 0.41422); 2^53;
    # 1 + x at sqrt(2) (0x6a09e), at powers of two (f = 0) and just below
    # them (hu == 0 after its reduction).
    u <- c(0x1.6a09ep0, 0x1.ffffcp0, 0x1.ffffdp0, 0x1.fffffp0, 2) *
      rep(2^c(-2, -1, 0, 1, 5, 40), each = 5)
    c(around(c(-1, 0x1p-54, -0x1p-54, 0x1p-29, -0x1p-29, 0x1.a827ap-2, -0x1.2bec4p-2,
               0x1p53, u - 1)), around(u) - 1, 2^(0:70) - 1, -2, -1.5,
      2^sample(-2:40, 1000, TRUE) * (2 - stats::runif(1000, 0, 2^-9)) - 1,
      stats::runif(3000, -1, 1), stats::runif(1000, -1, -0.29), exp(stats::runif(3000, -40, 700)))
  }),
  list(name = "expm1", fn = 5L, x = function() {
    # 2^-54; ln2 / 2 and 1.5 ln2 (k = +-1); 56 ln2 (-1 below -56 ln2);
    # 709.78 and the overflow threshold; k = -2, 1, 2, 19, 20, 56, 57 and
    # x < -0.25 after the reduction by ln2.
    k <- c(-2, -1, 1, 2, 19, 20, 56, 57)
    c(around(c(0x1p-54, 0x1.62e43p-2, 0x1.0a2b2p0, 0x1.3687ap5, 0x1.62e42p9,
               0x1.62e42fefa39efp9)),
      -around(c(0x1p-54, 0x1.62e43p-2, 0x1.0a2b2p0, 0x1.3687ap5)),
      outer(k * log(2), c(-0.3, -0.26, -0.24, 0, 0.24, 0.26, 0.3) * log(2), `+`),
      stats::runif(3000, -1, 1), stats::runif(3000, -45, 45), stats::runif(1000, -800, 720))
  }),
  list(name = "erfc", fn = 3L, x = function() {
    # 2^-56, 1/4, 0.84375, 1.25, 1/0.35, 6 (2 below -6), 28, and the
    # subnormal results between 26.55 and 27.3.
    t <- c(0x1p-56, 0.25, 0x1.bp-1, 1.25, 0x1.6db6dp1, 6, 28)
    c(around(c(t, -t)), stats::runif(3000, -2, 2), stats::runif(3000, -7, 28),
      stats::runif(1000, 26.5, 27.3), stats::runif(300, -1e3, 1e3))
  })
)

vector_form <- function(x, width, fn) native("vectorMath", x, as.integer(width), fn)

test_that("every width gives the bits of the scalar version on every branch", {
  set.seed(61)
  widths <- exp_widths()
  expect_true(all(c(1L, 2L) %in% widths) || !grepl("x86_64", R.version$arch))
  for (case in form_cases) {
    x <- c(case$x(), common_inputs())
    x <- x[sample(length(x))]
    scalar <- double_bits(vector_form(x, 1L, case$fn))
    for (width in widths) {
      expect_identical(double_bits(vector_form(x, width, case$fn)), scalar,
                       label = paste(case$name, "at width", width))
      # The width a kernel takes when none is asked for, forced.
      expect_identical(double_bits(at_exp_width(width, vector_form(x, 0L, case$fn))), scalar,
                       label = paste(case$name, "at the forced width", width))
    }
    # Lengths around the widths: the rest goes through the scalar version.
    for (n in 0:17) {
      expect_identical(double_bits(vector_form(x[seq_len(n)], 0L, case$fn)),
                       scalar[seq_len(8 * n)], label = paste(case$name, "of length", n))
    }
  }
})
