# An exchange rate against a foreign short rate: its declared constructor
# and its methods (see model.R for what a model provides). Documented with
# gbm_model().

#' @rdname gbm_model
#' @export
fx_model <- function(sigma, x0 = 1, foreign, premium = 0) {
  call <- sys.call()
  check_non_negative(sigma, "sigma", call)
  check_positive(x0, "x0", call)
  if (missing(foreign) || !(inherits(foreign, "quorrin_model_ou") && is_declared_model(foreign))) {
    refuse("foreign", "the foreign short rate, a model made by ou_model()",
           if (missing(foreign)) NULL else foreign, call)
  }
  declared_model("fx", "exact", list(x0 = as.double(x0), sigma = as.double(sigma)),
                 premium = check_premium(premium, call), foreign = foreign)
}

#' @export
describe_model.quorrin_model_fx <- function(model, number, full) {
  p <- model$parameters
  sprintf("Exchange rate (geometric Brownian motion): x0 = %s, sigma = %s; foreign rate: %s",
          number(p$x0), number(p$sigma), describe_record(model$foreign, number, full))
}

#' @export
model_drivers.quorrin_model_fx <- function(model) c("spot", "foreign")

#' @export
factor_role.quorrin_model_fx <- function(model) "fx"

# The foreign rate's theta under the measure: its premium under real_world,
# the quanto drift - rho theta[3] sigma_fx under the domestic risk-neutral
# measure (rho of the spot and the foreign rate); the spot's drift is
# rbar - fbar - terms (the premium under real_world).
#' @export
factor_dynamics.quorrin_model_fx <- function(model, name, scenario) {
  m <- unclass(model)
  foreign <- unclass(m$foreign)
  theta <- foreign$parameters$theta
  real_world <- scenario$measure == "real_world"
  if (real_world) {
    theta[1] <- theta[1] + foreign$premium * theta[3]
  } else {
    rho <- scenario$cor[paste0(name, ".spot"), paste0(name, ".foreign")]
    theta[1] <- theta[1] - rho * theta[3] * m$parameters$sigma
  }
  list(foreign_theta = theta, terms = if (real_world) -m$premium,
       against = paste0(name, ".foreign"))
}

#' @export
carried_rates.quorrin_model_fx <- function(model, name, scenario) {
  stats::setNames(list(list(model = unclass(model)$foreign,
                            theta = factor_dynamics(model, name, scenario)$foreign_theta)),
                  paste0(name, ".foreign"))
}

# As a factor of scenario_model() under streams: the foreign rate first,
# then the spot.
#' @export
fused_factor.quorrin_model_fx <- function(model, name, context) {
  dynamics <- factor_dynamics(model, name, context$scenario)
  carried_fused_parts(model, name, unclass(model)$foreign, ".foreign", "spot",
                      model$parameters$x0, dynamics, dynamics$foreign_theta, context)
}

# As a factor of scenario_model() under R's generators: the foreign short
# rate first (with the quanto drift under the domestic risk-neutral
# measure), then the spot at the difference of the two rates' step averages.
#' @export
simulate_factor.quorrin_model_fx <- function(model, name, context) {
  dynamics <- factor_dynamics(model, name, context$scenario)
  carried_factor_paths(model, unclass(model)$foreign, ".foreign", model$parameters$x0, dynamics,
                       dynamics$foreign_theta, context$shocks$spot, context$shocks$foreign,
                       context)
}


# As a factor of scenario_model(): validation (see validate.R). The spot
# times the foreign bank account (the trapezoid integral of the foreign
# rate, as the drift takes it) is a domestic value, a martingale once
# deflated.
#' @export
martingale_values.quorrin_model_fx <- function(model, name, context) {
  carried_account_values(name, ".foreign", context)
}

#' @export
driver_shocks.quorrin_model_fx <- function(model, name, context) {
  carried_driver_shocks(model, name, ".foreign", c("spot", "foreign"), context)
}

# The spot's x0 and the foreign rate's own start.
#' @export
factor_start.quorrin_model_fx <- function(model, name, context) {
  carried_start(model$parameters$x0, name, ".foreign", context)
}

# X = D X(t) exp(integral of f) / x0 is log-normal exactly on the grid.
#' @export
martingale_power.quorrin_model_fx <- function(model, name, scenario) {
  log_normal_power(model$parameters$sigma)
}

# Started from an outer scenario's state (see R/nested-state.R): the spot
# and the foreign short rate "<name>.foreign", started as an ou_model().
#' @export
factor_state.quorrin_model_fx <- function(model, name, set, row, streams, call) {
  list(x0 = outer_values(set, name, row, call),
       foreign = outer_values(set, paste0(name, ".foreign"), row, call))
}

#' @export
start_from.quorrin_model_fx <- function(model, state, start) {
  carried_start_from(model, state, start, "x0", "foreign", ".foreign")
}
