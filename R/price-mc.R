#' Reprice quoted instruments from a scenario set
#'
#' The market-consistency check of a scenario set: prices the instruments of
#' a set of quotes by Monte Carlo from the set's deflated payoffs, and sets
#' each price beside the closed-form price of the set's own model, with its
#' standard error and a joint bound.
#'
#' \describe{
#'   \item{Options ([option_quotes()])}{on the set's asset: the mean of
#'     `D(T) max(omega (S_T - K), 0)` at the expiry `T`, `D` the set's
#'     deflator.}
#'   \item{Caps and floors ([cap_quotes()])}{the sum over the caplets of
#'     `D(t) max(omega (1 - (1 + K a) P(t, t + a)), 0)` at each reset `t`
#'     (the caplet's payoff at its end `t + a`, valued at its reset;
#'     `omega` 1 for a cap, -1 for a floor), with `P(t, t + a)` the
#'     closed-form bond price of the domestic short rate in each scenario
#'     (as [bond_prices()] gives it).}
#'   \item{Swaptions ([swaption_quotes()])}{`D(T) max(omega (1 - P(T, t_n) -
#'     K A(T)), 0)` at the expiry `T` (`omega` 1 for a payer, -1 for a
#'     receiver), `A(T)` the annuity of the swap's payment dates `t_j` from
#'     the closed-form bond prices in each scenario: the payoff
#'     `A(T) max(omega (S(T) - K), 0)` of the swap rate `S(T)`.}
#'   \item{Inflation caplets and floorlets ([inflation_quotes()])}{`D(T)
#'     max(omega (I(T) / I(S) - (1 + K)^(T - S)), 0)` on the set's
#'     [inflation_model()] factor (`factor`, or its only one), its closed
#'     form [model_price()] of the factor with the set's domestic rate as
#'     the nominal rate and its drivers' correlations.}
#' }
#' Every expiry and reset must be a time point of the set's grid (within a
#' relative 1e-9); one that is not is refused with an error of class
#' `"quorrin_off_grid"` (and `"quorrin_bad_argument"`): simulate on a grid
#' whose step divides them.
#'
#' The closed-form `model` price is [model_price()] of the domestic short
#' rate for caps and swaptions. For options it is the asset's price in the
#' whole scenario model: for [gbm_model()] under a Gaussian domestic rate
#' ([ou_model()], [g2_model()]) Black-Scholes (Merton, Kou) on the rate
#' model's forward `S0 exp(-dividend T) / P(0, T)` with the log variance
#' of the forward, `sigma^2 T` plus the bond's variance and twice its
#' covariance with the asset over `(0, T)` (the forward measure's price,
#' exact for correlated Gaussian rates); under a deterministic rate (a
#' volatility of 0) the asset model's own closed form; otherwise (a
#' [heston_model()] asset or a [cir_model()] rate with a volatility) there
#' is no closed form, and `model`, `z` and the verdict are `NA`.
#'
#' For a weighted set ([reduce_scenarios()]) `mc` is the weighted mean
#' `sum_i w_i payoff_i` and `se` its standard error with the weights held
#' fixed, `sqrt(U / (U - 1) sum_u (L_u - k_u mc)^2) / n` over the `U` units
#' of the `n` scenarios (pairs, or columns), `L_u` the unit's sum of
#' `n w_i payoff_i` and `k_u` of `n w_i`: for equal weights the rule above.
#'
#' The standard error is that of the mean over scenarios; for a set of
#' antithetic pairs over the pairs' means (see [simulate()]). With `m`
#' instruments, the joint bound at `level` is Bonferroni's: each `|z|` at
#' most `qnorm(1 - (1 - level) / (2 m))`, so that all `m` are within it with
#' probability at least `level` when the set reprices its model. The set's
#' trapezoid deflator and step add a bias of the order of the squared step,
#' below the standard error of usual grids.
#'
#' @param set A scenario set made by [simulate()] of a [scenario_model()]
#'   under `measure = "risk_neutral"`, or a nested set of inner sets started
#'   from an outer set's states (see [simulate.quorrin_scenario_model()]):
#'   then a data frame of each outer scenario's Monte Carlo prices, one row
#'   per outer scenario (`outer`, its number) and quote, with the quote's
#'   terms, `market`, `mc` and `se`; a started model has no closed form
#'   here (its set's own table shows `model` as `NA`).
#' @param quotes Quotes made by [option_quotes()], [cap_quotes()],
#'   [swaption_quotes()] or [inflation_quotes()].
#' @param level The probability of the joint bound: a number strictly
#'   between 0 and 1.
#' @param factor For options, `NULL` (the set's only asset) or the name of
#'   the asset factor; for inflation quotes, `NULL` (the set's only
#'   inflation factor) or its name.
#' @return A data frame of class `"quorrin_repricing"`, one row per quote:
#'   the quote's terms, the `market` price, the closed-form `model` price,
#'   the Monte Carlo price `mc`, its standard error `se`,
#'   `z = (mc - model) / se`, the `bound` on `|mc - model|` (the critical
#'   `z` times `se`) and the `verdict` (`"within"` or `"outside"`);
#'   `attr(, "level")` and `attr(, "critical")` hold the level and the
#'   critical `z`. `print()` shows the table and how many instruments lie
#'   outside the bound.
#' @seealso [calibrate()], [model_price()], [martingale_test()].
#' @examples
#' today <- zero_curve(c(1, 2, 5, 10), yields = c(0.02, 0.022, 0.025, 0.027))
#' model <- scenario_model(r = ou_model(c(0, 0.1, 0.01), x0 = 0, curve = today),
#'                         equity = gbm_model(0.2, S0 = 100))
#' set <- simulate(model, 2000, seed = 1, horizon = 2, delta = 1/12)
#' calls <- option_quotes(c(1, 2), 100, vol = 0.2, spot = 100, curve = today)
#' price_mc(set, calls)
#' @export
price_mc <- function(set, quotes, level = 0.95, factor = NULL) {
  call <- sys.call()
  if (inherits(set, "quorrin_nested_set")) return(nested_prices(set, quotes, level, factor, call))
  scenario <- attr(set, "scenario_model")
  if (!inherits(set, "quorrin_set") || !inherits(scenario, "quorrin_scenario_model")) {
    refuse("set", "a scenario set made by simulate() of a scenario_model()", set, call)
  }
  if (!identical(scenario$measure, "risk_neutral")) {
    bad_argument(paste("Repricing needs a risk-neutral set: its deflated payoffs are prices only",
                       "under measure = \"risk_neutral\". Simulate the scenario model with that",
                       "measure."), call)
  }
  if (!inherits(quotes, "quorrin_quotes")) {
    refuse("quotes", paste("quotes made by option_quotes(), cap_quotes(), swaption_quotes() or",
                           "inflation_quotes()"), quotes, call)
  }
  check_number(level, "level", "a probability strictly between 0 and 1",
               function(v) v > 0 && v < 1, call)
  run <- attr(set, "scenario_run")
  deflator <- rate_values(set$deflator)
  times <- path_times(set$deflator)
  units <- if (isTRUE(run$antithetic)) (run$columns + 1L) %/% 2L else seq_len(ncol(deflator))
  frame <- unclass_quotes(quotes)
  own <- mc_repricing(quotes, set, scenario, factor, call)
  if (!is.null(own)) {
    payoffs <- own$payoffs
    model <- own$model
  } else if (inherits(quotes, "quorrin_option_quotes")) {
    asset <- repriced_asset(scenario, factor, call)
    prices <- rate_values(set[[asset]])
    payoffs <- vapply(seq_len(nrow(frame)), function(i) {
      row <- grid_row(times, frame$expiry[i], "expiry", call)
      omega <- if (frame$right[i] == "call") 1 else -1
      deflator[row, ] * pmax(omega * (prices[row, ] - frame$strike[i]), 0)
    }, numeric(ncol(deflator)))
    model <- option_closed_form(scenario, asset, quotes, call)
  } else {
    rate <- scenario$domestic
    bonds <- function(row, maturities) mc_bond_prices(set, rate, row, maturities, call)
    instruments <- rate_instruments(quotes, call)
    payoffs <- vapply(instruments, function(item) {
      if (is.null(item$leg)) {
        cap_payoffs(item$caplets, item$omega, times, deflator, bonds, call)
      } else {
        swaption_payoffs(item, times, deflator, bonds, call)
      }
    }, numeric(ncol(deflator)))
    model <- model_price(scenario$factors[[rate]], quotes)
  }
  payoffs <- matrix(payoffs, ncol = nrow(frame))
  # The closed forms are today's; a model started from a state has none here.
  if (!is.null(scenario$start)) model <- rep(NA_real_, nrow(frame))
  repricing_table(frame, quotes$price, model, payoffs, units, level, set_weights(set))
}

# The deflated payoffs and closed-form prices of quotes whose instruments
# a model's files price (list(payoffs, model)), or NULL for the quotes
# priced here.
mc_repricing <- function(quotes, set, scenario, factor, call) UseMethod("mc_repricing")

#' @export
mc_repricing.default <- function(quotes, set, scenario, factor, call) NULL

# The asset an option is written on: `factor`, or the set's only asset.
repriced_asset <- function(scenario, factor, call) {
  roles <- vapply(scenario$factors, factor_role, "")
  assets <- names(roles)[roles == "asset"]
  if (is.null(factor)) {
    if (length(assets) != 1) {
      bad_argument(sprintf(paste("The set has %s: name the one the options are written on",
                                 "with `factor =`."), count_of(length(assets), "asset")), call)
    }
    return(assets)
  }
  if (!(is.character(factor) && length(factor) == 1 && factor %in% assets)) {
    refuse("factor", sprintf("the name of an asset factor of the set (%s)",
                             paste0("\"", assets, "\"", collapse = ", ")), factor, call)
  }
  factor
}

# The row of the grid at time t, or a classed refusal.
grid_row <- function(times, t, what, call) {
  row <- which(abs(times - t) <= 1e-9 * max(1, t))
  if (length(row) == 0) {
    stop(errorCondition(sprintf(paste("The %s %s is not a time point of the set's grid (step",
                                      "%s, to %s): simulate on a grid whose step divides every",
                                      "expiry and reset of the quotes."), what,
                                format(t, digits = 15), format(times[2] - times[1], digits = 15),
                                format(times[length(times)], digits = 15)),
                        class = c("quorrin_off_grid", "quorrin_bad_argument"), call = call))
  }
  row[1]
}

# The closed-form bond prices P(t, t + tau) of the domestic rate at one row
# of the grid: a scenario x maturity matrix.
mc_bond_prices <- function(set, rate, row, maturities, call) {
  paths <- set[[rate]]
  record <- short_rate_record(paths, call)
  at <- function(x) rate_values(x)[row, , drop = FALSE]
  beside <- bond_state_outputs(record)
  state <- if (length(beside)) {
    outputs <- c(rate, paste0(rate, beside))
    stats::setNames(lapply(outputs, function(output) at(set[[output]])), outputs)
  }
  bonds <- list(record = record, maturities = maturities, times = path_times(paths)[row],
                values = at(paths), set = state)
  terms <- bond_exponents(record, bonds, call)(seq_along(maturities))
  vapply(seq_along(maturities), function(j) exp(as.vector(terms$log_price(j))),
         numeric(ncol(bonds$values)))
}

cap_payoffs <- function(caplets, omega, times, deflator, bonds, call) {
  total <- 0
  for (k in seq_along(caplets$resets)) {
    row <- grid_row(times, caplets$resets[k], "caplet reset", call)
    price <- bonds(row, caplets$ends[k] - caplets$resets[k])
    scale <- 1 + caplets$strike * caplets$accrual[k]
    total <- total + deflator[row, ] * pmax(omega * (1 - scale * as.vector(price)), 0)
  }
  total
}

swaption_payoffs <- function(item, times, deflator, bonds, call) {
  row <- grid_row(times, item$expiry, "swaption expiry", call)
  leg <- item$leg
  price <- matrix(bonds(row, leg$dates - item$expiry), ncol = length(leg$dates))
  annuity <- as.vector(price %*% leg$accrual)
  deflator[row, ] * pmax(item$omega * (1 - price[, ncol(price)] - item$strike * annuity), 0)
}

# The closed-form option prices of the scenario model (see price_mc()).
option_closed_form <- function(scenario, asset, quotes, call) {
  model <- scenario$factors[[asset]]
  rate_model <- scenario$factors[[scenario$domestic]]
  frame <- unclass_quotes(quotes)
  curve <- unclass(rate_model)$shift$curve
  discount <- if (is.null(curve)) exp(model_log_discount(rate_model, frame$expiry))
              else discount(curve, frame$expiry)
  # The instruments in the set model's own market: its curve, spot and
  # dividend yield (the quotes' market prices are only shown beside).
  on_model <- quotes
  on_model$discount <- discount
  attr(on_model, "spot") <- unclass(model)$parameters$S0
  attr(on_model, "dividend") <- unclass(model)$parameters$dividend
  if (!rate_is_volatile(rate_model)) return(model_price(model, on_model))
  extra <- if (log_normal_forward(model)) {
    forward_variance(rate_model, scenario, asset, frame$expiry)
  }
  if (is.null(extra)) return(rep(NA_real_, nrow(frame)))
  a <- unclass(model)$parameters
  sigma <- a$sigma
  price <- numeric(nrow(frame))
  for (t in unique(frame$expiry)) {
    at <- frame$expiry == t
    # the forward's Gaussian log variance, as a constant volatility over (0, T)
    a$sigma <- sqrt(sigma^2 + extra[at][1] / t)
    price[at] <- equity_quote_prices(a, on_model, call)[at]
  }
  price
}

# Whether a short rate moves at random (a volatility above 0); one that
# does not leaves the asset's own closed form.
rate_is_volatile <- function(model) UseMethod("rate_is_volatile")

#' @export
rate_is_volatile.default <- function(model) TRUE

# Whether an asset's forward is log-normal with a constant volatility when
# the short rate is Gaussian (an asset of the domestic currency), so that
# its options have a closed form with forward_variance().
log_normal_forward <- function(model) UseMethod("log_normal_forward")

#' @export
log_normal_forward.default <- function(model) FALSE

# The log variance a Gaussian short rate adds to the asset's forward
# S / P(t, T) over (0, T) for each expiry T: with the bond's volatility
# sigma_r B_k(T - t) per factor (OU: one, G2++: x and y), int of the bond's
# variance plus twice its covariance with the asset, sigma rho_k sigma_r
# int B_k (vasicek_b_integral()); NULL for a rate that is not Gaussian.
forward_variance <- function(rate_model, scenario, asset, T) UseMethod("forward_variance")

#' @export
forward_variance.default <- function(rate_model, scenario, asset, T) NULL

repricing_table <- function(frame, market, model, payoffs, units, level, weights = NULL) {
  if (is.null(weights)) {
    grouped <- rowsum(payoffs, units) / as.vector(table(units))
    mc <- colMeans(payoffs)
    se <- apply(grouped, 2, stats::sd) / sqrt(nrow(grouped))
  } else {
    mc <- colSums(payoffs * weights)
    se <- weighted_mean_errors(payoffs, weights, units, mc)
  }
  critical <- stats::qnorm(1 - (1 - level) / (2 * length(mc)))
  keep <- intersect(c("expiry", "tenor", "maturity", "strike", "right"), names(frame))
  z <- (mc - model) / se
  table <- cbind(frame[keep], market = market, model = model, mc = mc, se = se, z = z,
                 bound = critical * se,
                 verdict = ifelse(is.na(z), NA_character_,
                                  ifelse(abs(mc - model) <= critical * se, "within", "outside")))
  structure(table, level = level, critical = critical, scenarios = nrow(payoffs),
            class = c("quorrin_repricing", "data.frame"))
}

#' @export
print.quorrin_repricing <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  cat(sprintf("Repricing of %s from %s; joint %s%% bound |z| <= %s (Bonferroni)\n",
              count_of(nrow(x), "instrument"), count_of(attr(x, "scenarios"), "scenario"),
              format(100 * attr(x, "level")), format(attr(x, "critical"), digits = 3)))
  print(as.data.frame(unclass(x), stringsAsFactors = FALSE)[names(x)], digits = digits,
        row.names = FALSE)
  outside <- sum(x$verdict == "outside", na.rm = TRUE)
  priced <- sum(!is.na(x$verdict))
  cat(if (priced == 0) "no closed form to compare\n"
      else if (outside == 0) sprintf("all %d within the bound\n", priced)
      else sprintf("%d of %d outside the bound\n", outside, priced))
  invisible(x)
}
