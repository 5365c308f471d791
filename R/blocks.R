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
#
# Two kinds of state would break that promise, and the block runner removes
# both. R keeps the spare normal of the Box-Muller generator when a seed is
# assigned, and future.apply may run several blocks in one future, so every
# block forgets the spare before it draws, and the caller's spare is
# forgotten after the blocks (in a sequential plan they ran in its process).
# And a worker may not find Quorrin where the calling session found it
# (library(Quorrin, lib.loc = )), so the task travels as a serialized
# payload that the worker unpacks only after putting that library on its
# path.

block_packages <- c("future", "future.apply", "progressr")

# The checked chunk size, or NULL; refuses a chunk size when a package that
# the blocks need is not installed.
check_chunk_size <- function(chunk_size, call) {
  if (is.null(chunk_size)) return(NULL)
  if (!is_whole(chunk_size, 1, highest = Inf)) {
    refuse("chunk_size", "NULL or a whole number of scenarios per block of at least 1",
           chunk_size, call)
  }
  installed <- vapply(block_packages, requireNamespace, logical(1), quietly = TRUE)
  if (!all(installed)) {
    missing <- block_packages[!installed]
    plural <- length(missing) > 1
    stop(errorCondition(sprintf(paste(
      "Simulating in blocks (`chunk_size` = %s) needs the package%s %s, which %s not",
      "installed; install %s with install.packages(%s), or leave `chunk_size` NULL."),
      format(chunk_size, digits = 15), if (plural) "s" else "", enumerate(missing),
      if (plural) "are" else "is", if (plural) "them" else "it",
      if (plural) paste0("c(", paste0("\"", missing, "\"", collapse = ", "), ")")
      else paste0("\"", missing, "\"")),
      class = "quorrin_missing_package", call = call))
  }
  # No block holds more than n <= .Machine$integer.max scenarios, so a
  # larger chunk size means the same single block.
  as.integer(min(chunk_size, .Machine$integer.max))
}

# Each block is one future: a chunk size that cuts n scenarios into more
# blocks than this is a slip of the keyboard, not a plan, and would spend
# its time in the framework's bookkeeping.
most_blocks <- 100000

check_block_count <- function(n, chunk_size, call) {
  if (is.null(chunk_size)) return(invisible(NULL))
  blocks <- ceiling(n / chunk_size)
  if (blocks > most_blocks) {
    bad_argument(sprintf(paste("`chunk_size` = %s cuts %s scenarios into %s blocks, more than",
                               "%s; use a chunk size of at least %s."),
                         whole_number(chunk_size), whole_number(n), whole_number(blocks),
                         whole_number(most_blocks), whole_number(ceiling(n / most_blocks))),
                 call)
  }
  invisible(NULL)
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
# be smaller); a chunk size above n gives one block. Computed in double
# precision, so that no bound overflows near .Machine$integer.max.
scenario_blocks <- function(n, chunk_size) {
  size <- min(as.double(n), as.double(chunk_size))
  starts <- seq(1, n, by = size)
  lapply(starts, function(first) seq.int(as.integer(first), as.integer(min(n, first + size - 1))))
}

# task(block, ...) for every element of `blocks`, each as one future with its
# own stream, with one progressr tick per finished block; the results in
# block order. Every block starts from its own stream alone, and runs
# wherever this session found Quorrin (see the head of this file).
lapply_blocks <- function(blocks, task, ...) {
  progress <- progressr::progressor(steps = length(blocks))
  results <- future.apply::future_lapply(blocks, block_runner(task, list(...)),
                                         progress = progress, future.seed = TRUE)
  forget_spare_normal()
  results
}

# The function each future runs for a block. Its environment is not
# Quorrin's namespace, which would be serialized as a reference to the
# namespace and loaded on the worker before any code of the future runs;
# the task and its arguments travel in `payload` and are unserialized once
# the library this session loaded Quorrin from is on the worker's path.
block_runner <- function(task, arguments) {
  runner_for <- function(home, payload) {
    job <- NULL
    function(block, progress) {
      if (is.null(job)) {
        known <- .libPaths()
        if (!home %in% known) {
          .libPaths(c(home, known))
          on.exit(.libPaths(known), add = TRUE)
        }
        # Once per future: the blocks of one future share the arguments.
        job <<- unserialize(payload)
      }
      do.call(job$run, c(list(block, job$task, progress), job$arguments))
    }
  }
  environment(runner_for) <- baseenv()
  runner_for(home = normalizePath(dirname(getNamespaceInfo("Quorrin", "path")), "/"),
             payload = serialize(list(run = run_block, task = task, arguments = arguments), NULL))
}

run_block <- function(block, task, progress, ...) {
  forget_spare_normal()
  result <- task(block, ...)
  progress()
  result
}

# Setting the normal kind again clears the spare normal that the
# Box-Muller generator keeps and leaves the seed as it is; the other kinds
# keep no such state.
forget_spare_normal <- function() {
  kind <- RNGkind()[2]
  if (identical(kind, "Box-Muller")) RNGkind(normal.kind = kind)
  invisible()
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
