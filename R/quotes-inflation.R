# Quotes of inflation caplets and floorlets on the index ratio.

#' Quotes of inflation caplets and floorlets
#'
#' Caplets and floorlets on the ratio of an inflation index, quoted by a
#' volatility (or a price) on the forward ratio, as [cap_quotes()] quotes
#' caps on the forward rate. A quote of maturity `T` pays at `T`
#' `max(omega (I(T) / I(S) - (1 + K)^(T - S)), 0)` per unit of notional
#' (`omega` 1 for a cap, -1 for a floor): a zero-coupon one on the index
#' over today's (`S = 0`), a year-on-year one over the last `period`
#' (`S = T - period`). Its price is `P_n(0, T)` times the value of the
#' quoting law (Black, Bachelier or shifted Black, as [swaption_quotes()])
#' at the forward ratio `F = P_r(0, T) P_n(0, S) / (P_r(0, S) P_n(0, T))`
#' and the strike `(1 + K)^(T - S)` with the total volatility
#' `vol sqrt(T)`, `P_n` the nominal curve and `P_r` the real one. The
#' forward is the market's, without a model's convexity term; a model's
#' price ([model_price()] of an [inflation_model()]) adds its own.
#'
#' @param maturity Payment times `T`, positive; year-on-year ones at least
#'   `period`.
#' @param vol,price Exactly one: volatilities or prices, one per quote or
#'   one for all.
#' @param type The quoting law: `"normal"`, `"lognormal"` or
#'   `"shifted_lognormal"`.
#' @param curve The nominal zero curve.
#' @param real_curve The real zero curve.
#' @param kind `"zero_coupon"` or `"year_on_year"`.
#' @param period The year-on-year period (1 for annual ratios).
#' @param strike `NULL` (at the money, `K = F^(1 / (T - S)) - 1`) or the
#'   strike rates `K`, above -1.
#' @param right `"cap"` or `"floor"`, one or one per quote.
#' @param shift The shifts of shifted log-normal quotes, on the ratio.
#' @return A data frame of class `"quorrin_inflation_quotes"` (and
#'   `"quorrin_quotes"`), one row per quote: `maturity`, `start` (`S`),
#'   `strike`, `right`, `forward`, `discount` (`P_n(0, T)`), `vol`, `price`,
#'   `type` and `shift`; the curves, `kind` and `period` as attributes.
#' @seealso [inflation_model()], [inflation_swap_rates()], [calibrate()],
#'   [price_mc()].
#' @examples
#' nominal <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.027))
#' real_curve <- zero_curve(c(1, 5, 10), yields = c(0.005, 0.008, 0.01))
#' inflation_quotes(c(2, 5, 10), vol = 0.02, type = "lognormal", curve = nominal,
#'                  real_curve = real_curve, strike = 0.02)
#' @export
inflation_quotes <- function(maturity, vol = NULL,
                             type = c("normal", "lognormal", "shifted_lognormal"), curve,
                             real_curve, kind = c("zero_coupon", "year_on_year"), period = 1,
                             strike = NULL, price = NULL, right = c("cap", "floor"),
                             shift = NULL) {
  call <- sys.call()
  type <- check_choice(type, "type", quote_types, call)
  kind <- check_choice(kind, "kind", c("zero_coupon", "year_on_year"), call)
  check_quote_curve(curve, call)
  if (missing(real_curve) || !inherits(real_curve, "quorrin_curve")) {
    refuse("real_curve", "the real zero curve, made by zero_curve()",
           if (missing(real_curve)) NULL else real_curve, call)
  }
  check_curve_contents(real_curve, call)
  check_positive(period, "period", call)
  rows <- quote_rows(maturity, "maturity", NULL, NULL, vol, price, call)
  names(rows)[1] <- "maturity"
  check_times(rows$maturity, "maturity", call)
  start <- if (kind == "zero_coupon") rep(0, nrow(rows)) else rows$maturity - period
  if (any(start < 0)) {
    bad_argument(sprintf(paste("A year-on-year quote's maturity must be at least its `period`",
                               "(%s); quote %d matures at %s."), format(period),
                         which(start < 0)[1], format(rows$maturity[start < 0][1])), call)
  }
  check_within_curve(rows$maturity, curve, "maturity", call)
  check_within_curve(rows$maturity, real_curve, "maturity", call)
  right <- quote_right(right, c("cap", "floor"), nrow(rows), call)
  shift <- quote_shift(shift, type, nrow(rows), call)
  discount <- curve_discount(curve, rows$maturity)
  forward <- curve_discount(real_curve, rows$maturity) * curve_discount(curve, start) /
    (curve_discount(real_curve, start) * discount)
  span <- rows$maturity - start
  if (any(span <= 0)) {
    refuse("period", "a period that leaves each year-on-year ratio a positive span of time",
           period, call)
  }
  strike <- quote_strike(strike, forward^(1 / span) - 1, nrow(rows), call)
  ratio_strike <- (1 + strike)^span
  if (any(strike <= -1 | !is.finite(ratio_strike))) {
    refuse("strike", "strike rates above -1 whose ratio strike (1 + K)^(T - S) is finite",
           strike[strike <= -1 | !is.finite(ratio_strike)][1], call)
  }
  check_law_domain(type, forward, ratio_strike, shift, "forward ratio", call)
  priced <- convert_quotes(quote_law(type), forward + shift, ratio_strike + shift, rows$maturity,
                           discount, rows$vol, rows$price, ifelse(right == "cap", 1, -1), call)
  new_quotes(data.frame(maturity = rows$maturity, start = start, strike = strike, right = right,
                        forward = forward, discount = discount, vol = priced$vol,
                        price = priced$price, type = type, shift = shift),
             "inflation", list(curve = curve, real_curve = real_curve, kind = kind,
                               period = as.double(period)))
}

#' @export
print.quorrin_inflation_quotes <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  frame <- unclass_quotes(x)
  cat(sprintf("%s inflation %s quotes: %s, %s\n",
              if (attr(x, "kind") == "zero_coupon") "Zero-coupon" else "Year-on-year",
              tolower(rights_label(frame$right)), count_of(nrow(frame), "quote"),
              quote_law_label(frame)))
  print(frame[c("maturity", "start", "strike", "right", "forward", "vol", "price")],
        digits = digits, row.names = FALSE)
  invisible(x)
}
