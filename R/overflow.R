# The one rule of every simulator on finite inputs whose arithmetic leaves
# double precision (an exponential of a huge drift, dividend or horizon, a
# path at Inf that goes on to NaN): the result is returned as IEEE
# arithmetic gives it, with one warning of class "quorrin_overflow" that
# says where it first left. The inputs themselves are checked finite
# before; a bound known in closed form is refused up front instead (G2++'s
# variances, a volatility whose square overflows).

# `result` (paths, or a scenario set of them), after warning when it holds
# a value that is not finite.
warn_if_overflowed <- function(result, call) {
  # The common case, paths whose sum is finite, in primitives alone.
  if (!is.list(result) && is.finite(sum(result))) return(result)
  parts <- if (is.list(result)) unclass(result) else list(result)
  for (k in seq_along(parts)) {
    values <- parts[[k]]
    if (all_finite(values)) next
    name <- names(parts)[k]
    warn_overflow(values, if (length(parts) > 1 && !is.null(name)) name, call)
    break
  }
  result
}

warn_overflow <- function(values, factor, call) {
  bad <- !is.finite(values)
  first <- which(bad)[1] - 1
  rows <- NROW(values)
  time <- path_times(values)[first %% rows + 1]
  warning(warningCondition(sprintf(paste(
    "The simulated values%s left double precision: %s of %s are Inf or NaN, the first at",
    "time %s in column %s. The inputs are finite, but a drift, dividend yield,",
    "volatility or horizon this large overflows; take smaller ones (or a shorter horizon)."),
    if (is.null(factor)) "" else sprintf(" of `%s`", factor), big_count(sum(bad)),
    big_count(length(values)), format(time, digits = 6), big_count(first %/% rows + 1)),
    class = "quorrin_overflow", call = call))
}
