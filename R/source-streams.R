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

# With a curve, the shift added in the model's kernel where it has a shifted
# one (shifted_stream_kernel()), with the record shift_by_curve() gives.
#' @export
simulate_shifted_on.quorrin_source_streams <- function(source, model, grid, curve, call) {
  if (is.null(curve)) return(simulate_on(source, model, grid, call))
  model <- with_double_parameters(model)
  run <- unclass(source)$run
  record <- path_record(model)
  record$rng <- run$rng
  record$scenarios <- scenario_numbers(run$scenarios)
  record$shift <- list(curve = curve)
  # The shift is formed (and warns beyond the curve) only for a model whose
  # kernel takes it: the argument is a promise the default method leaves.
  kernel <- shifted_stream_kernel(model, grid, run$rng$seed,
                                  shift_at_points(record, curve, grid$points, call))
  if (is.null(kernel)) return(shift_by_curve(simulate_on(source, model, grid, call), curve, call))
  as_paths(run_streams(kernel, run), record$delta, record)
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
