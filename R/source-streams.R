# Per-scenario streams as a random source (see source-r.R for the interface,
# engine.R for the runner and streams() for the streams themselves): the
# model's fused native kernel draws and walks each listed scenario from its
# own stream, on `threads` threads, in blocks of `chunk_size` scenarios run
# as futures; a scenario's column depends on the seed and its number alone.

stream_source <- function(model, rng, scenarios, n, threads, chunk_size, eps, call) {
  check_on_streams(model, call)
  if (!is.null(eps)) refuse_shocks_with_streams(eps, call)
  run <- check_stream_run(rng, scenarios, n, threads, chunk_size, call)
  source <- list(n = n, run = run)
  class(source) <- "quorrin_source_streams"
  source
}

#' @export
simulate_on.quorrin_source_streams <- function(source, model, grid, call) {
  model <- with_double_parameters(model)
  run <- .subset2(source, "run")
  stream_paths(stream_kernel(model, grid, .subset2(run$rng, "seed")), run, path_record(model))
}

# The kernels take doubles, and the record holds the values they took (the
# model is copied only when a parameter changes).
with_double_parameters <- function(model) {
  parameters <- .subset2(model, "parameters")
  if (is.null(parameters) || !all_plain_doubles(parameters)) {
    model[["parameters"]] <- lapply(parameters, function(p) {
      if (is.numeric(p) && !is.matrix(p)) as.double(p) else p
    })
  }
  model
}

# Whether the conversion above leaves every parameter as it is (a loop of
# primitives: a function called per parameter costs more than the test).
all_plain_doubles <- function(parameters) {
  for (p in parameters) {
    if (!((is.double(p) && is.null(attributes(p))) || !is.numeric(p) || is.matrix(p))) {
      return(FALSE)
    }
  }
  TRUE
}
