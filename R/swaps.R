#' Par swap rates and annuities along short-rate paths
#'
#' For paths of a short rate simulated by [sim_ou()] or [sim_cir()], the
#' par rate and the annuity of a swap that starts at each time point `t`
#' and runs for `tenor` time units, in every scenario, from the model's
#' closed-form zero-coupon bond prices `P(t, t + s)` (those of
#' [bond_prices()], read from the model record on the paths, with the shift
#' of a curve-fitted model).
#'
#' The fixed leg pays every `1 / frequency` time units, at the times
#' `t + i / frequency` for `i = 1, ..., n`, where `n = tenor * frequency`
#' is the number of periods; each period accrues `1 / frequency`. Then
#' \deqn{A(t, T) = \frac{1}{f} \sum_{i = 1}^{n} P(t, t + i / f)}{A(t, T) = (1 / f) sum_i P(t, t + i / f)}
#' \deqn{S(t, T) = \frac{1 - P(t, t + T)}{A(t, T)}}{S(t, T) = (1 - P(t, t + T)) / A(t, T)}
#' with `T = n / f`, so that `S A + P(t, t + T) = 1` and a bond paying the
#' coupon `S` at the same times is priced at par ([coupon_bond_prices()]).
#' `1 - P` is computed as `-expm1(log P)`, which keeps its digits for short
#' tenors and low rates.
#'
#' A tenor must be a whole number of periods: `tenor * frequency` within a
#' relative `1e-9` of a whole number `n` from 1 to 100,000 (so that a tenor
#' of 0.3 years pays 3 times at `frequency = 10` although `0.3 * 10` is not
#' exactly 3 in binary), and the last payment is then at `n / frequency`.
#' Any other tenor, such as 1.5 years at `frequency = 1`, is refused with an
#' error of class `"quorrin_bad_argument"`: a stub period has more than one
#' convention, and none is chosen silently.
#'
#' The annuities of all tenors are running sums over one payment schedule,
#' so many tenors cost about as much as the longest alone; like the bond
#' prices, the results are deterministic functions of the paths.
#'
#' @inheritParams bond_prices
#' @param tenors Lengths of the swaps, in the time unit of the paths:
#'   positive finite numbers, each a whole number of payment periods.
#' @param frequency Payments per time unit of the fixed leg: a positive
#'   finite number (1 annual, 2 semi-annual, 4 quarterly, 12 monthly for
#'   yearly time units).
#' @return A numeric array with dimensions `[time, scenario, tenor]` and
#'   dimnames the times, the scenarios and the tenors, as
#'   [bond_prices()] gives them, of class `"quorrin_swap_rates"` or
#'   `"quorrin_swap_annuities"` (and `"quorrin_term_array"`): it indexes as
#'   an array and prints and plots as described in [term-arrays].
#' @seealso [bond_prices()] for the zero-coupon prices,
#'   [coupon_bond_prices()] for bonds that pay a coupon.
#' @examples
#' set.seed(1)
#' rates <- sim_cir(1000, horizon = 10, delta = 1/12, x0 = 0.02,
#'                  theta = c(0.5 * 0.03, 0.5, 0.1))
#' swaps <- swap_rates(rates, tenors = c(2, 5, 10), frequency = 2)
#' swaps
#' annuities <- swap_annuities(rates, c(2, 5, 10), frequency = 2)
#' # A par swap: S A + P(t, t + T) = 1
#' range(swaps * annuities + bond_prices(rates, c(2, 5, 10)) - 1)
#' @export
swap_rates <- function(rates, tenors, frequency = 1) {
  leg_values(rates, tenors, frequency, "swap_rates", sys.call())
}

#' @rdname swap_rates
#' @export
swap_annuities <- function(rates, tenors, frequency = 1) {
  leg_values(rates, tenors, frequency, "swap_annuities", sys.call())
}

# The most payments of one swap or bond: 100 years paid daily.
max_periods <- 1e5

# The values of `kind` ("swap_rates", "swap_annuities" or
# "coupon_bond_prices", with one coupon per maturity) for the maturities
# `ends`, from one running sum of the bond prices over the payment times
# i / frequency: the annuity of n periods is the sum of the first n prices
# over the frequency.
leg_values <- function(rates, ends, frequency, kind, call, coupon = NULL) {
  legs <- leg_inputs(rates, ends, frequency, kind, call)
  if (kind == "coupon_bond_prices") coupon <- check_coupon(coupon, length(ends), call)
  result <- array(0, c(dim(legs$values), length(ends)), dimnames = legs$dimnames)
  exponents <- bond_exponents(legs$record, legs, call)
  total <- 0
  for (block in maturity_blocks(legs)) {
    terms <- exponents(block)
    for (j in seq_along(block)) {
      log_price <- terms$log_price(j)
      total <- total + exp(log_price)
      for (k in legs$ending[[block[j]]]) {
        annuity <- total / frequency
        result[, , k] <- switch(kind,
                                swap_annuities = annuity,
                                swap_rates = -expm1(log_price) / annuity,
                                coupon_bond_prices = coupon[k] * annuity + exp(log_price))
      }
    }
  }
  class(result) <- term_array_class(kind)
  result
}

# The checked inputs of leg_values(), in the form of bond_inputs() with the
# payment times as the maturities.
leg_inputs <- function(rates, ends, frequency, kind, call) {
  set <- rate_set(rates)
  if (!is.null(set)) rates <- set[[1]]
  record <- short_rate_record(rates, call)
  name <- if (kind == "coupon_bond_prices") "maturities" else "tenors"
  ends <- check_maturities(ends, call, name)
  check_number(frequency, "frequency", "a positive finite number of payments per time unit",
               function(v) is.finite(v) && v > 0, call)
  periods <- whole_periods(ends, frequency, name, call)
  times <- path_times(rates)
  dimnames <- bond_dimnames(rates, times, ends)
  if (name == "tenors") names(dimnames)[3] <- "tenor"
  count <- max(periods)
  # ending[[i]]: the ends whose last payment is the i-th
  list(record = record, maturities = seq_len(count) / frequency,
       ending = split(seq_along(periods), factor(periods, levels = seq_len(count))),
       times = times, values = rate_values(rates), dimnames = dimnames, set = set)
}

# The number of payment periods of each end, which must be whole: within a
# relative 1e-9, so that 0.3 years at 10 payments a year is 3 periods.
whole_periods <- function(ends, frequency, name, call) {
  periods <- ends * frequency
  whole <- round(periods)
  bad <- which(!(abs(periods - whole) <= 1e-9 * whole & whole >= 1 & whole <= max_periods))
  if (length(bad) > 0) {
    i <- bad[1]
    bad_argument(sprintf(paste("`%s` must be whole numbers of payment periods (of 1 /",
                               "`frequency` = %s) from 1 to %s; %s is %s periods. Give",
                               "tenors and maturities that are multiples of the period."),
                         name, format(1 / frequency, digits = 15), big_count(max_periods),
                         format(ends[i], digits = 15), format(periods[i], digits = 15)), call)
  }
  as.integer(whole)
}
