#' Zero-coupon bond prices and yields along short-rate paths
#'
#' For paths of a short rate simulated by [sim_ou()] (the Vasicek model) or
#' [sim_cir()], the model's closed-form price `P(t, t + tau)` at time `t` of
#' the zero-coupon bond that pays 1 at `t + tau`, at every time point and in
#' every scenario, for each maturity `tau`; and the continuously compounded
#' zero yields `-log(P(t, t + tau)) / tau`.
#'
#' The model and its parameters are read from the record the simulator
#' left on the paths ([path_model()]); the scheme that simulated them does
#' not matter, only the model does. The closed forms, with
#' `kappa = theta[2]`, `sigma = theta[3]` and `x` the rate at time `t`, are
#' `P = A(tau) exp(-B(tau) x)` with
#' \describe{
#'   \item{Vasicek}{`B = (1 - exp(-kappa tau)) / kappa` and
#'     `log A = -theta[1] (tau - B) / kappa + sigma^2 (tau - 2 B +
#'     (1 - exp(-2 kappa tau)) / (2 kappa)) / (2 kappa^2)` (and their limits
#'     for `kappa` near 0);}
#'   \item{CIR}{`B = 2 (exp(h tau) - 1) / D` and
#'     `A = (2 h exp((kappa + h) tau / 2) / D)^(2 theta[1] / sigma^2)`, with
#'     `h = sqrt(kappa^2 + 2 sigma^2)` and
#'     `D = (kappa + h) (exp(h tau) - 1) + 2 h`.}
#' }
#' Both are evaluated in forms free of cancellation (series at short
#' maturities), so that the yields keep their digits as `tau` goes to 0,
#' where they tend to the short rate.
#' For paths fitted to today's curve (`curve` of [sim_ou()] and
#' [sim_cir()]), `r(t) = x(t) + phi(t)`, the price is that of the shifted
#' model,
#' `P(t, T) = [P_curve(0, T) / P_curve(0, t)] [P_x(0, t) / P_x(0, T)]
#' P_x(t, T; r(t) - phi(t))`, where `P_x` is the unshifted model's closed
#' form; at time 0 it is the curve's `P(0, T)` for every maturity.
#'
#' Times are read from `time(rates)`, so that paths cut by [window()] keep
#' their true bond prices. The prices are deterministic functions of the
#' paths: the same paths give the same prices, bit for bit.
#'
#' @param rates Short-rate paths made by [sim_ou()] or [sim_cir()], carrying
#'   their model record, or for G2++ the set of [sim_g2()] with
#'   `factors = TRUE` (its prices need both factors). Anything else is
#'   refused with an error of class `"quorrin_unknown_model"` (also of class
#'   `"quorrin_bad_argument"`).
#' @param maturities Times to maturity `tau`: positive finite numbers.
#' @return A numeric array with dimensions `[time, scenario, maturity]` and
#'   dimnames the times, the scenarios (the column names of `rates`, or
#'   `1, 2, ...`) and the maturities. The array of `bond_prices()` carries
#'   in the attribute `"initial_prices"` a matrix `[time, maturity]` of the
#'   prices at time 0 of the same bonds, `P(0, t + tau)`, against which
#'   [martingale_test()] tests the deflated prices.
#'   The arrays have the class `"quorrin_bond_prices"` or
#'   `"quorrin_zero_yields"` (and `"quorrin_term_array"`), which prints and
#'   plots them ([term-arrays]); they index as arrays, and their subsets
#'   are plain arrays.
#' @seealso [discount_factors()] for the scenarios' own discount factors,
#'   [zero_curve()] for today's curve, [coupon_bond_prices()] and
#'   [swap_rates()] for coupon bonds and swaps.
#' @examples
#' set.seed(1)
#' rates <- sim_cir(1000, horizon = 10, delta = 1/12, x0 = 0.02,
#'                  theta = c(0.5 * 0.03, 0.5, 0.1))
#' prices <- bond_prices(rates, c(1, 5, 10))
#' dim(prices)
#' prices["5", 1:3, ]            # three scenarios after 5 years
#' yields <- zero_yields(rates, c(1, 5, 10))
#' colMeans(yields["10", , ])    # mean yields after 10 years
#'
#' # Deflated bonds: E[D(t) P(t, t + tau)] = P(0, t + tau)
#' deflated <- prices["5", , "10"] * discount_factors(rates)[61, ]
#' c(mean(deflated), attr(prices, "initial_prices")["5", "10"])
#' @export
bond_prices <- function(rates, maturities) {
  bonds <- bond_inputs(rates, maturities, sys.call())
  result <- bond_array(bonds)
  initial <- matrix(0, length(bonds$times), length(bonds$maturities),
                    dimnames = dimnames(result)[c(1, 3)])
  exponents <- bond_exponents(bonds$record, bonds, sys.call())
  for (block in maturity_blocks(bonds)) {
    terms <- exponents(block)
    for (j in seq_along(block)) result[, , block[j]] <- exp(terms$log_price(j))
    initial[, block] <- exp(terms$initial)
  }
  attr(result, "initial_prices") <- initial
  class(result) <- term_array_class("bond_prices")
  result
}

#' @rdname bond_prices
#' @export
zero_yields <- function(rates, maturities) {
  bonds <- bond_inputs(rates, maturities, sys.call())
  result <- bond_array(bonds)
  exponents <- bond_exponents(bonds$record, bonds, sys.call())
  for (block in maturity_blocks(bonds)) {
    terms <- exponents(block)
    for (j in seq_along(block)) {
      k <- block[j]
      result[, , k] <- -terms$log_price(j) / bonds$maturities[k]
    }
  }
  class(result) <- term_array_class("zero_yields")
  result
}

# The checked inputs of bond_prices() and zero_yields(): the model record,
# the maturities, the times and values of the paths, and the dimnames of
# the [time, scenario, maturity] result.
bond_inputs <- function(rates, maturities, call) {
  set <- rate_set(rates)
  if (!is.null(set)) rates <- set[[1]]
  record <- short_rate_record(rates, call)
  maturities <- check_maturities(maturities, call)
  times <- path_times(rates)
  values <- rate_values(rates)
  list(record = record, maturities = maturities, times = times, values = values,
       dimnames = bond_dimnames(rates, times, maturities), set = set)
}

# A set (of a model whose prices need more than the rate, see
# bond_exponents()) gives the rate as its first factor; NULL for paths.
rate_set <- function(rates) if (inherits(rates, "quorrin_set")) rates

# The log prices of a model's bonds: a function of a block of maturity
# positions giving `log_price(j)`, the [time, scenario] log prices of the
# block's j-th maturity, and `initial`, the [time, maturity] log P(0, t +
# tau). One-factor affine models take the terms of log_bond_terms() and
# their rates less the curve's shift.
bond_exponents <- function(model, bonds, call) UseMethod("bond_exponents")

# The outputs beside a short rate in a set, by their suffix, that its
# bond_exponents() read from `bonds$set` (G2++ its factors ".x" and ".y").
bond_state_outputs <- function(model) UseMethod("bond_state_outputs")

#' @export
bond_state_outputs.default <- function(model) character(0)

#' @export
bond_exponents.default <- function(model, bonds, call) {
  shifted <- shifted_rates(bonds)
  function(block) {
    terms <- log_bond_terms(bonds$times, bonds$maturities[block], bonds$record)
    list(initial = terms$initial, log_price = function(j) terms$level[, j] - terms$b[j] * shifted)
  }
}

# The [time, scenario, maturity] array to fill, made where it is filled so
# that no other reference to it makes R copy it on the first write.
bond_array <- function(bonds) {
  array(0, c(dim(bonds$values), length(bonds$maturities)), dimnames = bonds$dimnames)
}

# The maturities in blocks of consecutive positions, each block's terms
# (log_bond_terms()) about 2^20 values at most and one maturity at least:
# the terms of many maturities are computed at once, at a memory cost that
# stays small beside the result.
maturity_blocks <- function(bonds) {
  count <- length(bonds$maturities)
  if (count == 0) return(list())
  size <- max(1, floor(2^20 / max(length(bonds$times), 1)))
  lapply(seq(1, count, by = size), function(first) seq.int(first, min(count, first + size - 1)))
}

# The rates less the curve's shift at their time points: x - shift(t).
shifted_rates <- function(bonds) bonds$values - curve_shift(bonds$record, bonds$times)

# The terms of log P(t, t + tau) = level[t, k] - b[k] (x - shift(t)) at the
# time points t and maturities tau = maturities[k], and log P(0, t + tau) in
# initial[t, k]; each element takes the same operations as for its maturity
# alone.
log_bond_terms <- function(times, maturities, record) {
  terms <- bond_terms(record, maturities)
  ends <- as.vector(outer(times, maturities, "+"))
  log_a <- matrix(terms$log_a, length(times), length(maturities), byrow = TRUE)
  if (is.null(record$shift)) {
    level <- log_a
    initial <- model_log_discount(record, ends)
  } else {
    initial <- shifted_log_discount(record, ends)
    level <- initial - shifted_log_discount(record, times) +
      model_log_discount(record, times) - model_log_discount(record, ends) + log_a
  }
  dim(initial) <- dim(log_a)
  list(level = level, b = terms$b, initial = initial)
}

# The model record of short-rate paths, or a classed refusal that says
# what is needed.
short_rate_record <- function(rates, call) {
  record <- path_model(rates)
  needed <- paste("`rates` must be short-rate paths made by sim_ou() or sim_cir(), which",
                  "carry the record of their model (see path_model())")
  if (!inherits(record, "quorrin_model") || !stats::is.ts(rates) || !is.matrix(rates)) {
    unknown_model(sprintf("%s; %s carries no model record.", needed, describe_plain(rates)),
                  call)
  }
  as_short_rate(model_object(record), needed, call)
}

unknown_model <- function(message, call) {
  stop(errorCondition(message, class = c("quorrin_unknown_model", "quorrin_bad_argument"),
                      call = call))
}

# describe() for objects whose class is what matters, such as a plain
# matrix standing in for paths.
describe_plain <- function(x) {
  if (is.matrix(x) && is.atomic(x)) {
    kind <- if (stats::is.ts(x)) "a time series matrix" else "a plain matrix"
    return(sprintf("%s (%s by %s)", kind, count_of(nrow(x), "row"), count_of(ncol(x), "column")))
  }
  describe(x)
}

check_maturities <- function(maturities, call, name = "maturities") {
  # Beyond 1e100 time units the closed forms leave double range.
  if (!is.numeric(maturities) || length(maturities) == 0 || !all(is.finite(maturities)) ||
      any(maturities <= 0) || any(maturities > 1e100)) {
    refuse(name, "a vector of positive finite times to maturity of at most 1e100",
           maturities, call)
  }
  as.double(maturities)
}

# The numbers of paths as a plain matrix, one row per time point.
rate_values <- function(x) {
  values <- unclass(x)
  attributes(values) <- list(dim = c(NROW(x), NCOL(x)))
  values
}

bond_dimnames <- function(rates, times, maturities) {
  scenarios <- colnames(rates)
  if (is.null(scenarios)) scenarios <- as.character(seq_len(NCOL(rates)))
  list(time = exact_time_labels(times), scenario = scenarios,
       maturity = as.character(maturities))
}

# Times as labels that read as the times they are: 10, not 9.99999999999999.
exact_time_labels <- function(times) as.character(signif(times, 12))
