# The state a factor starts an inner simulation from: what each model reads
# of an outer scenario set at one of its time points (factor_state()), and
# the declared model started from one outer scenario's state at time `at`
# (start_from()). Methods in the model files; shared rules here.

# factor_state(model, name, set, row, streams, call): the state of factor
# `name` (declared as `model` in the inner scenario model) in every column
# of the outer `set` at grid row `row`, a named list of numeric vectors;
# refused (quorrin_not_supported) where the set does not hold it.
factor_state <- function(model, name, set, row, streams, call) UseMethod("factor_state")

#' @export
factor_state.default <- function(model, name, set, row, streams, call) {
  not_startable(sprintf("the factor `%s` (%s) has no state to start an inner simulation from",
                        name, describe_record(model)), call)
}

# start_from(model, state, start): the declared model started from one
# outer scenario's `state` (a list of single numbers, as factor_state()
# named them), `start` = list(at, delta, name, call).
start_from <- function(model, state, start) UseMethod("start_from")

#' @export
start_from.default <- function(model, state, start) {
  not_startable(sprintf("the factor `%s` cannot be started from a state", start$name),
                start$call)
}

not_startable <- function(reason, call) {
  stop(errorCondition(sprintf("An inner simulation cannot start here: %s.", reason),
                      class = c("quorrin_not_supported", "quorrin_bad_argument"), call = call))
}

# Row `row` of the output `output` of the outer set, checked to be finite.
outer_values <- function(set, output, row, call) {
  paths <- set[[output]]
  if (is.null(paths)) {
    not_startable(sprintf("the outer set holds no output \"%s\", which the state needs",
                          output), call)
  }
  values <- rate_values(paths)[row, ]
  bad <- which(!is.finite(values))
  if (length(bad)) {
    not_startable(sprintf("\"%s\" is %s in column %d of the outer set at that time", output,
                          format(values[bad[1]]), bad[1]), call)
  }
  values
}

# A short rate started at the rate `r`: its unshifted start x0 = r -
# phi(at) and its shift moved to `at`, so that r(s) = x(s) + phi(at + s).
# `floor` is the lowest start the model allows (0 for CIR), to which a
# start below it by rounding alone is raised.
started_rate <- function(model, r, start, floor = -Inf) {
  m <- unclass(model)
  phi <- curve_shift(model, start$at)
  x0 <- r - phi
  if (x0 < floor) {
    if (floor - x0 > 64 * .Machine$double.eps * max(abs(r), abs(phi))) {
      stop(errorCondition(sprintf(paste(
        "The outer rate of `%s` at time %s, %s, less the inner model's shift %s there, is",
        "below the model's lowest start %s: the outer set was simulated with another",
        "curve or model. Start from a set of the same factors."), start$name,
        format(start$at), format(r), format(phi), format(floor)),
        class = c("quorrin_other_model", "quorrin_bad_argument"), call = start$call))
    }
    x0 <- floor
  }
  m$parameters$x0 <- x0
  m$shift <- moved_shift(model, start)
  structure(m, class = class(model))
}

# A declared model with some parameters replaced.
with_parameters <- function(model, values) {
  m <- unclass(model)
  m$parameters[names(values)] <- values
  structure(m, class = class(model))
}

# A file's header records a declared model by its parameters and curve, from
# time 0: an inner set's moved shift (the fitted model and `at`) has no
# record there, and would read back as another model.
refuse_started_set <- function(set, call) {
  model <- attr(set, "scenario_model", exact = TRUE)
  moved <- vapply(model$factors, function(f) !is.null(unclass(f)$shift$at), NA)
  if (any(moved)) {
    stop(errorCondition(sprintf(paste(
      "write_scenarios() cannot record the inner set's short rate `%s`, whose curve shift",
      "is moved to its start from an outer scenario: the file's header would read back as",
      "a rate fitted from time 0. Write the outer set, or save the nested set with saveRDS()."),
      names(model$factors)[which(moved)[1]]),
      class = c("quorrin_not_supported", "quorrin_bad_argument"), call = call))
  }
  invisible(set)
}
