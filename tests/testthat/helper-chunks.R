# Fixtures for simulation in blocks of scenarios.

skip_without_blocks <- function() {
  for (package in c("future", "future.apply", "progressr")) testthat::skip_if_not_installed(package)
}

# Whether simulation in blocks can run here (its packages are suggested).
blocks_available <- function() {
  all(vapply(c("future", "future.apply", "progressr"), requireNamespace, NA, quietly = TRUE))
}

# Runs `code` under a future plan and restores the previous plan afterwards.
with_plan <- function(strategy, code, ...) {
  previous <- future::plan(strategy, ...)
  on.exit(future::plan(previous), add = TRUE)
  code
}

# The block sizes of n scenarios in blocks of chunk_size.
block_sizes <- function(n, chunk_size) {
  starts <- seq(1, n, by = chunk_size)
  pmin(n, starts + chunk_size - 1) - starts + 1
}

# The oracle of a chunked call: the unchunked call of `simulate(m, columns)`
# for each block of m scenarios (and the block's columns of the per-scenario
# inputs), each on the stream future.apply gives its element and nothing
# else (no spare normal of the Box-Muller generator), bound in order.
blocks_oracle <- function(n, chunk_size, simulate) {
  sizes <- block_sizes(n, chunk_size)
  ends <- cumsum(sizes)
  blocks <- Map(function(size, end) seq_len(size) + end - size, sizes, ends)
  parts <- future.apply::future_lapply(blocks, function(columns) {
    forget_spare()
    unclass(simulate(length(columns), columns))[, , drop = FALSE]
  }, future.seed = TRUE)
  do.call(cbind, parts)
}

# Setting the normal kind again drops the spare normal of Box-Muller.
forget_spare <- function() suppressWarnings(RNGkind(normal.kind = RNGkind()[2]))

# Every normal kind of R's generator that needs no user code.
normal_kinds <- c("Buggy Kinderman-Ramage", "Ahrens-Dieter", "Box-Muller", "Inversion",
                  "Kinderman-Ramage")

# Runs `code` under a normal kind (Buggy Kinderman-Ramage warns when set)
# and restores the kinds afterwards.
with_normal_kind <- function(kind, code) {
  previous <- RNGkind()
  on.exit(suppressWarnings(RNGkind(previous[1], previous[2], previous[3])), add = TRUE)
  suppressWarnings(RNGkind(normal.kind = kind))
  code
}

# The "update" progression conditions that a call signals.
progress_updates <- function(code) {
  updates <- 0
  progressr::with_progress(
    withCallingHandlers(code, progression = function(condition) {
      if (identical(condition$type, "update")) updates <<- updates + 1
    }),
    handlers = progressr::handler_void(), enable = TRUE)
  updates
}

# Runs the lines of `script` as a script of a fresh Rscript session, with
# this session's libraries, and gives the object it saves as `result`
# (saveRDS(x, result)).
run_script <- function(script) {
  directory <- withr::local_tempdir()
  file <- file.path(directory, "script.R")
  result <- file.path(directory, "result.rds")
  writeLines(c(sprintf("result <- \"%s\"", result), script), file)
  run <- callr::rscript(file, libpath = .libPaths(), show = FALSE, fail_on_status = FALSE)
  if (run$status != 0) stop("The script failed:\n", run$stderr)
  readRDS(result)
}
