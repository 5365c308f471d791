# What validate() refuses in a set before it checks anything: an output that
# is not a numeric matrix of the deflator's rows (time points) and columns
# (scenarios), and NA, NaN or infinite values, each with an error of class
# "quorrin_bad_set" (and "quorrin_bad_argument") naming the output, the time
# and the scenario.

bad_set <- function(message, call) {
  stop(errorCondition(message, class = c("quorrin_bad_set", "quorrin_bad_argument"),
                      call = call))
}

check_set_shapes <- function(set, call) {
  reference <- if (!is.null(set$deflator)) "deflator" else names(set)[1]
  shape <- set[[reference]]
  if (!(is.matrix(shape) && is.double(shape))) {
    bad_set(sprintf("The output \"%s\" of `set` must be a numeric matrix (time points x scenarios), not %s.",
                    reference, describe_plain(shape)), call)
  }
  for (name in names(set)) {
    x <- set[[name]]
    if (!(is.matrix(x) && is.double(x) && identical(dim(x), dim(shape)))) {
      bad_set(sprintf(paste("The output \"%s\" of `set` must be a numeric matrix of %s (time",
                            "points) and %s (scenarios), as the %s, not %s: validate the set",
                            "simulate() made, or its subsets by `[`."),
                      name, count_of(nrow(shape), "row"), count_of(ncol(shape), "column"),
                      reference, describe_plain(x)), call)
    }
  }
  invisible(set)
}

# The check of a block's values (pass_over_units()): every value finite.
finite_values_check <- function(context, call) {
  function(block, columns) {
    for (name in names(block$set)) {
      x <- block$set[[name]]
      if (!anyNA(x) && all(is.finite(value_range(x)))) next
      first <- which(!is.finite(x))[1]
      row <- (first - 1L) %% nrow(x) + 1L
      column <- columns[(first - 1L) %/% nrow(x) + 1L]
      bad_set(sprintf(paste("The output \"%s\" of `set` holds %s at time %s in scenario %s",
                            "(column %s): a scenario set must hold finite values; simulate it",
                            "again or drop that scenario."),
                      name, format(x[first]), format(context$times[row], digits = 15),
                      format(context$scenario[column]), whole_number(column)), call)
    }
  }
}
