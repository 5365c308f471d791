#' Coupon bond prices along short-rate paths
#'
#' For paths of a short rate simulated by [sim_ou()] or [sim_cir()], the
#' price at each time point `t` and in every scenario of a bullet bond with
#' face 1 that matures at `t + maturity` and pays the annual `coupon` in
#' `frequency` instalments, from the model's closed-form zero-coupon bond
#' prices (those of [bond_prices()]):
#' \deqn{B(t, T) = \frac{c}{f} \sum_{i = 1}^{n} P(t, t + i / f) + P(t, t + T) = c A(t, T) + P(t, t + T)}{B(t, T) = (c / f) sum_i P(t, t + i / f) + P(t, t + T) = c A(t, T) + P(t, t + T)}
#' with `n = maturity * frequency` coupons and `A` the annuity of
#' [swap_annuities()]. Each bond is newly issued at every time point (its
#' first coupon a full period later), so a bond that pays the par swap rate
#' of [swap_rates()] is priced at 1. A maturity must be a whole number of
#' coupon periods, under the rule of [swap_rates()].
#'
#' @inheritParams bond_prices
#' @param maturities Times to maturity: positive finite numbers, each a
#'   whole number of coupon periods.
#' @param coupon The coupon as an annual rate (0.03 for 3% a year): a
#'   finite number, or one per maturity.
#' @param frequency Coupons per time unit: a positive finite number.
#' @return A numeric array `[time, scenario, maturity]` of prices per 1 of
#'   face, with the dimnames of [bond_prices()] and the class
#'   `"quorrin_coupon_bond_prices"` (and `"quorrin_term_array"`; see
#'   [term-arrays]).
#' @examples
#' set.seed(1)
#' rates <- sim_ou(1000, horizon = 10, delta = 1/12, x0 = 0.03,
#'                 theta = c(0.5 * 0.04, 0.5, 0.01))
#' bonds <- coupon_bond_prices(rates, c(5, 10), coupon = 0.04, frequency = 2)
#' bonds["5", 1:3, ]
#' # At the par swap rate a bond is priced at par
#' par <- swap_rates(rates, 10, frequency = 2)["1", 1, ]
#' coupon_bond_prices(rates, 10, coupon = par, frequency = 2)["1", 1, ]
#' @export
coupon_bond_prices <- function(rates, maturities, coupon, frequency = 1) {
  if (missing(coupon)) {
    bad_argument("`coupon` is needed: the annual coupon rate, such as 0.03 for 3% a year.",
                 sys.call())
  }
  leg_values(rates, maturities, frequency, "coupon_bond_prices", sys.call(), coupon = coupon)
}

check_coupon <- function(coupon, count, call) {
  if (!(is.numeric(coupon) && is.null(dim(coupon)) && length(coupon) %in% c(1, count) &&
        all(is.finite(coupon)))) {
    refuse("coupon", sprintf("a finite annual coupon rate, or %s (one per maturity)",
                             count_of(count, "finite rate")), coupon, call)
  }
  rep_len(as.double(coupon), count)
}
