# What an exchange rate and a price index share as factors: a log-normal
# value (the spot, the index) against a short rate it carries, the output
# "<name><suffix>" (".foreign", ".real"), whose bank account turns the value
# into a domestic one. The models' methods (R/model-fx.R,
# R/model-inflation.R) call these with their own names.

# Under streams: the carried rate's part first (with its drift `theta`
# under the measure), then the value's log-normal part against the
# domestic rate and the carried one, its driver "<name>.<label>".
carried_fused_parts <- function(model, name, rate_model, suffix, label, start, dynamics,
                                theta, context) {
  at <- paste0(name, suffix)
  rate <- fused_ou(rate_model, at, context$driver(at), theta, 0, context)
  context$made <- c(context$made, at)
  list(rate, fused_gbm(model, name, context$driver(paste0(name, ".", label)), start,
                       model$parameters$sigma, sum(dynamics$terms),
                       fused_index(context$domestic, context), fused_index(at, context), NULL,
                       context))
}

# Under R's generators: the carried rate first (its drift `theta`), then
# the value at the difference of the two rates' step averages, from the
# shocks of each.
carried_factor_paths <- function(model, rate_model, suffix, start, dynamics, theta,
                                 value_shocks, rate_shocks, context) {
  declared <- unclass(rate_model)
  rate <- factor_paths(ou_on_grid, list(x0 = declared$parameters$x0, theta = theta,
                                        method = declared$scheme, deflator = FALSE),
                       rate_shocks, context)
  rate <- as_declared(rate, rate_model)
  mu <- rate_step_means(context, context$scenario$domestic) - step_average(rate)
  for (term in dynamics$terms) mu <- mu - term
  value <- factor_paths(gbm_on_grid, list(S0 = start, mu = mu, sigma = model$parameters$sigma,
                                          jumps = NULL), value_shocks, context)
  stats::setNames(list(with_declared_record(value, model), rate), c("", suffix))
}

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
