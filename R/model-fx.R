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
