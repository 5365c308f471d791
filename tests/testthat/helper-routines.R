# Calls a registered routine by its short name, e.g. native("rOUQVRcpp", ...).
native <- function(name, ...) {
  .Call(get(paste0("_Quorrin_", name), envir = asNamespace("Quorrin")), ...)
}

# The widths of the portable exp this processor has, in doubles (1 is
# scalar).
exp_widths <- function() {
  Filter(function(w) {
    !inherits(tryCatch(native("vectorMath", 1, w, 0L), error = identity), "error")
  }, c(1L, 2L, 4L, 8L))
}

# The value of `expr` with the kernels' exp at `width` (0 for the widest).
at_exp_width <- function(width, expr) {
  native("vectorWidth", as.integer(width))
  on.exit(native("vectorWidth", 0L))
  expr
}

# The error condition an expression signals, or a failure when it signals none.
error_of <- function(expr) {
  condition <- tryCatch({
    expr
    NULL
  }, error = identity)
  if (is.null(condition)) stop("expected an error, got none")
  condition
}

# An error from the library: its exact message and the class vector the
# bridge gives every C++ exception.
expect_native_error <- function(expr, class, message) {
  condition <- error_of(expr)
  expect_identical(conditionMessage(condition), message)
  expect_identical(class(condition), c(class, "C++Error", "error", "condition"))
  invisible(condition)
}

row_error <- function(index, extent = index) {
  sprintf("Row index is out of bounds: [index=%d; row extent=%d].", index, extent)
}
column_error <- function(index, extent = index) {
  sprintf("Column index is out of bounds: [index=%d; column extent=%d].", index, extent)
}
index_error <- function(index, extent = index) {
  sprintf("Index out of bounds: [index=%d; extent=%d].", index, extent)
}
bounds_class <- "Rcpp::index_out_of_bounds"

# R's stored seed, or NULL when there is none.
stored_seed <- function() {
  if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
    get(".Random.seed", envir = globalenv())
  }
}
