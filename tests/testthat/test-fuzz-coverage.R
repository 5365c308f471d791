# The fuzz promises hostile calls of every exported function: an export
# added without an entry in fuzz_functions (helper-fuzz-functions.R) would
# go unfuzzed.
test_that("every exported function has an entry in the function fuzz", {
  exports <- sort(getNamespaceExports("Quorrin"))
  expect_identical(setdiff(exports, names(fuzz_functions)), character(0))
})

test_that("every fuzz entry's valid calls name arguments of its function", {
  for (name in names(fuzz_functions)) {
    entry <- fuzz_functions[[name]]
    fun <- if (is.null(entry$fun)) getExportedValue("Quorrin", name) else entry$fun()
    # A method is reached through its generic: its own formals are the ones named.
    method <- sub("/streams$", "", name)
    if (!is.null(entry$fun) && grepl(".quorrin_", method, fixed = TRUE)) {
      fun <- get(method, envir = asNamespace("Quorrin"))
    }
    arguments <- names(formals(fun))
    expect_true(all(names(entry$kinds) %in% arguments) || "..." %in% arguments, label = name)
  }
})

test_that("every method of a generic users call has an entry in the function fuzz", {
  table <- getNamespaceInfo("Quorrin", "S3methods")
  home <- asNamespace("Quorrin")
  # Methods of the package's own internal generics are reached through the
  # exported functions that call them.
  public <- !vapply(table[, 1], exists, NA, envir = home, inherits = FALSE) |
    table[, 1] %in% getNamespaceExports("Quorrin")
  methods <- unname(table[public, 3])
  # model_price() dispatches on its model: its entry draws models of every class.
  through_generic <- grep("^model_price\\.", methods, value = TRUE)
  # Methods no entry covers yet (arithmetic and binding of paths, the fits'
  # accessors, the martingale test's subset and plot): listed so that the
  # gap is seen, and so that a method added later fails this test.
  not_yet <- c("[.quorrin_martingale_test", "Math.quorrin_paths", "Math.quorrin_term_array",
               "Ops.quorrin_paths", "Ops.quorrin_term_array", "cbind.quorrin_paths",
               "cbind.quorrin_set", "coef.quorrin_fit", "logLik.quorrin_fit", "nobs.quorrin_fit",
               "vcov.quorrin_fit", "plot.quorrin_martingale_test", "print.quorrin_fit",
               "print.summary.quorrin_fit", "simulate.quorrin_fit", "summary.quorrin_fit",
               "t.quorrin_paths", "time.quorrin_set")
  expect_identical(setdiff(methods, c(names(fuzz_functions), through_generic, not_yet)),
                   character(0))
  # An entry made for one of them takes it off the list.
  expect_identical(intersect(not_yet, names(fuzz_functions)), character(0))
})
