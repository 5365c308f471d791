# The random sources: R's generators (here) and per-scenario streams
# (source-streams.R), two back-ends behind one interface. A simulator checks
# its call once, builds its model, and then asks random_source() for the
# source its `rng` chooses; every check before that point is the same
# whatever the source, so a call is refused the same way under both.
# simulate_on(source, model, grid, call) then runs the model's kernel for
# that source (from r_plan() or stream_kernel()) and returns the paths with
# the model's record.

# The checked source of a call: per-scenario streams when `rng` or
# `scenarios` is given (source-streams.R), else R's generators: the shocks
# given (or drawn with shocks()), the scenarios in blocks of chunk_size on
# the future framework (see blocks.R). Both check the chunk size and the
# number of blocks it makes. R's generators are set up here rather than in
# a function of their own (a call costs about a microsecond, as much as a
# check): the model's plan (its one dispatch on this source) is made after
# the shape of `eps` and before the chunk size are checked, since it applies
# the model's rules on given shocks.
random_source <- function(model, rng, scenarios, n, threads, chunk_size, eps, grid, call) {
  check_result_size(grid$points, n, scenarios, call)
  if (!is.null(rng) || !is.null(scenarios)) {
    return(stream_source(model, rng, scenarios, n, threads, chunk_size, eps, call))
  }
  check_threads_given(threads, call)
  if (!is.null(eps)) check_step_matrix(eps, "eps", grid$steps, n, call)
  plan <- r_plan(model, grid, eps, call)
  if (!is.null(chunk_size)) {
    chunk_size <- check_chunk_size(chunk_size, n, call)
  }
  # class<- rather than structure(), which costs more than the checks here.
  source <- list(n = n, chunk_size = chunk_size, plan = plan)
  class(source) <- "quorrin_source_r"
  source
}

simulate_on <- function(source, model, grid, call) UseMethod("simulate_on")

#' @export
simulate_on.quorrin_source_r <- function(source, model, grid, call) {
  # Fields read from the unclassed source: `$` on a classed object looks for a method.
  s <- unclass(source)
  plan <- s$plan
  paths <- as_paths(run_blocks(plan$kernel, s$n, s$chunk_size, plan$shared, plan$columns),
                    unclass(model)$delta, plan$record)
  if (!is.null(plan$after)) plan$after(paths, call)
  paths
}
