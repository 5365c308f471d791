# The steps every simulator takes, written once (see ARCHITECTURE.md): the
# user functions sim_ou(), sim_cir() and sim_gbm() and simulate() of a fit
# run simulate_call(); a declared model's factor, whose scenarios and grid
# are checked already, runs factor_paths() (or simulate_model() on what its
# *_on_grid() made).

# A simulator's call: the scenarios `n`, the grid, the model `on_grid`
# checks from `parameters` (the model's arguments as its user function takes
# them), the random source of `draws` (eps, chunk_size, rng, scenarios,
# threads; for a short rate also its curve) and the paths it makes. `start`
# is the rule of the model's start value (check_start_rule()): values given
# per listed scenario under streams are spread over the set before the
# model is made, and recorded as given.
simulate_call <- function(on_grid, parameters, n, horizon, delta, draws, start, call) {
  rng <- draws$rng
  spread <- if (!is.null(rng)) {
    spread_start_values(parameters[[start$name]], start$name, n, rng, draws$scenarios,
                        start$expected, start$ok, call)
  }
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  if (!is.null(spread)) {
    given <- parameters[[start$name]]
    parameters[[start$name]] <- spread
  }
  model <- on_grid(parameters, grid, n, call)
  made <- simulate_model(model, grid, n, draws, call)
  warn_if_overflowed(if (is.null(spread)) made else with_start_record(made, start$name, given),
                     call)
}

# The paths of a model checked on `grid` by its *_on_grid(): the random
# source (chosen after every common check), a short rate's curve, the paths
# of the source shifted by the curve; the set with the deflator when the
# model was made with one (deflated_paths()).
simulate_model <- function(model, grid, n, draws, call) {
  source <- random_source(model, draws$rng, draws$scenarios, n, draws$threads, draws$chunk_size,
                          draws$eps, grid, call)
  curve <- draws$curve
  # Fields read with .subset2(): `$` on a classed model looks for a method.
  if (!is.null(curve)) check_curve(curve, call, .subset2(model, "parameters")$x0)
  deflator <- .subset2(model, "deflator")
  if (is.logical(deflator) && length(deflator) == 1L && !is.na(deflator) && deflator) {
    return(deflated_paths(model, source, grid, curve, call))
  }
  if (is.null(curve)) simulate_on(source, model, grid, call)
  else simulate_shifted_on(source, model, grid, curve, call)
}

# A factor's paths in a scenario set under R's generators: the model
# `on_grid` checks from `parameters` on the set's grid, driven by the shocks
# `eps` of its drivers.
factor_paths <- function(on_grid, parameters, eps, context) {
  grid <- context$grid
  simulate_model(on_grid(parameters, grid, context$n, NULL), grid, context$n,
                 list(eps = eps, chunk_size = context$chunk_size), NULL)
}

# The arguments simulate() of a fit passes on to its simulator (`given`,
# its `...`): the model's own `options` (such as its scheme) and the
# random source's; any other is refused, as the simulator would refuse it.
fit_arguments <- function(given, options, call) {
  known <- c(options, "eps", "chunk_size", "rng", "scenarios", "threads")
  labels <- names(given)
  if (is.null(labels)) labels <- rep("", length(given))
  unknown <- labels[!labels %in% known | duplicated(labels)]
  if (length(unknown)) {
    bad_argument(sprintf(paste("simulate() of this fit takes no argument %s; its simulator's",
                               "further arguments are %s."),
                         if (unknown[1] == "") "without a name" else sprintf("`%s`", unknown[1]),
                         paste(known, collapse = ", ")), call)
  }
  given
}
