# What an exchange rate and a price index share as factors: a log-normal
# value (the spot, the index) against a short rate it carries, the output
# "<name><suffix>" (".foreign", ".real"), whose bank account turns the value
# into a domestic one. The models' methods (R/model-fx.R,
# R/model-inflation.R) call these with their own names.

# The value times the carried rate's bank account (the trapezoid integral,
# as the drift takes it): a domestic value, a martingale once deflated.
carried_account_values <- function(name, suffix, context) {
  unclass(context$set[[name]]) * trapezoid_account(context$set[[paste0(name, suffix)]],
                                                   context$delta, context$blocks)
}

# The drivers' increments: the value's, backed out of its log-normal step,
# and the carried rate's own; named by the drivers' labels.
carried_driver_shocks <- function(model, name, suffix, labels, context) {
  rate_name <- paste0(name, suffix)
  rate <- driver_shocks(simulated_model(context, rate_name), rate_name, context)
  sigma <- model$parameters$sigma
  value <- if (sigma > 0) {
    exact_increments(gbm_increments(context$set[[name]], asset_drift(model, name, context),
                                    sigma, context$delta))
  }
  stats::setNames(list(value, rate[[1]]), labels)
}

# The value's declared start and the carried rate's own.
carried_start <- function(start, name, suffix, context) {
  rate_name <- paste0(name, suffix)
  c(stats::setNames(list(start), name),
    factor_start(simulated_model(context, rate_name), rate_name, context))
}

# The deflated value with its account over its start is
# exp(sigma W - sigma^2 t / 2) exactly on the grid:
# log E[X^p] = t p (p - 1) sigma^2 / 2.
log_normal_power <- function(sigma) {
  variance <- sigma^2
  list(log_moment = function(q, t) t * q * (q - 1) * variance / 2, upper = Inf,
       note = "its log-normal law")
}

# The model started from an outer scenario's state (R/nested-state.R): its
# value's start `start_name` and its carried rate `rate_field`, started as
# the rate's own model.
carried_start_from <- function(model, state, start, start_name, rate_field, suffix) {
  m <- unclass(with_parameters(model, stats::setNames(list(state[[start_name]]), start_name)))
  start$name <- paste0(start$name, suffix)
  m[[rate_field]] <- start_from(m[[rate_field]], list(r = state[[rate_field]]), start)
  structure(m, class = class(model))
}
