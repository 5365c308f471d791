# Simulation in blocks of scenarios on the future framework.
#
# A simulator describes its work as a kernel, kernel(n, shared, columns),
# that simulates n scenarios from arguments common to all scenarios
# (`shared`) and from arguments with one column per scenario (`columns`,
# each a matrix, or a value that is the same for every scenario). Without a
# chunk size the kernel runs once, in this process, on R's own stream. With
# one, the scenarios are cut into consecutive blocks of chunk_size columns
# (the last may be smaller), each block runs as one future with its own
# L'Ecuyer-CMRG stream, and the blocks are bound back in order. The
# boundaries depend on n and chunk_size alone, and future.apply draws one
# stream per block before any block runs, so the result does not depend on
# the plan or the number of workers.

block_packages <- c("future", "future.apply", "progressr")

# The checked chunk size, or NULL; refuses a chunk size when a package that
# the blocks need is not installed.
check_chunk_size <- function(chunk_size, call) {
  if (is.null(chunk_size)) return(NULL)
  if (!is_whole(chunk_size, 1)) {
    refuse("chunk_size", "NULL or a whole number of scenarios per block of at least 1",
           chunk_size, call)
  }
  installed <- vapply(block_packages, requireNamespace, logical(1), quietly = TRUE)
  if (!all(installed)) {
    missing <- block_packages[!installed]
    plural <- length(missing) > 1
    stop(errorCondition(sprintf(paste(
      "Simulating in blocks (`chunk_size` = %d) needs the package%s %s, which %s not",
      "installed; install %s with install.packages(%s), or leave `chunk_size` NULL."),
      as.integer(chunk_size), if (plural) "s" else "", enumerate(missing),
      if (plural) "are" else "is", if (plural) "them" else "it",
      if (plural) paste0("c(", paste0("\"", missing, "\"", collapse = ", "), ")")
      else paste0("\"", missing, "\"")),
      class = "quorrin_missing_package", call = call))
  }
  as.integer(chunk_size)
}

# "a", "a and b", "a, b and c".
enumerate <- function(words) {
  if (length(words) < 2) return(words)
  paste(paste(words[-length(words)], collapse = ", "), "and", words[length(words)])
}

run_blocks <- function(kernel, n, chunk_size, shared, columns = list()) {
  if (is.null(chunk_size)) return(kernel(n, shared, columns))
  blocks <- lapply(scenario_blocks(n, chunk_size), function(scenarios) {
    list(n = length(scenarios), columns = lapply(columns, column_block, scenarios))
  })
  bind_blocks(lapply_blocks(blocks, run_kernel, kernel = kernel, shared = shared))
}

run_kernel <- function(block, kernel, shared) kernel(block$n, shared, block$columns)

# The scenarios 1..n cut into consecutive runs of chunk_size (the last may
# be smaller).
scenario_blocks <- function(n, chunk_size) {
  starts <- seq(1L, n, by = chunk_size)
  lapply(starts, function(first) first:min(n, first + chunk_size - 1L))
}

# task(block, ...) for every element of `blocks`, each as one future with its
# own stream, with one progressr tick per finished block; the results in
# block order.
lapply_blocks <- function(blocks, task, ...) {
  progress <- progressr::progressor(steps = length(blocks))
  future.apply::future_lapply(blocks, run_block, task = task, progress = progress, ...,
                              future.seed = TRUE, future.packages = "Quorrin")
}

run_block <- function(block, task, progress, ...) {
  result <- task(block, ...)
  progress()
  result
}

column_block <- function(x, scenarios) {
  if (is.matrix(x)) x[, scenarios, drop = FALSE] else x
}

# Binds the blocks' matrices side by side, or, when each block gives a list
# of matrices (one per risk factor), each factor's matrices.
bind_blocks <- function(results) {
  if (!is.list(results[[1]])) return(do.call(cbind, results))
  factors <- lapply(seq_along(results[[1]]), function(f) {
    do.call(cbind, lapply(results, `[[`, f))
  })
  names(factors) <- names(results[[1]])
  factors
}
