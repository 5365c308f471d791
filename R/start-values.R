# Start values of the mean-reverting simulators under R's generators: one for
# every scenario, or one per scenario. The routines take a single start
# value, so the scenarios are simulated in groups of equal start value, each
# group on its own columns of the shocks. Without draws of their own (every
# scheme but the exact Cox-Ingersoll-Ross one) each scenario's path is then
# the one a call with its start value alone gives it, bit for bit; the exact
# CIR scheme draws its variates group after group.

# The checked start values: a single number as before, or n of them.
check_start_argument <- function(x0, n, single_check, expected, ok, call) {
  if (length(x0) == 1) {
    single_check(x0, "x0", call)
    return(x0)
  }
  check_start_values(x0, "x0", n, expected, ok, call)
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
