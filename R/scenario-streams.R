# A scenario model under per-scenario streams: the whole correlated set of
# each scenario (every factor and the deflator) from that scenario's stream
# in one fused native pass (src/scenario/), in blocks through run_streams().
# Each factor is encoded for the kernel by its fused_factor() method (in its
# model's file), as one or more parts, in the order the factors are made:
# rates, exchange rates, assets.
#
# The draws of a scenario, step by step: the standard normals of all
# drivers (driver order), correlated by the lower-triangular factor of
# `cor`, then each factor's further draws (exact CIR's chi-square or
# Poisson count, jump counts and sizes) in factor order. With `antithetic`,
# scenario 2k takes the stream of scenario 2k - 1 with every standard
# normal negated (the drivers' and the log-normal jump sizes'); the other
# draws (counts, gammas, chi-squares) are the same.

# The named list of paths by set name, the deflator last (paths without a
# model record, on the grid of the others). `run` is the
# result of check_stream_run(), `grid` of grid_of().
scenario_streams <- function(model, grid, run, antithetic, call) {
  if (!(isTRUE(antithetic) || isFALSE(antithetic))) {
    refuse("antithetic", "TRUE or FALSE", antithetic, call)
  }
  plan <- cached_fused_plan(model, grid, call)
  made <- plan$made
  seed <- run$rng$seed
  steps <- grid$steps
  delta <- grid$delta
  code <- as.integer(antithetic)
  domestic <- plan$domestic
  factor <- plan$factor
  records <- plan$records
  kernel <- function(scenarios, threads) {
    .Call(`_Quorrin_streamScenario`, seed, steps, delta, threads, domestic, code, factor,
          records, scenarios)
  }
  values <- run_streams(kernel, run)
  numbers <- scenario_numbers(run$scenarios)
  paths <- lapply(seq_along(made), function(j) {
    record <- made[[j]]$paths
    if (!is.null(record)) {
      record$rng <- run$rng
      record$scenarios <- numbers
    }
    as_paths(values[[j]], delta, record)
  })
  names(paths) <- plan$outputs
  # The deflator as paths without a record, as the set keeps it
  # (as_factor_paths() then leaves it as it is: no copy of its values).
  deflator <- as_paths(values[[length(made) + 1L]], delta)
  c(paths[plan$order], list(deflator = deflator))
}

# What a call on the model and grid reuses (cached_fused_plan(), R/fused-cache.R):
# the kernel's records, the lower-triangular factor of the correlations,
# the domestic rate's output, the outputs the kernel makes (each part's
# own, then its others, each list(output, paths = the record its paths
# carry, factor)), their set names and the order of the set (the declared
# factors', each factor's main output first).
fused_plan <- function(model, grid, call) {
  parts <- fused_parts(model, grid, call)
  made <- unlist(lapply(parts, function(part) {
    lapply(c(list(part[c("output", "paths")]), part$others), c, list(factor = part$factor))
  }), recursive = FALSE)
  outputs <- vapply(made, `[[`, "", "output")
  owners <- vapply(made, `[[`, "", "factor")
  list(records = as.double(unlist(lapply(parts, `[[`, "record"), use.names = FALSE)),
       factor = driver_factor(model$cor),
       domestic = match(model$domestic, vapply(parts, `[[`, "", "output")),
       made = made, outputs = outputs,
       order = order(match(owners, names(model$factors)), outputs != owners, seq_along(made)))
}

# The parts of every factor, in the order they are made, each
# list(record = c(code, length, payload), output = its set name, paths =
# the record its paths carry, factor = the factor's name).
fused_parts <- function(model, grid, call) {
  made <- factor_order(model$factors)
  drivers <- rownames(model$cor)
  parts <- list()
  context <- list(grid = grid, scenario = model, measure = model$measure, cor = model$cor,
                  call = call,
                  factors = model$factors,
                  domestic = model$domestic,
                  driver = function(name) match(name, drivers))
  for (name in made) {
    context$made <- vapply(parts, `[[`, "", "output")
    new <- fused_factor(model$factors[[name]], name, context)
    parts <- c(parts, lapply(new, function(part) c(part, list(factor = name))))
  }
  parts
}

# One part as fused_parts() keeps it: the record of kind `code` and its
# payload, the set name of its output and the declared model its paths
# carry, on the grid; `others` the further outputs of a kernel factor of
# several, in the order it writes them, each list(output = its set name,
# paths = the record its paths carry or NULL for none).
fused_part <- function(code, payload, output, model, grid, others = NULL) {
  record <- model
  record$delta <- grid$delta
  list(record = c(code, length(payload), payload), output = output, paths = record,
       others = others)
}

# The index among the parts made so far of the part of set name `output`.
fused_index <- function(output, context) match(output, context$made)

# A short rate's shift phi at the grid's points, as sim_ou(curve = ) adds
# it; none without a curve.
fused_shift <- function(model, grid) {
  if (is.null(unclass(model)$shift)) return(numeric(0))
  record <- model
  record$delta <- grid$delta
  curve_shift(record, path_times(as_paths(matrix(0, grid$points, 1), grid$delta)))
}

