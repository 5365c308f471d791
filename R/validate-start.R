# The start rows of validate(): every output's values at time 0, in every
# scenario, against the start its model declares. A deterministic check: no
# sampling error, a column off by more than rounding fails.

# A named list of set output -> its declared value at time 0 (one number, or
# one per scenario), as the set makes it; NULL for none (the methods at the
# end of model-*.R).
factor_start <- function(model, name, context) UseMethod("factor_start")

#' @export
factor_start.default <- function(model, name, context) NULL

# The outputs' declared starts: each factor's, and the deflator's 1.
declared_starts <- function(context) {
  starts <- list()
  for (name in names(context$model$factors)) {
    own <- factor_start(simulated_model(context, name), name, context)
    starts[names(own)] <- own
  }
  if (!is.null(context$set$deflator)) starts$deflator <- 1
  starts[intersect(names(starts), names(context$set))]
}

# Off by more than rounding: a few units in the last place of the larger of
# the two, or of 1 for values near 0 (a rate's start is a sum of terms of
# that size).
beyond_rounding <- function(value, expected) {
  abs(value - expected) > 64 * .Machine$double.eps * pmax(abs(expected), abs(value), 1)
}

start_rows <- function(context) {
  starts <- declared_starts(context)
  lapply(names(starts), function(output) {
    values <- .subset(context$set[[output]], 1L, seq_len(context$n))
    expected <- rep_len(as.numeric(starts[[output]]), length(values))
    off <- which(beyond_rounding(values, expected) | is.na(values))
    bad <- length(off) > 0
    at <- if (bad) off[1] else 1L
    note <- if (bad) {
      sprintf("scenario %s starts at %s, not %s%s", format(context$scenario[at]),
              format(values[at], digits = 15), format(expected[at], digits = 15),
              if (length(off) > 1) sprintf(" (and %s more)", whole_number(length(off) - 1))
              else "")
    } else {
      "every scenario starts at the declared value"
    }
    row <- check_row("start", output, context$times[1], values[at], expected[at], 0,
                     if (bad) Inf else 0, 0, p_value = if (bad) 0 else 1, note = note)
    list(row = row, detail = data.frame(time = context$times[1], estimate = values[at],
                                        expected = expected[at], std_error = 0,
                                        z = row$z, bound = 0))
  })
}
