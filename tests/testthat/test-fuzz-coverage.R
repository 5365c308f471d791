# The fuzz promises hostile calls of every exported function: an export
# added without an entry in fuzz_functions (helper-fuzz-functions.R) or its
# model's helper file (fuzz_function_entries()) would go unfuzzed.
test_that("every exported function has an entry in the function fuzz", {
  exports <- sort(getNamespaceExports("Quorrin"))
  expect_identical(setdiff(exports, names(fuzz_entries())), character(0))
})

test_that("every fuzz entry's valid calls name arguments of its function", {
  entries <- fuzz_entries()
  for (name in names(entries)) {
    entry <- entries[[name]]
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
  expect_identical(setdiff(methods, c(names(fuzz_entries()), through_generic)), character(0))
})

test_that("every declared routine has valid fuzz arguments, named as declared", {
  for (routine in names(fuzz_signatures)) {
    set.seed(1)
    args <- fuzz_valid_arguments(routine)
    expect_identical(names(args), names(fuzz_signatures[[routine]]), label = routine)
  }
})
