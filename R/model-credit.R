#' A default intensity as a factor of a scenario model
#'
#' `credit_model()` declares a name's default intensity as a factor of
#' [scenario_model()]: `intensity` is a CIR++ model of the intensity,
#' [cir_model()] fitted to today's [survival_curve()] (`curve =`), whose
#' shift makes `E[exp(-integral of lambda)]` today's survival probabilities.
#'
#' @section The factor in a set:
#' A credit factor `name` gives three outputs:
#' \describe{
#'   \item{`name`}{the intensity `lambda = x + phi`, as a [cir_model()]
#'     short rate fitted to the curve is simulated (its driver is the
#'     factor's, named `name`, correlated with the others by `cor`);}
#'   \item{`"name.survival"`}{the scenario's conditional survival
#'     probability `exp(-integral of lambda)`, made as the deflator of a
#'     CIR++ short rate is made: the trapezoid `(x(t) + x(t + delta)) delta
#'     / 2` of the unshifted `x` plus step shifts fitted to the trapezoid's
#'     own mean, so that its mean is today's survival curve exactly on the
#'     grid (for the exact scheme; to their own accuracy for QE and Euler);}
#'   \item{`"name.default"`}{the default indicator, 0 before the default
#'     time and 1 from it on: with a threshold `E ~ Exp(1)` per scenario,
#'     default at the first time point where `-log(survival) >= E`. Where
#'     every step's integral is non-negative (the fitted step shifts are),
#'     `P(default by t) = 1 - S(0, t)` exactly.}
#' }
#' The factor's role is `"credit"`: it is made after the short rates,
#' exchange rates and assets, and takes no drift from the measure (its
#' intensity follows its own dynamics under either measure, so `intensity`
#' must have no `premium`). Under R's generators the intensity is simulated
#' with its driver's shocks as [sim_cir()] simulates it, then the thresholds
#' are drawn, `stats::rexp(nsim)` (in the same blocks of `chunk_size`
#' scenarios; with antithetic pairs the thresholds stay independent draws).
#' Under per-scenario streams the fused kernel steps the intensity as a
#' CIR++ short rate and accumulates `Lambda`, the sum of its step integrals
#' (the survival is `exp(-Lambda)`, the default from the first time point
#' where `Lambda >= E`); the threshold `E = -log(U)`, `U` an open uniform,
#' is the factor's own draw in the first step, after the intensity's (a
#' chi-square of the exact scheme). As every draw of a scenario comes from
#' its own stream, a scenario's outputs, its default included, are the same
#' whatever the threads, chunks or scenarios listed; with antithetic pairs
#' the two scenarios share the threshold.
#'
#' [validate()] checks the mean and variance of the intensity, of the
#' survival (against the curve) and of the default indicator (against
#' `1 - S(0, t)`, its variance `p (1 - p)`, the binomial standard error;
#' left out where a fitted step shift is negative, as the indicator's law
#' is then not the curve's);
#' [credit_prices()] gives the closed forms of the intensity alone.
#'
#' @param intensity A declared [cir_model()] fitted to a [survival_curve()]
#'   (`curve = survival_curve(...)`), without a `premium`.
#' @param recovery The recovery rate of the closed-form prices: `NULL` (the
#'   survival curve's) or a number in `[0, 1)`.
#' @return A declared model of class
#'   `c("quorrin_model_credit", "quorrin_model")`.
#' @seealso [survival_curve()], [credit_prices()], [scenario_model()].
#' @examples
#' today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
#' survival <- survival_curve(c(1, 5, 10), c(0.006, 0.01, 0.012), 0.4, today)
#' credit <- credit_model(cir_model(c(0.002, 0.3, 0.03), x0 = 0.002, curve = survival))
#' model <- scenario_model(rate = ou_model(c(0.006, 0.2, 0.008), 0.02, curve = today),
#'                         name = credit)
#' set <- simulate(model, 500, seed = 1, horizon = 5, delta = 0.25)
#' rowMeans(set$name.default)[c(5, 21)]  # near 1 - S(0, t)
#' 1 - discount(survival, c(1, 5))
#' @export
credit_model <- function(intensity, recovery = NULL) {
  call <- sys.call()
  curve <- if (is.list(intensity)) unclass(intensity)$shift$curve
  if (!(inherits(intensity, "quorrin_model_cir") && is_declared_model(intensity) &&
        inherits(curve, "quorrin_survival_curve"))) {
    refuse("intensity", paste("a declared cir_model() fitted to a survival curve",
                              "(cir_model(..., curve = survival_curve(...)))"), intensity, call)
  }
  if (!identical(unclass(intensity)$premium, 0)) {
    stop(errorCondition(paste(
      "A default intensity follows its own dynamics under either measure: give",
      "`intensity` no `premium` (real-world default intensities are not modelled)."),
      class = c("quorrin_not_supported", "quorrin_bad_argument"), call = call))
  }
  if (is.null(recovery)) recovery <- curve$recovery
  check_recovery(recovery, call)
  declared_model("credit", unclass(intensity)$scheme,
                 list(intensity = intensity, recovery = as.double(recovery)))
}

credit_intensity <- function(model) unclass(model)$parameters$intensity

#' @export
describe_model.quorrin_model_credit <- function(model, number, full) {
  sprintf("Default intensity (recovery %s): %s", number(unclass(model)$parameters$recovery),
          describe_model(credit_intensity(model), number, full))
}

#' @export
factor_role.quorrin_model_credit <- function(model) "credit"

#' @export
factor_dynamics.quorrin_model_credit <- function(model, name, scenario) {
  list(theta = unclass(credit_intensity(model))$parameters$theta)
}

#' @export
correlation_loss.quorrin_model_credit <- function(model) {
  correlation_loss(credit_intensity(model))
}

# As a factor of the fused kernel (kind 8, src/models/credit/factor.cpp):
# the intensity's own record, made as that of a domestic rate (its step
# integrals the survival's), behind its kind code.
#' @export
fused_factor.quorrin_model_credit <- function(model, name, context) {
  own <- context
  own$domestic <- name
  intensity <- credit_intensity(model)
  inner <- fused_factor(intensity, name, own)[[1]]$record
  record <- model
  record$delta <- context$grid$delta
  others <- lapply(paste0(name, c(".survival", ".default")), function(output) {
    list(output = output, paths = record)
  })
  list(fused_part(8, c(inner[1], inner[-(1:2)]), name, intensity, context$grid, others))
}

# The intensity is simulated as the domestic rate would be, whose deflator
# is the survival; then the thresholds, in the blocks of the run.
#' @export
simulate_factor.quorrin_model_credit <- function(model, name, context) {
  own <- context
  own$scenario$domestic <- name
  made <- simulate_factor(credit_intensity(model), name, own)
  survival <- attr(made, "deflator")
  attr(made, "deflator") <- NULL
  thresholds <- as.vector(run_blocks(credit_thresholds, context$n, context$chunk_size, list()))
  record <- factor_record(model, context$delta)
  survival <- unclass(survival)
  default <- credit_defaults(survival, thresholds)
  shape <- function(values) as_paths(values, context$delta, record)
  c(made, list(.survival = shape(survival), .default = shape(default)))
}

credit_thresholds <- function(n, shared, columns) matrix(stats::rexp(n), 1L)

# The default indicator: 1 from the first time point where -log(survival)
# reaches the scenario's threshold on.
credit_defaults <- function(survival, thresholds) {
  reached <- -log(survival) >= rep(thresholds, each = nrow(survival))
  default <- matrix(0, nrow(survival), ncol(survival))
  default[apply(reached, 2, cumsum) > 0] <- 1
  default
}

# As a factor of validate() (see validate.R)
#' @export
factor_start.quorrin_model_credit <- function(model, name, context) {
  start <- factor_start(credit_intensity(model), name, context)
  c(start, stats::setNames(list(1, 0), paste0(name, c(".survival", ".default"))))
}

#' @export
driver_shocks.quorrin_model_credit <- function(model, name, context) {
  driver_shocks(with_step(credit_intensity(model), context$delta), name, context)
}

# The intensity's moments, the survival's against today's curve (its second
# moment that of the trapezoid of 2 x, a CIR process of parameters
# (2 theta1, theta2, sqrt(2) theta3) from 2 x0, with twice the step shifts)
# and the default indicator's, a Bernoulli variable of mean 1 - S(0, t)
# where the integrals cannot fall.
#' @export
factor_moments.quorrin_model_credit <- function(model, times) {
  m <- unclass(model)
  intensity <- with_step(credit_intensity(model), m$delta)
  p <- unclass(intensity)$parameters
  delta <- m$delta
  index <- round(times / delta)
  steps <- max(index, 0)
  shifts <- c(0, cumsum(deflator_step_shifts(intensity, delta, steps)))
  survival <- deflator_mean(intensity, times)$mean
  scaled <- c(2 * p$theta[1], p$theta[2], sqrt(2) * p$theta[3])
  second <- exp(cir_trapezoid_log_mean(2 * p$x0, scaled, delta, steps) - 2 * shifts)[index + 1]
  note <- paste("closed form of the intensity alone (with a correlation to rates, the",
                "defaultable prices come from the scenarios)")
  out <- list(list(mean = survival, variance = pmax(second - survival^2, 0), suffix = ".survival",
                   note = paste("mean: today's survival curve;", note)))
  if (all(diff(shifts) >= 0)) {
    q <- survival * (1 - survival)
    out[[2]] <- list(mean = 1 - survival, variance = q, kurtosis = (1 - 3 * q) / q,
                     suffix = ".default", note = "1 - S(0, t), binomial")
  }
  own <- factor_moments(intensity, times)
  if (!is.null(own)) out <- c(list(own), out)
  out
}
