# Simulation in blocks of scenarios on the future framework.
#
# A simulator describes its work as a kernel, kernel(n, shared, columns),
# that simulates n scenarios from arguments common to all scenarios
# (`shared`) and from arguments with one column per scenario (`columns`,
# each a matrix, or a value that is the same for every scenario). Without a
# chunk size the kernel runs once, in this process, on R's own stream. With
# one, the scenarios are cut into consecutive blocks of chunk_size columns
# (the last may be smaller), each block runs on the future framework with
# its own L'Ecuyer-CMRG stream, and the blocks are bound back in order. The
# boundaries depend on n and chunk_size alone, and future.apply draws one
# stream per block before any block runs, so the result does not depend on
# the plan or the number of workers.
#
# Two kinds of state would break that promise, and the block runner removes
# both. R keeps the spare normal of the Box-Muller generator when a seed is
# assigned, and future.apply may run several blocks in one future, so every
# block forgets the spare before it draws, and the caller's spare is
# forgotten after the blocks (in a sequential plan they ran in its process).
# And a worker may not find Quorrin, or what a block's function uses, where
# the calling session found them; block-runner.R carries both.
#
# A call that fails or is interrupted leaves R's seed as it was before the
# call; the user's interrupt stays an interrupt (see lapply_blocks()).

block_packages <- c("future", "future.apply", "progressr")

# The checked chunk size, or NULL, for blocks of `count` scenarios: refused
# when it is not a whole number, when it cuts them into more blocks than
# check_block_count() allows, and then (the arguments being sound) when a
# package that the blocks need is not installed.
check_chunk_size <- function(chunk_size, count, call) {
  if (is.null(chunk_size)) return(NULL)
  if (!is_whole(chunk_size, 1, highest = Inf)) {
    refuse("chunk_size", "NULL or a whole number of scenarios per block of at least 1",
           chunk_size, call)
  }
  check_block_count(count, chunk_size, call)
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

# Each block has its own stream and progress step: a chunk size that cuts
# n scenarios into more blocks than this is a slip of the keyboard, not a
# plan, and would spend its time in the framework's bookkeeping.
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
    list(scenarios = scenarios, columns = lapply(columns, column_block, scenarios))
  })
  bind_blocks(lapply_blocks(blocks, run_kernel, kernel = kernel, shared = shared))
}

run_kernel <- function(block, kernel, shared) {
  kernel(length(block$scenarios), shared, block$columns)
}

# The scenarios 1..n cut into consecutive runs of chunk_size (the last may
# be smaller); a chunk size above n gives one block. Computed in double
# precision, so that no bound overflows near .Machine$integer.max.
scenario_blocks <- function(n, chunk_size) {
  size <- min(as.double(n), as.double(chunk_size))
  starts <- seq(1, n, by = size)
  lapply(starts, function(first) seq.int(as.integer(first), as.integer(min(n, first + size - 1))))
}

# task(block, ...) for every element of `blocks` (scenario numbers, or a
# list whose `scenarios` are those of the block), on the future framework
# with one stream per block, with one progressr tick per finished block; the
# results in block order. Every block starts from its own stream alone.
# A block that fails, or whose worker's R process ends, fails the call with
# a block error that names it.
lapply_blocks <- function(blocks, task, ...) {
  keeping_seed(always = FALSE, {
    elements <- lapply(seq_along(blocks), function(k) list(block = k, data = blocks[[k]]))
    progress <- progressr::progressor(steps = length(blocks))
    # The user's interrupt of this session stays an interrupt: raised in a
    # block that runs here, it comes back by the restart (see run_block());
    # raised while the session waits for its workers, the framework makes it
    # an interrupt error that names no future.
    interrupted <- NULL
    # The runner carries all it needs in its own environment (see
    # block-runner.R), so the framework need not search it for globals.
    results <- withRestarts(
      tryCatch(
        future.apply::future_lapply(elements, block_runner(task, list(...)),
                                    progress = progress, future.seed = TRUE,
                                    future.globals = FALSE),
        error = function(e) {
          if (!is_session_interrupt(e)) stop(as_block_error(e, blocks))
          interrupted <<- structure(class = c("interrupt", "condition"),
                                    list(message = "", call = NULL))
        }),
      quorrin_session_interrupt = function(condition) interrupted <<- condition)
    if (!is.null(interrupted)) resignal_interrupt(interrupted)
    forget_spare_normal()
    results
  })
}

is_session_interrupt <- function(e) {
  inherits(e, "FutureInterruptError") && is.null(attr(e, "future"))
}

# The user's interrupt, signalled again out here, where the caller's
# handlers see it as an interrupt; unhandled, it ends the evaluation as R's
# own interrupt does.
resignal_interrupt <- function(condition) {
  signalCondition(condition)
  invokeRestart("abort")
}

# A failure on the worker's side as a block error: a worker that could not
# unpack the blocks, or a future that failed as a whole (its worker's R
# process ended, say), names the blocks it held. Other errors are the
# blocks' own, as they are.
as_block_error <- function(e, blocks) {
  if (inherits(e, "quorrin_unpack_error")) {
    held <- e$block
  } else if (inherits(e, "FutureError")) {
    held <- blocks_of_future(attr(e, "future"))
  } else {
    return(e)
  }
  if (!length(held)) held <- seq_along(blocks)
  first <- first_and_last(blocks[[min(held)]])[1]
  last <- first_and_last(blocks[[max(held)]])[2]
  block_error(e, range(held), length(blocks), first, last)
}

# The blocks a future held, as future.apply gives them to it; none when
# that cannot be told.
blocks_of_future <- function(future) {
  tryCatch(vapply(future$globals[["...future.elements_ii"]], function(element) element$block,
                  integer(1)),
           error = function(e) integer())
}

first_and_last <- function(block) {
  scenarios <- if (is.list(block)) block$scenarios else block
  c(scenarios[1], scenarios[length(scenarios)])
}

# The error of a block, or of the consecutive blocks one future ran, that
# failed with `parent`.
block_error <- function(parent, block, count, first, last) {
  block <- unique(block)
  which <- if (length(block) == 1) sprintf("Block %d of %d", block, count)
           else sprintf("Blocks %d to %d of %d", block[1], block[2], count)
  reason <- conditionMessage(parent)
  if (inherits(parent, "FutureInterruptError")) {
    reason <- paste("its worker's R process ended (killed, or out of memory: a smaller",
                    "`chunk_size` holds fewer scenarios at a time):", reason)
  }
  structure(class = c("quorrin_block_error", "error", "condition"), list(
    message = sprintf("%s (scenarios %s to %s)%s failed: %s", which, big_count(first),
                      big_count(last), if (length(block) > 1) ", run by one future," else "",
                      reason),
    call = NULL, parent = parent, block = block, scenarios = c(first, last)))
}

# Evaluates `code` and puts R's seed back as it was before: always, or (always
# = FALSE) only when `code` fails.
keeping_seed <- function(code, always = TRUE) {
  env <- globalenv()
  had_seed <- exists(".Random.seed", envir = env, inherits = FALSE)
  if (had_seed) seed <- get(".Random.seed", envir = env, inherits = FALSE)
  done <- FALSE
  on.exit(if (always || !done) {
    if (had_seed) {
      assign(".Random.seed", seed, envir = env)
    } else if (exists(".Random.seed", envir = env, inherits = FALSE)) {
      rm(".Random.seed", envir = env)
    }
  })
  value <- code
  done <- TRUE
  value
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
