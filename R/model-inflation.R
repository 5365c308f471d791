# A price index against a real short rate (Jarrow and Yildirim): its
# declared constructor and its methods (see model.R for what a model
# provides). The real economy is to the nominal one what a foreign currency
# is to the domestic: the index I is the nominal price of one unit of the
# real basket, the real rate its "foreign" short rate.

#' Inflation index against a real short rate (Jarrow-Yildirim)
#'
#' Declares a price index `I(t)` and the real short rate of the economy it
#' measures, as one factor of [scenario_model()]. Under the nominal
#' risk-neutral measure the index follows `dI / I = (n - r) dt + sigma dW`,
#' `n` the domestic (nominal) short rate and `r` the real rate; the real
#' rate, a declared [ou_model()] (Hull-White with constant parameters,
#' fitted to today's real curve with `curve = `), takes the quanto drift
#' `theta[1] - rho sigma theta[3]` (`rho` the correlation of the index's and
#' the real rate's drivers), as the foreign rate of [fx_model()] does. Its
#' drivers are `"<name>.index"` and `"<name>.real"`; the set holds the index
#' as `"<name>"` and the real rate as `"<name>.real"`.
#'
#' Under `measure = "real_world"` the index grows at `n - r + premium`:
#' `premium` is the inflation risk premium, the expected return of the
#' index over its risk-neutral drift; the real rate takes its own
#' `premium` (see [ou_model()]).
#'
#' @param sigma The index's volatility, at least 0.
#' @param index0 The index today, above 0.
#' @param real The real short rate: a declared [ou_model()].
#' @param premium The inflation risk premium under the real-world measure.
#' @return A declared model of class `"quorrin_model_inflation"` (and
#'   `"quorrin_model"`).
#' @seealso [scenario_model()], [inflation_swap_rates()], [inflation_quotes()].
#' @examples
#' real_curve <- zero_curve(c(1, 5, 10), yields = c(0.005, 0.008, 0.01))
#' cpi <- inflation_model(0.01, index0 = 100,
#'                        real = ou_model(c(0, 0.2, 0.008), x0 = 0, curve = real_curve))
#' cpi
#' @export
inflation_model <- function(sigma, index0 = 1, real, premium = 0) {
  call <- sys.call()
  check_non_negative(sigma, "sigma", call)
  check_positive(index0, "index0", call)
  if (missing(real) || !(inherits(real, "quorrin_model_ou") && is_declared_model(real))) {
    refuse("real", "the real short rate, a model made by ou_model()",
           if (missing(real)) NULL else real, call)
  }
  declared_model("inflation", "exact", list(index0 = as.double(index0), sigma = as.double(sigma)),
                 premium = check_premium(premium, call), real = real)
}

#' @export
describe_model.quorrin_model_inflation <- function(model, number, full) {
  p <- model$parameters
  sprintf("Inflation index (Jarrow-Yildirim): index0 = %s, sigma = %s; real rate: %s",
          number(p$index0), number(p$sigma), describe_record(model$real, number, full))
}

#' @export
model_drivers.quorrin_model_inflation <- function(model) c("index", "real")

#' @export
factor_role.quorrin_model_inflation <- function(model) "index"

# The real rate's theta under the measure: its premium under real_world,
# the quanto drift - rho theta[3] sigma under the nominal risk-neutral
# measure; the index's drift is nbar - rbar - terms (the premium under
# real_world).
#' @export
factor_dynamics.quorrin_model_inflation <- function(model, name, scenario) {
  m <- unclass(model)
  real <- unclass(m$real)
  theta <- real$parameters$theta
  real_world <- scenario$measure == "real_world"
  if (real_world) {
    theta[1] <- theta[1] + real$premium * theta[3]
  } else {
    rho <- scenario$cor[paste0(name, ".index"), paste0(name, ".real")]
    theta[1] <- theta[1] - rho * theta[3] * m$parameters$sigma
  }
  list(real_theta = theta, terms = if (real_world) -m$premium, against = paste0(name, ".real"))
}

#' @export
carried_rates.quorrin_model_inflation <- function(model, name, scenario) {
  stats::setNames(list(list(model = unclass(model)$real,
                            theta = factor_dynamics(model, name, scenario)$real_theta)),
                  paste0(name, ".real"))
}

# As a factor of scenario_model() under streams: the real rate first, then
# the index.
#' @export
fused_factor.quorrin_model_inflation <- function(model, name, context) {
  dynamics <- factor_dynamics(model, name, context$scenario)
  carried_fused_parts(model, name, unclass(model)$real, ".real", "index",
                      model$parameters$index0, dynamics, dynamics$real_theta, context)
}

# As a factor of scenario_model() under R's generators: the real rate first
# (with its quanto drift under the nominal risk-neutral measure), then the
# index at the difference of the two rates' step averages.
#' @export
simulate_factor.quorrin_model_inflation <- function(model, name, context) {
  dynamics <- factor_dynamics(model, name, context$scenario)
  carried_factor_paths(model, unclass(model)$real, ".real", model$parameters$index0, dynamics,
                       dynamics$real_theta, context$shocks$index, context$shocks$real, context)
}

# As a factor of scenario_model(): validation (see validate.R). The index
# times the real bank account (the trapezoid integral of the real rate, as
# the drift takes it) is the nominal value of a real deposit, a martingale
# once deflated.
#' @export
martingale_values.quorrin_model_inflation <- function(model, name, context) {
  carried_account_values(name, ".real", context)
}

#' @export
driver_shocks.quorrin_model_inflation <- function(model, name, context) {
  carried_driver_shocks(model, name, ".real", c("index", "real"), context)
}

#' @export
factor_start.quorrin_model_inflation <- function(model, name, context) {
  carried_start(model$parameters$index0, name, ".real", context)
}

# I D B_real / index0 is exp(sigma W - sigma^2 t / 2) exactly on the grid.
#' @export
martingale_power.quorrin_model_inflation <- function(model, name, scenario) {
  log_normal_power(model$parameters$sigma)
}

# Started from an outer scenario's state (see R/nested-state.R): the index
# and the real short rate "<name>.real", started as an ou_model().
#' @export
factor_state.quorrin_model_inflation <- function(model, name, set, row, streams, call) {
  list(index0 = outer_values(set, name, row, call),
       real = outer_values(set, paste0(name, ".real"), row, call))
}

#' @export
start_from.quorrin_model_inflation <- function(model, state, start) {
  carried_start_from(model, state, start, "index0", "real", ".real")
}
