rnorm_symbol <- function() get("_Quorrin_rnormQVRcpp", envir = asNamespace("Quorrin"))

test_that("a conversion failure carries its class, message, call and no C++ stack", {
  skip_if_not_installed("callr")
  w <- function(n) .Call(rnorm_symbol(), n, 2L)
  condition <- expect_native_error(w(c(1L, 2L)), "Rcpp::not_compatible",
                                   "Expecting a single value: [extent=2].")
  expect_identical(conditionCall(condition), quote(w(c(1L, 2L))))
  expect_named(unclass(condition), c("message", "call", "cppstack"))
  expect_null(condition$cppstack)

  # At top level, with no R function around .Call, the call is NULL.
  code <- paste(
    "globalCallingHandlers(error = function(e) cat('call:', deparse(conditionCall(e)), '\\n'))",
    ".Call(Quorrin:::`_Quorrin_rnormQVRcpp`, c(1L, 2L), 2L)", sep = "; ")
  output <- callr::rscript_process$new(callr::rscript_process_options(
    script = local({f <- tempfile(fileext = ".R"); writeLines(c("library(Quorrin)", code), f); f}),
    libpath = .libPaths()))
  output$wait()
  expect_match(output$read_all_output(), "call: NULL", fixed = TRUE)
})

test_that("scalar arguments follow the conversion rules", {
  cases <- list(
    list(NULL, "Rcpp::not_compatible", "Expecting a single value: [extent=0]."),
    list(1:3, "Rcpp::not_compatible", "Expecting a single value: [extent=3]."),
    list("a", "Rcpp::not_compatible",
         "Not compatible with requested type: [type=character; target=integer]."),
    list(list(1), "Rcpp::not_compatible",
         "Not compatible with requested type: [type=list; target=integer]."),
    list(quote(x), "Rcpp::not_compatible",
         "Not compatible with requested type: [type=symbol; target=integer].")
  )
  for (case in cases) {
    expect_native_error(native("rnormQVRcpp", case[[1]], 1L), case[[2]], case[[3]])
  }
  # Accepted values are coerced by R's rules: truncation toward zero.
  for (n in list(5.9, TRUE, as.raw(2), 3 + 0i, 2L)) {
    expect_identical(ncol(native("rnormQVRcpp", n, 1L)), as.integer(Re(as.numeric(n))))
  }
  expect_warning(native("rnormQVRcpp", 1 + 2i, 1L), "imaginary parts discarded")
})

test_that("scalars are converted from left to right", {
  expect_native_error(native("rnormQVRcpp", "a", NULL), "Rcpp::not_compatible",
                      "Not compatible with requested type: [type=character; target=integer].")
  expect_native_error(native("rnormQVRcpp", 1L, NULL), "Rcpp::not_compatible",
                      "Expecting a single value: [extent=0].")
})

test_that("a coercion warning turned into an error unwinds cleanly", {
  skip_if_not_installed("withr")
  withr::local_options(warn = 2)
  condition <- error_of(native("rnormQVRcpp", 1 + 2i, 1L))
  expect_match(conditionMessage(condition), "imaginary parts discarded")
  # The RNG scope was left: the next call loads the seed as usual.
  set.seed(3)
  expect_identical(native("rnormQVRcpp", 2L, 2L), {set.seed(3); matrix(rnorm(4), 2)})
})

test_that("the nine routines are registered first, in order, with their argument counts", {
  routines <- getDLLRegisteredRoutines("Quorrin")
  counts <- vapply(routines$.Call, function(r) r$numParameters, integer(1))
  names(counts) <- vapply(routines$.Call, function(r) r$name, character(1))
  # Extension routines come after the nine.
  streams <- c(`_Quorrin_streamShocks` = 4L, `_Quorrin_streamCorrelated` = 5L,
               `_Quorrin_streamOU` = 8L, `_Quorrin_streamCIR` = 8L, `_Quorrin_streamGBM` = 9L,
               `_Quorrin_rHestonQE` = 9L, `_Quorrin_streamHeston` = 10L,
               `_Quorrin_vectorMath` = 3L, `_Quorrin_streamNormals` = 4L,
               `_Quorrin_streamNormalSummary` = 5L, `_Quorrin_vectorWidth` = 1L,
               `_Quorrin_streamVariates` = 5L)
  expect_identical(counts[names(streams)], streams)
  expect_true(all(match(names(streams), names(counts)) > 9))
  expect_identical(counts[1:9], c(
    `_Quorrin_rnormQVRcpp` = 2L, `_Quorrin_rOUQVRcpp` = 6L, `_Quorrin_rOUQVRcppexact` = 6L,
    `_Quorrin_rCIRQVRcpp` = 6L, `_Quorrin_rCIRQVRcppexact` = 6L, `_Quorrin_rGBMQVRcpp` = 7L,
    `_Quorrin_rGBMjumpsnormQVRcpp` = 10L, `_Quorrin_rGBMjumpskouQVRcpp` = 11L,
    `_Quorrin_TAGcorecpp` = 5L))
  # Every routine registered after them is declared, with its argument count.
  extensions <- counts[-(1:9)]
  declared <- native_declarations()$routines
  expect_identical(names(extensions), paste0("_Quorrin_", names(declared)[-(1:9)]))
  expect_identical(unname(extensions), unname(lengths(declared)[-(1:9)]))
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
  expect_error(native("TAGcorecpp", 1, 1, 1, 1L), "expecting 5")
  expect_error(native("TAGcorecpp", 1, 1, 1, 1L, 1L, 1L), "expecting 5")
})

test_that("only the registered routines are reachable, with their argument counts", {
  expect_error(.Call("rnormQVRcpp", 1L, 1L, PACKAGE = "Quorrin"),
               "not available for .Call\\(\\) for package \"Quorrin\"")
  expect_error(.Call("rnormQVRcpp", 1L, 1L), "not available|not in load table")
  expect_error(.Call(rnorm_symbol(), 1L), "Incorrect number of arguments \\(1\\), expecting 2")
})

test_that("every call loads and stores the generator state", {
  skip_if_not_installed("withr")
  withr::local_seed(11)
  rm(".Random.seed", envir = globalenv())
  native("rnormQVRcpp", 0L, 0L)
  expect_type(stored_seed(), "integer")

  # A seed the user puts in place is the one the next call reads.
  set.seed(5)
  saved <- stored_seed()
  first <- native("rnormQVRcpp", 2L, 3L)
  assign(".Random.seed", saved, envir = globalenv())
  expect_identical(native("rnormQVRcpp", 2L, 3L), first)
  # ... and a call that draws nothing stores it unchanged.
  before <- stored_seed()
  native("rnormQVRcpp", 0L, 3L)
  expect_identical(stored_seed(), before)
})

test_that("a failed conversion still passes through the RNG scope", {
  skip_if_not_installed("withr")
  withr::local_seed(1)
  rm(".Random.seed", envir = globalenv())
  error_of(native("rnormQVRcpp", "a", 1L))
  expect_type(stored_seed(), "integer")
})

test_that("sizes R cannot allocate are refused before R is asked for memory", {
  expect_native_error(native("rnormQVRcpp", -1L, 2L), "quorrin::size_error",
    "Cannot create a matrix of 2 rows and -1 columns: the number of columns must not be negative.")
  expect_native_error(native("rnormQVRcpp", 2L, -3L), "quorrin::size_error",
    "Cannot create a matrix of -3 rows and 2 columns: the number of rows must not be negative.")
  expect_native_error(native("rnormQVRcpp", .Machine$integer.max, .Machine$integer.max),
    "quorrin::size_error",
    paste("Cannot create a matrix of 2147483647 rows and 2147483647 columns: its",
          "4611686014132420609 elements are more than R can index (4503599627370496)."))
})

test_that("R's own refusal of memory unwinds the call and keeps the RNG scope balanced", {
  # 2^31 - 1 by 2^21 elements are within R's index range but far past any memory.
  condition <- error_of(native("rnormQVRcpp", .Machine$integer.max, 2097152L))
  expect_match(conditionMessage(condition), "cannot allocate vector")
  expect_false(inherits(condition, "C++Error"))
  set.seed(8)
  expect_identical(native("rnormQVRcpp", 3L, 1L), {set.seed(8); matrix(rnorm(3), 1)})
})

test_that("a long vector is not a single value", {
  # 1:2^31 is a compact sequence: a long vector that takes no memory.
  expect_native_error(native("rnormQVRcpp", 1:2147483648, 1L), "Rcpp::not_compatible",
                      "Expecting a single value: [extent=2147483648].")
  expect_native_error(native("rOUQVRcpp", 1L, 1L, 1:2147483648, 0, c(0, 0, 1), matrix(0)),
                      "Rcpp::not_compatible", "Expecting a single value: [extent=2147483648].")
})

test_that("a vector whose values R cannot produce unwinds the call without leaking", {
  skip_if_not_installed("callr")
  # The 16 GB of values of 1:2^31 are produced only when asked for, and a
  # limited vector heap refuses them. The matrix converted before that must
  # be released, and the RNG scope left.
  outcome <- callr::r(function() {
    symbol <- get("_Quorrin_rOUQVRcpp", envir = asNamespace("Quorrin"))
    in_use <- function() sum(gc()[, 2])
    before <- in_use()
    for (k in 1:20) {
      message <- tryCatch({
        .Call(symbol, 2L, 1L, 1, 0, 1:2147483648, matrix(0, 1e5, 2))
        "no error"
      }, error = conditionMessage)
    }
    set.seed(4)
    drawn <- .Call(get("_Quorrin_rnormQVRcpp", envir = asNamespace("Quorrin")), 2L, 1L)
    set.seed(4)
    list(message = message, growth_mb = in_use() - before,
         seed_kept = identical(drawn, matrix(rnorm(2), 1)))
  }, env = c(callr::rcmd_safe_env(), R_MAX_VSIZE = "1Gb"), libpath = .libPaths())
  expect_match(outcome$message, "vector memory exhausted")
  # Each leaked matrix would keep 1.5 MB.
  expect_lt(outcome$growth_mb, 10)
  expect_true(outcome$seed_kept)
})

test_that("an error while the condition is built does not take R down", {
  skip_if_not_installed("withr")
  # Near the expression limit, finding the caller's call runs out of depth:
  # deeper and deeper calls end first in the routine's error, then in R's
  # own error raised while the condition is built, then before .Call at all.
  # Each of them must end in an R error.
  symbol <- rnorm_symbol()
  reached <- FALSE
  deep <- function(k) {
    if (k > 0) return(deep(k - 1))
    reached <<- TRUE
    .Call(symbol, "a", 1L)
  }
  withr::local_options(expressions = 500)
  outcomes <- character()
  for (k in seq(0, 5000)) {
    reached <- FALSE
    outcome <- tryCatch({deep(k); "no error"}, error = function(e) class(e)[1])
    if (!reached) break
    outcomes <- c(outcomes, outcome)
  }
  expect_false("no error" %in% outcomes)
  expect_true("Rcpp::not_compatible" %in% outcomes)
  expect_true("expressionStackOverflowError" %in% outcomes)
})
