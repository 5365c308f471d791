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
