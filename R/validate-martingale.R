# The market-consistency rows of validate() under the risk-neutral measure:
# each asset's and exchange rate's deflated value, the deflator itself and
# the deflated zero-coupon bonds of the domestic rate, each mean over the
# units against today's price at every time point.

# The factor's self-financing value in domestic currency, a martingale once
# deflated, or NULL (the methods at the end of model-*.R).
martingale_values <- function(model, name, context) UseMethod("martingale_values")

#' @export
martingale_values.default <- function(model, name, context) NULL

# The statistics of the pass over the units (pass_over_units()): each
# factor's deflated value (with its largest values, for the tail rows), the
# deflator, and each bond maturity's deflated bond price.
martingale_statistics <- function(context, maturities) {
  statistics <- list()
  for (name in names(context$model$factors)) {
    statistics[[paste0("martingale:", name)]] <- list(
      name = name, largest = TRUE,
      values = local({
        name <- name
        model <- simulated_model(context, name)
        function(block) {
          values <- martingale_values(model, name, block)
          if (!is.null(values)) unclass(values) * block$set$deflator
        }
      }))
  }
  statistics$deflator <- list(values = function(block) block$set$deflator)
  for (tau in maturities) {
    statistics[[paste0("bond:", tau)]] <- list(
      maturity = tau,
      values = local({
        tau <- tau
        function(block) block_bond_prices(block, tau) * block$set$deflator
      }))
  }
  statistics
}

martingale_rows <- function(context, results, level) {
  parts <- list()
  for (key in grep("^martingale:", names(results), value = TRUE)) {
    result <- results[[key]]
    if (is.null(result$reference)) next
    estimates <- unit_estimates(result, context)
    scale <- abs(result$start)
    detail <- data.frame(time = context$times, estimate = estimates$mean / result$start,
                         expected = 1, std_error = estimates$std_error / scale)
    parts[[length(parts) + 1]] <- summarised_check(
      "martingale", sub("^martingale:", "", key), detail, level,
      "deflated value / today's value")
  }
  parts
}

deflator_rows <- function(context, results, level) {
  rate <- simulated_model(context, context$model$domestic)
  expected <- deflator_mean(rate, context$times)
  if (is.null(expected)) return(list())
  estimates <- unit_estimates(results$deflator, context)
  detail <- data.frame(time = context$times, estimate = estimates$mean,
                       expected = expected$mean, std_error = estimates$std_error)
  list(summarised_check("deflator", "deflator", detail, level, expected$note))
}

# E[D(t) P(t, t + tau)] against P(0, t + tau) at every time point, for each
# maturity tau beyond it.
bond_rows <- function(context, results, level) {
  parts <- list()
  rate <- context$model$domestic
  for (key in grep("^bond:", names(results), value = TRUE)) {
    tau <- as.numeric(sub("^bond:", "", key))
    estimates <- unit_estimates(results[[key]], context)
    today <- initial_bond_prices(context, tau)
    detail <- data.frame(time = context$times, estimate = estimates$mean / today,
                         expected = 1, std_error = estimates$std_error / today)
    parts[[length(parts) + 1]] <- summarised_check(
      "bond", sprintf("%s, %sy", rate, format(tau)), detail, level,
      sprintf("deflated P(t, t + %s) / P(0, t + %s)", format(tau), format(tau)))
  }
  parts
}

# The closed-form bond prices P(t, t + tau) of the domestic rate in a block
# of scenarios: a [time, scenario] matrix (as bond_prices() gives them).
block_bond_prices <- function(block, tau) {
  exponents <- bond_exponents(block$rate_record, bond_state(block, tau), NULL)(1L)
  exp(exponents$log_price(1L))
}

# The inputs bond_exponents() reads for the rate's values in a block (or the
# whole set): G2++ also its x and y.
bond_state <- function(context, tau) {
  rate <- context$model$domestic
  record <- context$rate_record
  beside <- bond_state_outputs(record)
  list(record = record, maturities = tau, times = context$times,
       values = unclass(context$set[[rate]]),
       set = if (length(beside)) lapply(context$set[c(rate, paste0(rate, beside))], unclass))
}

# P(0, t + tau) at the grid's times.
initial_bond_prices <- function(context, tau) {
  first <- context
  first$set <- lapply(unclass(context$set), block_values, 1L)
  as.vector(exp(bond_exponents(context$rate_record, bond_state(first, tau), NULL)(1L)$initial))
}
