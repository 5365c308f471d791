# Model objects: what every model shares, and the generics its file answers.
#
# A model is a list of class c("quorrin_model_<name>", "quorrin_model"), made
# by its constructor (ou_on_grid(), cir_on_grid(), gbm_on_grid() in
# model-*.R, for a simulator's call on its grid; ou_model(), cir_model(),
# gbm_model(), fx_model() for a declared model, see model-declared.R),
# which checks the parameters once, on top of new_model(), which trusts
# them. Its elements are those of the record that the paths carry
# (path_model()):
#   model       the model's name, which also names its class;
#   scheme      the simulation scheme ("exact", "euler", ...);
#   parameters  the parameters as the simulator took them;
#   delta       the step of the grid;
#   shift       NULL, or the deterministic shift of a short rate fitted to
#               today's curve (see sim_ou(curve = )): the curve-shifted
#               form of an affine model, list(curve);
# and, for paths simulated under per-scenario streams (source-streams.R),
#   rng         the streams (see streams());
#   scenarios   the integer scenario number of each column, kept through
#               subsets and cbind() of scenarios.
#
# What a model file provides (see ARCHITECTURE.md):
#   describe_model(model, number, full)     one line, for print and headers
#   path_record(model)                      the record the paths carry
#   r_plan(model, grid, eps, call)          its kernel on R's generators, the
#                                           record, and a check of the paths
#                                           made (`after`); it first applies
#                                           its rules on given shocks `eps`
#   stream_kernel(model, grid, seed)        its kernel on per-scenario streams
# and, where they apply (the defaults below refuse or do nothing):
#   affine_terms(model, tau)                closed-form bond terms
#   as_short_rate(model, needed, call)      the model as a short rate
#   recorded_jumps(model, call)             its jump law
#   check_on_streams(model, call)           the extra rules of streams
#   deflated_paths(model, source, grid,     the set of its paths and their
#                  curve, call)             deflator, for a model its
#                                           *_on_grid() made with `deflator`
# and, as a factor of scenario_model() (scenario-model.R):
#   model_drivers(model)                    the labels of its Brownian
#                                           drivers ("" for one driver,
#                                           named by the factor itself)
#   model_correlation(model)                the correlations its own
#                                           parameters fix between its
#                                           drivers (a matrix named by the
#                                           labels), or NULL
#   correlation_loss(model)                 why its scheme cannot carry a
#                                           correlation of its drivers, or NULL
#   factor_dynamics(model, name, scenario)  its drifts under the measure
#   factor_role(model)                      "rate" (a short rate), "fx",
#                                           "index" or "asset": the order in
#                                           which the factors of a scenario
#                                           are made
#   carried_rates(model, name, scenario)    the short rates it carries as
#                                           outputs beside its own (an
#                                           exchange rate's foreign rate)
#   fused_factor(model, name, context)      its parts for the fused kernel
#                                           under streams (scenario-streams.R)
#   simulate_factor(model, name, context)   its paths in a scenario set
#                                           under R's generators, from the
#                                           shocks and drifts of `context`
#                                           (see scenario-simulate.R); the
#                                           domestic short rate also its
#                                           deflator, as attribute
#                                           "deflator"
#   deflator_log_mean(model, delta, steps)  a short rate's log E[D(t_k)] of
#                                           its unshifted process on the
#                                           grid, k = 0..steps
#   deflator_mean(model, times)             the exact mean of the declared
#                                           deflator at grid times
# and, for its fits, the methods of fit_kind() (see fit-class.R).

new_model <- function(model, scheme, parameters, delta, shift = NULL,
                      class = model_class(model)) {
  # class<- rather than structure(), which costs more than the record itself.
  record <- list(model = model, scheme = scheme, parameters = parameters, delta = delta,
                 shift = shift)
  class(record) <- class
  record
}

model_class <- function(model) c(paste0("quorrin_model_", model), "quorrin_model")

# A record as older versions made it (class "quorrin_model" alone) as the
# model object of its kind.
model_object <- function(record) {
  if (identical(class(record), "quorrin_model") && is.character(record$model) &&
      length(record$model) == 1) {
    class(record) <- model_class(record$model)
  }
  record
}

describe_model <- function(model, number, full) UseMethod("describe_model")

#' @export
describe_model.default <- function(model, number, full) {
  sprintf("the model \"%s\"", format(model$model))
}

path_record <- function(model) UseMethod("path_record")

#' @export
path_record.default <- function(model) model

# The one dispatch on the model of a call on R's generators (each costs about
# a microsecond): it also checks the given shocks and gives the record.
r_plan <- function(model, grid, eps, call) UseMethod("r_plan")

stream_kernel <- function(model, grid, seed) UseMethod("stream_kernel")

affine_terms <- function(model, tau) UseMethod("affine_terms")

as_short_rate <- function(model, needed, call) UseMethod("as_short_rate")

#' @export
as_short_rate.default <- function(model, needed, call) {
  unknown_model(sprintf("%s; these are paths of the model \"%s\".", needed, model$model), call)
}

recorded_jumps <- function(model, call) UseMethod("recorded_jumps")

#' @export
recorded_jumps.default <- function(model, call) {
  bad_argument(sprintf(paste("`jumps` must be a jump law, NULL, or paths made by",
                             "sim_gbm(), not paths of the model \"%s\"."),
                       if (is.null(model$model)) "unknown" else model$model), call)
}

check_on_streams <- function(model, call) UseMethod("check_on_streams")

model_drivers <- function(model) UseMethod("model_drivers")

#' @export
model_drivers.default <- function(model) ""

# A sentence saying why the model cannot carry a correlation of its
# drivers, or NULL when it can.
correlation_loss <- function(model) UseMethod("correlation_loss")

#' @export
correlation_loss.default <- function(model) NULL

# How a factor moves under the measure of a scenario model (`scenario`),
# the one rule of both random sources: a short rate's theta, an asset's
# rate and drift terms, ...
factor_dynamics <- function(model, name, scenario) UseMethod("factor_dynamics")

model_correlation <- function(model) UseMethod("model_correlation")

#' @export
model_correlation.default <- function(model) NULL

factor_role <- function(model) UseMethod("factor_role")

# A named list, by output name, of list(model, theta): each short rate the
# factor carries beside its own output, its declared model and its theta
# under the scenario model's measure.
carried_rates <- function(model, name, scenario) UseMethod("carried_rates")

#' @export
carried_rates.default <- function(model, name, scenario) list()

#' @export
factor_role.default <- function(model) {
  unknown_model(sprintf("The model \"%s\" cannot be a factor of a scenario model.",
                        format(model$model)), NULL)
}

#' @export
check_on_streams.default <- function(model, call) invisible()

# The set of a simulator's paths and their deflator (see simulate_model()).
deflated_paths <- function(model, source, grid, curve, call) UseMethod("deflated_paths")

#' @export
deflated_paths.default <- function(model, source, grid, curve, call) {
  unknown_model(sprintf("The model \"%s\" has no deflator of its own.", format(model$model)),
                call)
}

# The parts a factor gives the fused kernel under streams (see
# scenario_streams()): a list of fused_part()s, one per kernel factor, in
# the order they are made. `context` holds the grid, the measure, the
# model's cor, the call, the domestic rate's set name, driver(name) (a
# driver's index) and made (the set names of the parts made before).
fused_factor <- function(model, name, context) UseMethod("fused_factor")

#' @export
fused_factor.default <- function(model, name, context) {
  unknown_model(sprintf("The model \"%s\" has no form under per-scenario streams yet.",
                        format(model$model)), context$call)
}

# A named list of paths: "" for the factor's main output, ".<suffix>" for
# others; `context` as simulate_scenario_r() makes it.
simulate_factor <- function(model, name, context) UseMethod("simulate_factor")

#' @export
simulate_factor.default <- function(model, name, context) {
  unknown_model(sprintf("The model \"%s\" cannot be simulated as a factor under R's generators.",
                        format(model$model)), NULL)
}

# One line: the model, its scheme and parameters, or why there is no record.
# With `full`, for file headers, every value of a parameter given by step or
# by scenario and the points of a fitted curve are listed; without it, their
# range and the fact of the shift.
describe_record <- function(record, number = short_number, full = FALSE) {
  if (is.null(record)) return("not recorded (combined or transformed paths)")
  text <- describe_model(model_object(record), number, full)
  if (!is.null(record$shift)) {
    text <- paste0(text, if (full) describe_curve(record$shift$curve, number)
                         else "; shifted to fit today's curve")
  }
  text
}

# A parameter as describe_model() methods show it: one value, every value
# (`full`), their range, or that it is given by step and scenario.
describe_values <- function(v, name, by, number, full) {
  if (is.null(v)) return(sprintf("%s by step and scenario", name))
  if (length(v) == 1) return(sprintf("%s = %s", name, number(v)))
  if (full) return(sprintf("%s by %s = (%s)", name, by, describe_numbers(v, number)))
  sprintf("%s by %s (%s to %s)", name, by, number(min(v)), number(max(v)))
}

# An asset's drift as describe_model() shows it: a declared model takes its
# drift from the measure of its scenario model.
describe_drift <- function(model, number, full) {
  if (is_declared_model(model)) return("drift from the measure")
  describe_values(unclass(model)$parameters$mu, "mu", "step", number, full)
}

describe_numbers <- function(v, number) paste(vapply(v, number, ""), collapse = ", ")
# (1 - exp(-theta[2] delta)) / (theta[2] delta) = expm1(a) / a for
# a = -theta[2] delta, with its limit 1 at a = 0: exact to rounding for any
# speed, however small.
speed_factor <- function(a) if (a == 0) 1 else expm1(a) / a

# The deflator of a declared domestic short rate (see "The set" in
# ?simulate.quorrin_scenario_model): D_0 = 1, D_{i+1} = D_i exp(-I_i), I_i
# the rate's integral over step i, answered by the rate's model: its exact
# integral, or the trapezoid sum of its unshifted values plus the step's
# shift integral (step_shifts()).

# L_0..L_steps, L_k = log E[exp(-S_k)] of a short rate's unshifted process
# started at its x0 on the grid of step delta, S_k the integral its deflator
# takes up to t_k.
deflator_log_mean <- function(model, delta, steps) UseMethod("deflator_log_mean")

# The shift integral of each step of the grid for a declared short rate (the
# shift of the model it was fitted under, `shift$fitted` when its dynamics
# differ); zeros without a curve.
deflator_step_shifts <- function(model, delta, steps) {
  m <- unclass(model)
  if (is.null(m$shift)) return(numeric(steps))
  fitted <- if (is.null(m$shift$fitted)) model else m$shift$fitted
  # A model started at `at` takes the steps of the grid from 0 that follow it.
  before <- shift_steps_before(m$shift, delta)
  shifts <- step_shifts(m, (0:(before + steps)) * delta,
                        deflator_log_mean(fitted, delta, before + steps))
  shifts[before + seq_len(steps)]
}

#' The mean of a scenario set's deflator
#'
#' `deflator_mean(model, times)` gives the exact mean of the deflator that a
#' declared short rate `model` (its `delta` the grid's step) makes as the
#' domestic rate of a scenario set, at grid times `times`:
#' `list(mean = , note = )`; NULL for a model that is not a short rate.
#' @noRd
deflator_mean <- function(model, times) UseMethod("deflator_mean")

#' @export
deflator_mean.default <- function(model, times) NULL

# The mean of a short rate's declared deflator at the grid times: today's
# discount factors when it is simulated under the dynamics its shift was
# fitted to; otherwise exp(L(t) - Phi(t)), the simulated process's own log
# mean less the cumulative shift integrals.
short_rate_deflator_mean <- function(model, times, note) {
  m <- unclass(model)
  delta <- m$delta
  index <- round(times / delta)
  steps <- max(index, 0)
  fitted <- m$shift$fitted
  if (!is.null(m$shift) && is.null(m$shift$at) && (is.null(fitted) ||
                            identical(unclass(fitted)$parameters, m$parameters))) {
    return(list(mean = discount(m$shift$curve, times), note = note))
  }
  log_mean <- deflator_log_mean(model, delta, steps) -
    c(0, cumsum(deflator_step_shifts(model, delta, steps)))
  list(mean = exp(log_mean[index + 1]), note = note)
}
