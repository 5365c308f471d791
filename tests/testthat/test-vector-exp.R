# The portable exp of src/vecmath: within 1 ulp of the correctly rounded
# value, and the same bits at every vector width.

vector_exp <- function(x, width = 0L) native("vectorMath", x, width, 0L)
portable_log <- function(x) native("vectorMath", x, 1L, 1L)

test_that("the oracle is the correctly rounded exp where it is known", {
  e <- exp_oracle(c(1, -1, 0.5, 700, 709.78, -740, 1e-10))
  expect_identical(sprintf("%a", correctly_rounded(e)),
                   c("0x1.5bf0a8b145769p+1", "0x1.78b56362cef38p-2", "0x1.a61298e1e069cp+0",
                     "0x1.d945df4f8ec8ep+1009", "0x1.fe9ce5c4c52b4p+1023",
                     "0x0.0000000000055p-1022", "0x1.000000006df38p+0"))
})

test_that("exp is within 1 ulp of the correctly rounded value over its whole range", {
  set.seed(26)
  x <- c(stats::runif(200000, -745.2, 709.8),
         stats::runif(20000, -1, 1), stats::runif(20000, -745.2, -708.3),
         stats::runif(20000, 709, 709.78), 10^stats::runif(20000, -20, 0),
         -10^stats::runif(20000, -20, 0),
         # Around the ends of the range and of the reduction intervals.
         (-1100:1030) * log(2) / 2 + stats::runif(2131, -1e-12, 1e-12),
         709.782712893383973096, -745.133219101941108420, -745.13321910194122, -708.39641853226410,
         -708.39641853226412, .Machine$double.xmin, 2^-1074, -2^-1074)
  x <- x[x > -745.2 & x < 709.8]
  expected <- correctly_rounded(exp_oracle(x))
  got <- vector_exp(x, 1L)
  apart <- ulps_apart(got, expected)
  expect_lte(max(apart), 1)
  # Nine results in ten are the correctly rounded ones (fdlibm's rate).
  expect_gt(mean(apart == 0), 0.85)
})

test_that("exp gives the limits, NaN and the special values exactly", {
  cases <- list(
    list(-0, 1), list(0, 1), list(Inf, Inf), list(-Inf, 0), list(709.79, Inf),
    list(1e308, Inf), list(-745.14, 0), list(-1e308, 0), list(2^-1074, 1),
    # e is 1 ulp above the correctly rounded 0x1.5bf0a8b145769p+1, as in fdlibm.
    list(1, 0x1.5bf0a8b14576ap+1), list(-20.5, 0x1.57a3afeed00abp-30),
    # Arguments near the limits in hexadecimal, which R parses exactly
    # also where its decimal parsing rounds differently (under valgrind).
    list(0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023), list(-740, 0x0.0000000000055p-1022),
    list(-0x1.74910d52d3051p+9, 2^-1074), list(-0x1.74910d52d3052p+9, 0)
  )
  x <- vapply(cases, `[[`, 0, 1)
  for (width in exp_widths()) {
    expect_identical(vector_exp(x, width), vapply(cases, `[[`, 0, 2), label = width)
    # NaN stays NaN, R's NA stays NA (its payload is kept).
    got <- vector_exp(c(NA, NaN, 1, NA, NaN), width)
    expect_identical(is.na(got) & !is.nan(got), c(TRUE, FALSE, FALSE, TRUE, FALSE))
    expect_identical(is.nan(got), c(FALSE, TRUE, FALSE, FALSE, TRUE))
  }
})

test_that("every width gives the bits of the scalar version, at every length", {
  set.seed(27)
  x <- c(stats::runif(99999, -750, 715), NA, NaN, Inf, -Inf, -0, 0, 2^-1074)
  x <- x[sample(length(x))]
  scalar <- vector_exp(x, 1L)
  widths <- exp_widths()
  expect_true(all(c(1L, 2L) %in% widths) || !grepl("x86_64", R.version$arch))
  for (width in c(0L, widths)) {
    expect_identical(vector_exp(x, width), scalar, label = width)
    # Lengths around the widths: the remainder goes through the scalar version.
    for (n in 0:17) expect_identical(vector_exp(x[seq_len(n)], width), scalar[seq_len(n)])
  }
})

test_that("the portable log is within 1 ulp of the correctly rounded value", {
  set.seed(28)
  x <- c(stats::runif(50000), 2^stats::runif(50000, -1074, 1023), 1 + stats::runif(5000, -1e-6, 1e-6),
         stats::runif(5000, 1.3, 1.5), 2^-1074, .Machine$double.xmin, .Machine$double.xmax)
  got <- portable_log(x)
  # Within 1 ulp of the correctly rounded log when the true log lies within
  # 1 ulp of the result: exp(y - ulp) <= x <= exp(y + ulp).
  ulp <- 2^(floor(log2(abs(got))) - 52)
  below <- function(e, x) (e$hi - times_power_of_two(x, -e$k)) + e$lo <= 0
  inside <- below(exp_oracle(got - ulp), x) & !below(exp_oracle(got + ulp), x)
  expect_true(all(inside | got == 0))
  expect_identical(portable_log(c(1, 0, -0, -1, Inf, -Inf)), c(0, -Inf, -Inf, NaN, Inf, NaN))
  expect_identical(is.na(portable_log(c(NA, NaN))), c(TRUE, TRUE))
})

test_that("widths and functions the library lacks are refused", {
  expect_native_error(native("vectorMath", 1, 3L, 0L), "std::invalid_argument",
                      "Unknown vector width; expected 0 (automatic), 1, 2, 4 or 8 doubles.")
  expect_native_error(native("vectorMath", 1, 2L, 2L), "std::invalid_argument",
                      "The C library's exp has only a scalar version; use width 0 or 1.")
  expect_native_error(native("vectorMath", 1, 0L, 6L), "std::invalid_argument",
                      "Unknown function; expected 0 (exp), 1 (log), 2 (the C library's exp), 3 (erfc), 4 (log1p) or 5 (expm1).")
  expect_identical(native("vectorMath", c(-1, 2), 1L, 2L), exp(c(-1, 2)))
  expect_identical(native("vectorMath", integer(0), 0L, 0L), numeric(0))
  expect_identical(native("vectorMath", c(0L, 1L), 0L, 0L), c(1, 0x1.5bf0a8b14576ap+1))
})

test_that("the library has no fused multiply-add instruction", {
  # A fused a * b + c rounds once where the versions round twice; the
  # target attributes do not enable FMA and -ffp-contract=off keeps the
  # compiler from fusing on its own.
  objdump <- Sys.which("objdump")
  library_file <- file.path(find.package("Quorrin"), "libs",
                            paste0("Quorrin", .Platform$dynlib.ext))
  skip_if(objdump == "" || !file.exists(library_file) || !grepl("x86_64|aarch64", R.version$arch))
  code <- system2(objdump, c("-d", "--no-show-raw-insn", shQuote(library_file)), stdout = TRUE)
  if (grepl("x86_64", R.version$arch)) expect_true(any(grepl("\tvmulpd", code)))
  expect_false(any(grepl("\t(v?fn?m(add|sub)|fml[as])", code)))
})
