# Start values of the simulators: one for every scenario, or one per
# scenario. Under R's generators the mean-reverting routines take a single
# start value, so the scenarios are simulated in groups of equal start value, each
# group on its own columns of the shocks. Without draws of their own (every
# scheme but the exact Cox-Ingersoll-Ross one) each scenario's path is then
# the one a call with its start value alone gives it, bit for bit; the exact
# CIR scheme draws its variates group after group.

# The checked start values: a single number as before, or n of them.
check_start_argument <- function(x0, name, n, single_check, expected, ok, call) {
  if (length(x0) == 1) {
    single_check(x0, name, call)
    return(x0)
  }
  check_start_values(x0, name, n, expected, ok, call)
}

# The start value of a model by its rule, a list written once in the model's
# file and read by its *_on_grid() and by simulate_call(): `name` (x0, S0),
# `single_check` of one value, what each value must be (`expected`) and its
# test `ok`, vectorised.
check_start_rule <- function(rule, x, n, call) {
  if (length(x) == 1L) {
    rule$single_check(x, rule$name, call)
    return(x)
  }
  check_start_values(x, rule$name, n, rule$expected, rule$ok, call)
}

# A start value for every scenario (one number) or one per scenario of the
# set of n; `ok` holds for every value.
check_start_values <- function(x, name, n, expected, ok, call) {
  if (!is.numeric(x) || !is.null(dim(x)) || !(length(x) == 1 || length(x) == n) ||
      anyNA(x) || !all(ok(x))) {
    refuse(name, sprintf("%s, or a vector of %d of them (one per scenario)", expected, n),
           x, call)
  }
  as.double(x)
}

# The per-scenario start values travel with the scenarios' blocks as a
# one-row matrix; a single value stays with the shared arguments.
start_columns <- function(x0) if (length(x0) > 1) matrix(x0, 1)

# Runs simulate(m, x0, eps) for the n scenarios of a block, or for each
# group of them with equal start values, putting each group's columns in
# place.
by_start_value <- function(n, x0, eps, simulate) {
  if (length(x0) == 1) return(simulate(n, x0, eps))
  groups <- match(x0, unique(x0))
  result <- NULL
  for (g in seq_len(max(groups))) {
    scenarios <- which(groups == g)
    part_eps <- if (ncol(eps) > 0) eps[, scenarios, drop = FALSE] else eps
    part <- simulate(length(scenarios), x0[scenarios[1]], part_eps)
    if (is.null(result)) result <- matrix(0, nrow(part), length(x0))
    result[, scenarios] <- part
  }
  result
}

# Under per-scenario streams with `scenarios`, start values are one per
# scenario of the set (n of them, from which the listed ones are taken) or
# one per listed scenario (in their order). The second form is spread to
# the first, the scenarios not listed taking the first value (they are not
# simulated); a vector of n is read as the first form even when `scenarios`
# lists all n. NULL when there is nothing to spread; `ok` tells valid values.
spread_start_values <- function(x0, name, n, rng, scenarios, expected, ok, call) {
  if (is.null(rng) || is.null(scenarios) || !is.numeric(x0) || length(x0) <= 1 ||
      !is.null(dim(x0))) {
    return(NULL)
  }
  n <- check_scenarios(n, call)
  if (length(x0) == n) return(NULL)
  scenarios <- check_scenario_subset(scenarios, n, call)
  if (length(x0) != length(scenarios) || anyNA(x0) || !all(ok(x0))) {
    refuse(name, sprintf(paste("%s, or a vector of %s (one per scenario of the set) or of %s",
                               "(one per listed scenario) of them"), expected, whole_number(n),
                         whole_number(length(scenarios))), x0, call)
  }
  spread <- rep(as.double(x0[1]), n)
  spread[scenarios] <- x0
  spread
}

# Paths whose model record holds the start values as given, one per listed
# scenario.
with_start_record <- function(paths, name, values) {
  record <- attr(paths, "quorrin_model", exact = TRUE)
  record$parameters[[name]] <- as.double(values)
  attr(paths, "quorrin_model") <- record
  paths
}
