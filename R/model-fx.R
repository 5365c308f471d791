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


# As a factor of scenario_model(): validation (see validate.R). The spot
# times the foreign bank account (the trapezoid integral of the foreign
# rate, as the drift takes it) is a domestic value, a martingale once
# deflated.
#' @export
martingale_values.quorrin_model_fx <- function(model, name, context) {
  unclass(context$set[[name]]) * trapezoid_account(context$set[[paste0(name, ".foreign")]],
                                                   context$delta, context$blocks)
}

#' @export
driver_shocks.quorrin_model_fx <- function(model, name, context) {
  foreign_name <- paste0(name, ".foreign")
  foreign <- driver_shocks(simulated_model(context, foreign_name), foreign_name, context)
  sigma <- model$parameters$sigma
  spot <- if (sigma > 0) {
    list(values = gbm_increments(context$set[[name]], asset_drift(model, name, context), sigma,
                                 context$delta), exact = TRUE, note = "")
  }
  list(spot = spot, foreign = foreign[[1]])
}
