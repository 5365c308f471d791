# Fixtures for the tests of the exported functions.

# A refusal by the R layer: its class vector and exact message.
expect_bad_argument <- function(expr, message) {
  condition <- error_of(expr)
  expect_identical(class(condition), c("quorrin_bad_argument", "error", "condition"))
  expect_identical(conditionMessage(condition), message)
  invisible(condition)
}

# A case of the argument tables: an unevaluated call and the message of its
# refusal.
refusal <- function(expr, message) list(expr = substitute(expr), message = message)

# Checks a simulator's result against the routine's own matrix: a time
# series matrix with start 0 and deltat = delta, as ts() would make it, over
# exactly the routine's values.
expect_paths <- function(paths, direct, delta) {
  expect_true(is.ts(paths) && is.matrix(paths))
  reference <- ts(direct, start = 0, deltat = delta)
  expect_identical(tsp(paths), tsp(reference))
  expect_identical(class(paths), c("quorrin_paths", class(reference)))
  expect_identical(unclass(paths)[seq_len(nrow(paths)), , drop = FALSE], direct)
  expect_identical(names(attributes(paths)), c("dim", "tsp", "quorrin_model", "class"))
}
