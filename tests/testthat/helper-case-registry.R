# The registry of a model's own test cases. Each model's helper file,
# helper-model-<m>.R (sourced after this one), adds its rows to the shared
# test tables through the functions below; the tables (helper-fuzz.R,
# helper-fuzz-functions.R, test-gc-torture.R, test-refusal-parity.R,
# test-declarations.R) read the registry when they are used, so that a new
# model edits none of them. A model's rows are kept under its name: a helper
# sourced again replaces its rows instead of adding them twice.

model_cases <- new.env(parent = emptyenv())

register_model_cases <- function(kind, model, value) {
  rows <- if (exists(kind, envir = model_cases, inherits = FALSE)) model_cases[[kind]] else list()
  rows[[model]] <- value
  assign(kind, rows, envir = model_cases)
  invisible(value)
}

# Every model's rows of a kind, one list in the order the models registered.
registered_model_cases <- function(kind) {
  if (!exists(kind, envir = model_cases, inherits = FALSE)) return(list())
  unlist(unname(model_cases[[kind]]), recursive = FALSE)
}

# The valid arguments of the model's routines in the routine fuzz
# (fuzz_valid_arguments()), one function per routine, named by it, of the
# draws every call shares: `a$n`, `a$horizon`, `a$delta`, `a$steps`, and
# `a$shocks()`, `a$stream_scenarios()`, `a$stream_start(value)`.
fuzz_routine_arguments <- function(model, ...) {
  register_model_cases("routine_arguments", model, list(...))
}

# The model's entries of the function fuzz (helper-fuzz-functions.R), each
# made by fuzz_function() and named as there.
fuzz_function_entries <- function(model, ...) {
  register_model_cases("function_entries", model, list(...))
}

# A function giving the model's cases under gctorture: lists of a routine's
# name and its .Call arguments (test-gc-torture.R).
torture_cases_of <- function(model, cases) {
  register_model_cases("torture", model, list(cases))
}

# The model's calls for test-refusal-parity.R, quoted, evaluated where this
# is called: `same`, refused alike under R's generators and streams;
# `streams_only`, pairs of a call and the class streams alone refuse it
# with; `too_large`, calls whose paths (3e6 + 1 rows, 2e9 columns) are too
# large to index.
refusal_rows_of <- function(model, same = list(), streams_only = list(), too_large = list()) {
  env <- parent.frame()
  register_model_cases("refusal_same", model, lapply(same, function(e) list(expr = e, env = env)))
  register_model_cases("refusal_streams_only", model, lapply(streams_only, function(row) {
    list(expr = row[[1]], class = row[[2]], env = env)
  }))
  register_model_cases("refusal_too_large", model,
                       lapply(too_large, function(e) list(expr = e, env = env)))
}

# A quoted call making a declared model of the kind: a factor of the
# factor-code test (test-declarations.R), and a model in the pool of
# hostile models of the function fuzz.
declared_example_of <- function(model, example) {
  register_model_cases("declared_examples", model, list(example))
}

# A short rate's record in the fused kernel for the routine fuzz of
# streamScenario: `record(shift)` gives it (`shift` the step shifts, or
# none), on the first `drivers` drivers.
scenario_rate_record_of <- function(model, record, drivers = 1) {
  register_model_cases("scenario_rates", model, list(list(record = record, drivers = drivers)))
}

# A call of the fused scenario kernel for the gctorture cases: a rate
# record on driver 1 and a GBM asset with double-exponential jumps on it on
# driver 2, three steps of 0.5, two threads, scenarios 3 and 1.
fused_rate_and_asset <- function(rate, antithetic) {
  list("streamScenario", 7, 3L, 0.5, 2L, 1L, antithetic, matrix(c(1, 0.5, 0, sqrt(0.75)), 2),
       c(rate, 3, 10, 2, 100, 0.2, 0.01, 1, 0, 2, 2, 10, 5, 0.4), c(3, 1))
}
