#' Total-return index of asset prices with dividends reinvested
#'
#' Asset paths of [sim_gbm()] are prices: with a continuous dividend yield
#' `q` they are simulated ex dividend, growing at the short rate less `q` under the
#' risk-neutral measure. Reinvesting the dividends gives the total-return
#' index
#' \deqn{I(t) = S(t) \exp(q (t - t_0)),}{I(t) = S(t) exp(q (t - t0)),}
#' which starts at the price `S(t_0)` of the first time point `t_0` of the
#' paths and grows at the short rate: deflated by the discount factor, it is a
#' martingale ([martingale_test()]). Reinvesting at each step,
#' `I(t_{i+1}) = I(t_i) (S(t_{i+1}) / S(t_i)) exp(q (t_{i+1} - t_i))`, gives
#' the same index, up to rounding.
#'
#' With one yield per step `q_i` (over `(t_{i-1}, t_i]`), the factor is
#' `exp(sum_{j <= i} q_j (t_j - t_{j-1}))`, the exponential of a cumulative
#' sum; a single yield gives `exp(q (t_i - t_0))` directly (the two agree up
#' to rounding for a constant yield).
#'
#' @param prices Asset paths made by [sim_gbm()], carrying their model
#'   record; anything else is refused with an error of class
#'   `"quorrin_unknown_model"` (also of class `"quorrin_bad_argument"`).
#' @param dividend The continuous dividend yield `q`: a finite number, or a
#'   vector of one per step (one fewer than the time points). By default the
#'   `dividend` of the paths' record ([path_model()]) where it has one;
#'   without one the call ends in an error of class
#'   `"quorrin_missing_dividend"` (also of class `"quorrin_bad_argument"`)
#'   that asks for `dividend`.
#' @return Paths of the same grid as `prices`, without a model record (the
#'   index is not the model's price): `prices` times the reinvestment
#'   factor of each time point.
#' @seealso [martingale_test()] to check the deflated index.
#' @examples
#' set.seed(1)
#' r <- 0.03
#' q <- 0.02
#' index <- sim_gbm(5000, horizon = 5, delta = 1/12, S0 = 100, mu = r - q,
#'                  sigma = 0.15)
#' total <- total_return_index(index, dividend = q)
#' total[61, 1:3] / index[61, 1:3]  # exp(q * 5)
#' martingale_test(total, exp(-r * time(total)))
#' @export
total_return_index <- function(prices, dividend = NULL) {
  call <- sys.call()
  record <- asset_record(prices, call)
  if (is.null(dividend)) {
    dividend <- record$parameters$dividend
    if (is.null(dividend)) {
      stop(errorCondition(paste("`dividend` is needed: the record of these paths (see",
                                "path_model()) holds no dividend yield; give the continuous",
                                "dividend yield q, a single number or one per step."),
                          class = c("quorrin_missing_dividend", "quorrin_bad_argument"),
                          call = call))
    }
  }
  times <- path_times(prices)
  warn_if_overflowed(prices * reinvestment_factors(dividend, times, call), call)
}

# The record of asset paths made by sim_gbm(), or a classed refusal.
asset_record <- function(prices, call) {
  record <- path_model(prices)
  needed <- paste("`prices` must be asset paths made by sim_gbm(), which carry the record of",
                  "their model (see path_model())")
  if (!inherits(record, "quorrin_model") || !inherits(prices, "quorrin_paths")) {
    unknown_model(sprintf("%s; %s carries no model record.", needed, describe_plain(prices)),
                  call)
  }
  record <- model_object(record)
  if (!ex_dividend_prices(record)) {
    unknown_model(sprintf("%s; these are paths of the model \"%s\".", needed, record$model),
                  call)
  }
  record
}

# Whether a model's paths are ex-dividend asset prices, whose dividends
# total_return_index() reinvests.
ex_dividend_prices <- function(model) UseMethod("ex_dividend_prices")

#' @export
ex_dividend_prices.default <- function(model) FALSE

# exp(q (t - t0)) at each time point, or the exponential of the cumulative
# sum of q_i (t_i - t_{i-1}) for one yield per step.
reinvestment_factors <- function(dividend, times, call) {
  steps <- length(times) - 1
  ok <- is.numeric(dividend) && is.null(dim(dividend)) && all(is.finite(dividend))
  if (!(ok && length(dividend) %in% unique(c(1, steps)))) {
    refuse("dividend", sprintf("a finite dividend yield, or a vector of %s (one per step)",
                               count_of(steps, "finite yield")), dividend, call)
  }
  if (length(dividend) == 1) return(exp(dividend * (times - times[1])))
  exp(c(0, cumsum(dividend * diff(times))))
}
