#' Market quotes of swaptions, caps and options
#'
#' Quotes as data: each constructor checks the quotes against today's curve,
#' converts each between its price and its volatility, and returns a data
#' frame with a row per quote, for [model_price()] and [calibrate()].
#'
#' \describe{
#'   \item{`swaption_quotes()`}{European swaptions: the right at `expiry`
#'     to enter a swap of length `tenor` paying (`right = "payer"`) or
#'     receiving (`"receiver"`) the fixed rate `strike` (by default the
#'     forward swap rate, at the money) `frequency` times a time unit against
#'     the floating rate. With the annuity `A = sum of P(0, t_j) / frequency`
#'     over the payment dates `t_j` and the forward swap rate
#'     `S = (P(0, expiry) - P(0, expiry + tenor)) / A`, the price is `A` times
#'     Bachelier's value of a call (payer) or put (receiver) on `S` (`type =
#'     "normal"`, volatility in rate units), Black's (`"lognormal"`) or
#'     Black's on `S + shift` at the strike `strike + shift`
#'     (`"shifted_lognormal"`). Payer less receiver is `A (S - strike)`.}
#'   \item{`cap_quotes()`}{Caps (`right = "cap"`) or floors (`"floor"`) of
#'     length `maturity` on the simple rate of period `1 / frequency`, whose
#'     first caplet resets at `1 / frequency` (the rate of the first period
#'     is known today and is left out), at `strike` (by default the forward
#'     swap rate of the same dates, at the money), quoted by one flat
#'     volatility for all caplets: the caplet (floorlet) on `(t_{i-1}, t_i]`
#'     is worth `P(0, t_i) / frequency` times the Bachelier, Black or
#'     shifted Black call (put) on its forward rate with total volatility
#'     `vol sqrt(t_{i-1})`. Cap less floor is the sum over the caplets of
#'     `P(0, t_i) (F_i - strike) / frequency`.}
#'   \item{`option_quotes()`}{European calls and puts on an asset of price
#'     `spot` with continuous dividend yield `dividend`, discounted on the
#'     curve: with `P = P(0, expiry)` and the forward
#'     `F = spot exp(-dividend expiry) / P`, the Black-Scholes price is `P`
#'     times Black's value on `F` with total volatility `vol sqrt(expiry)`.}
#' }
#' A quote is given by its volatility or by its price (exactly one of `vol`
#' and `price`); the other is computed, the implied volatility by a
#' root-finder (the Illinois method, all quotes at once, to 4 units of the last
#' place) on the logarithm of the out-of-the-money value (by put-call parity),
#' which keeps its relative accuracy deep in and out of the money.
#'
#' Given as vectors, the arguments are recycled to one length, a quote per
#' element; given as a matrix of `length(expiry)` rows and
#' `length(tenor)` (or `length(strike)`) columns, `vol` or `price` is a
#' surface with a quote per cell.
#'
#' Quotes that no model can fit are refused before any is converted, with an
#' error of class `"quorrin_bad_quote"` (and `"quorrin_bad_argument"`): a
#' volatility that is not positive, an instrument that ends beyond the
#' curve's last maturity (`"quorrin_quote_beyond_curve"`), a forward (for
#' caps, any caplet's forward) or strike of 0 or below under Black's law, or
#' at or below `-shift` under the shifted one (`"quorrin_negative_rate_quote"`:
#' rates at or below 0 are quoted `"normal"`, whose law takes any sign, or
#' `"shifted_lognormal"`), a tenor or maturity that is not a whole
#' number of periods, a price at the intrinsic value (0 for an instrument
#' out of the money), which only a volatility of 0 gives, and a price outside
#' the no-arbitrage bounds (below the intrinsic value, or at or above the
#' price of an infinite volatility: `"quorrin_arbitrage"`).
#'
#' @param expiry Expiries, in time units: positive finite numbers.
#' @param tenor Lengths of the underlying swaps: positive whole numbers of
#'   periods `1 / frequency`.
#' @param maturity Lengths of the caps: whole numbers of periods, at least 2.
#' @param vol Volatilities: positive finite numbers, in rate units a square
#'   root of time unit for `"normal"` (0.01 for 100 basis points), relative
#'   for `"lognormal"` and options (0.2 for 20%). `NULL` when `price` is given.
#' @param price Prices, per unit of notional (per unit of the asset for
#'   options), in place of `vol`.
#' @param type The quoting law: `"normal"` (Bachelier), `"lognormal"`
#'   (Black) or `"shifted_lognormal"` (Black on the forward and strike
#'   plus `shift`).
#' @param curve Today's zero curve, made by [zero_curve()].
#' @param frequency Payments a time unit: a whole number from 1 to 365.
#' @param strike Strikes: `NULL` for the money (the forward swap rate), or
#'   finite numbers of any sign (positive under `"lognormal"`, above
#'   `-shift` under `"shifted_lognormal"`). For options, positive finite
#'   strikes (required).
#' @param spot The asset's price today: a positive finite number.
#' @param dividend Its continuous dividend yield: a finite number.
#' @param right The right of each quote, one or one per quote: `"payer"`
#'   (the default) or `"receiver"` for swaptions, `"cap"` (the default) or
#'   `"floor"` for caps, `"call"` or `"put"` for options (recycled).
#' @param shift For `type = "shifted_lognormal"` only: the shift, one or one
#'   per quote, a finite number (0.01 for 1%) such that every forward and
#'   strike plus the shift is positive.
#' @return A data frame of class `"quorrin_swaption_quotes"`,
#'   `"quorrin_cap_quotes"` or `"quorrin_option_quotes"` (and
#'   `"quorrin_quotes"`), one row per quote with the instrument, its strike,
#'   right, forward, volatility and price (for swaptions and caps also the
#'   `type` and the `shift`, 0 unless shifted); the curve (and for options the spot and
#'   dividend) in its attributes. It prints as a surface.
#' @seealso [model_price()] for model prices of the quotes, [calibrate()].
#' @examples
#' today <- zero_curve(c(1, 2, 5, 10, 20), yields = c(0.02, 0.022, 0.025, 0.027, 0.028))
#' swaptions <- swaption_quotes(c(1, 2, 5), c(1, 5), vol = matrix(0.008, 3, 2),
#'                              curve = today)
#' swaptions
#' swaptions$price
#' cap_quotes(c(2, 5, 10), vol = c(0.3, 0.28, 0.25), type = "lognormal", curve = today)
#' # a curve below 0: receivers and floors, normal or shifted log-normal
#' eur <- zero_curve(c(1, 2, 5, 10, 20), yields = c(-0.005, -0.004, -0.002, 0.001, 0.004))
#' swaption_quotes(c(1, 5), c(2, 10), vol = matrix(0.005, 2, 2), curve = eur,
#'                 strike = -0.002, right = "receiver")
#' cap_quotes(c(2, 5), vol = 0.2, type = "shifted_lognormal", shift = 0.02, curve = eur,
#'            right = "floor", strike = 0)
#' calls <- option_quotes(1, c(80, 100, 120), vol = 0.2, spot = 100, curve = today)
#' # back from the prices to the volatilities
#' option_quotes(1, c(80, 100, 120), price = calls$price, spot = 100, curve = today)$vol
#' @name quotes
NULL

#' @rdname quotes
#' @export
swaption_quotes <- function(expiry, tenor, vol = NULL,
                            type = c("normal", "lognormal", "shifted_lognormal"), curve,
                            frequency = 1, strike = NULL, price = NULL,
                            right = c("payer", "receiver"), shift = NULL) {
  call <- sys.call()
  type <- check_choice(type, "type", quote_types, call)
  frequency <- check_frequency(frequency, call)
  check_quote_curve(curve, call)
  rows <- quote_rows(expiry, "expiry", tenor, "tenor", vol, price, call)
  check_times(rows$expiry, "expiry", call)
  check_periods(rows$tenor, "tenor", frequency, 1, call)
  check_within_curve(rows$expiry + rows$tenor, curve, "expiry + tenor", call)
  right <- quote_right(right, c("payer", "receiver"), nrow(rows), call)
  shift <- quote_shift(shift, type, nrow(rows), call)
  legs <- swap_legs(curve, rows$expiry, rows$tenor, frequency)
  annuity <- legs$annuity
  forward <- legs$rate
  strike <- quote_strike(strike, forward, nrow(rows), call)
  check_law_domain(type, forward, strike, shift, "forward", call)
  omega <- ifelse(right == "payer", 1, -1)
  priced <- convert_quotes(quote_law(type), forward + shift, strike + shift, rows$expiry,
                           annuity, rows$vol, rows$price, omega, call)
  new_quotes(data.frame(expiry = rows$expiry, tenor = rows$tenor, strike = strike,
                        right = right, forward = forward, annuity = annuity, vol = priced$vol,
                        price = priced$price, type = type, shift = shift),
             "swaption", list(curve = curve, frequency = frequency))
}

#' @rdname quotes
#' @export
cap_quotes <- function(maturity, vol = NULL, type = c("normal", "lognormal", "shifted_lognormal"),
                       curve, frequency = 4, strike = NULL, price = NULL,
                       right = c("cap", "floor"), shift = NULL) {
  call <- sys.call()
  type <- check_choice(type, "type", quote_types, call)
  frequency <- check_frequency(frequency, call)
  check_quote_curve(curve, call)
  rows <- quote_rows(maturity, "maturity", NULL, NULL, vol, price, call)
  names(rows)[1] <- "maturity"
  check_periods(rows$maturity, "maturity", frequency, 2, call)
  check_within_curve(rows$maturity, curve, "maturity", call)
  right <- quote_right(right, c("cap", "floor"), nrow(rows), call)
  shift <- quote_shift(shift, type, nrow(rows), call)
  forward <- swap_legs(curve, rep(1 / frequency, nrow(rows)), rows$maturity - 1 / frequency,
                       frequency)$rate
  strike <- quote_strike(strike, forward, nrow(rows), call)
  # The caplets of each maturity once, the quotes' strikes beside them.
  maturities <- unique(rows$maturity)
  schedules <- lapply(maturities, function(m) cap_caplets(curve, m, NA_real_, frequency))
  at <- match(rows$maturity, maturities)
  # under a log-normal law every caplet's forward must be in its domain
  lowest <- vapply(schedules, function(s) min(s$forward), 0)[at]
  check_law_domain(type, lowest, strike, shift, "lowest caplet forward", call)
  priced <- convert_caps(quote_law(type), schedules, at, strike, rows$vol, rows$price,
                         ifelse(right == "cap", 1, -1), shift, call)
  new_quotes(data.frame(maturity = rows$maturity, strike = strike, right = right,
                        forward = forward, vol = priced$vol, price = priced$price, type = type,
                        shift = shift),
             "cap", list(curve = curve, frequency = frequency))
}

#' @rdname quotes
#' @export
option_quotes <- function(expiry, strike, price = NULL, vol = NULL, spot, curve, dividend = 0,
                          right = "call") {
  call <- sys.call()
  check_positive(spot, "spot", call)
  check_finite(dividend, "dividend", call)
  # Plain numbers: a class of the caller's would ride into the quotes' columns.
  spot <- as.double(spot)
  dividend <- as.double(dividend)
  check_quote_curve(curve, call)
  rows <- quote_rows(expiry, "expiry", strike, "strike", vol, price, call)
  check_times(rows$expiry, "expiry", call)
  if (!all(is.finite(rows$strike) & rows$strike > 0)) {
    bad_quote(sprintf("`strike` must hold positive finite strikes; quote %d has %s.",
                      which(!(is.finite(rows$strike) & rows$strike > 0))[1],
                      format(rows$strike[!(is.finite(rows$strike) & rows$strike > 0)][1])),
              call)
  }
  check_within_curve(rows$expiry, curve, "expiry", call)
  if (!is.character(right) || length(right) == 0 || !all(right %in% c("call", "put"))) {
    refuse("right", "\"call\" or \"put\" (one, or one per quote)", right, call)
  }
  right <- rep_len(right, nrow(rows))
  p <- discount(curve, rows$expiry)
  forward <- spot * exp(-dividend * rows$expiry) / p
  omega <- ifelse(right == "call", 1, -1)
  priced <- convert_quotes("lognormal", forward, rows$strike, rows$expiry, p, rows$vol,
                           rows$price, omega, call)
  new_quotes(data.frame(expiry = rows$expiry, strike = rows$strike, right = right,
                        forward = forward, discount = p, vol = priced$vol,
                        price = priced$price),
             "option", list(curve = curve, spot = as.double(spot),
                            dividend = as.double(dividend)))
}

new_quotes <- function(frame, kind, extra) {
  for (name in names(extra)) attr(frame, name) <- extra[[name]]
  class(frame) <- c(paste0("quorrin_", kind, "_quotes"), "quorrin_quotes", "data.frame")
  frame
}

bad_quote <- function(message, call, class = NULL) {
  stop(errorCondition(message, class = c(class, "quorrin_bad_quote", "quorrin_bad_argument"),
                      call = call))
}

# The quotes as rows: the first axis, the second (NULL for caps), and
# exactly one of vol and price, a vector recycled with the axes or a matrix
# of one cell per pair of axis values.
quote_rows <- function(first, first_name, second, second_name, vol, price, call) {
  if (is.null(vol) == is.null(price)) {
    bad_argument("Give exactly one of `vol` and `price`.", call)
  }
  values <- if (is.null(vol)) price else vol
  name <- if (is.null(vol)) "price" else "vol"
  if (!is.numeric(values) || length(values) == 0 || anyNA(values)) {
    refuse(name, "a numeric vector or matrix of quotes without NA", values, call)
  }
  if (!is.numeric(first) || length(first) == 0) refuse(first_name, "a numeric vector", first, call)
  if (!is.null(second_name) && (!is.numeric(second) || length(second) == 0)) {
    refuse(second_name, "a numeric vector", second, call)
  }
  if (is.matrix(values)) {
    if (is.null(second) || nrow(values) != length(first) || ncol(values) != length(second)) {
      refuse(name, sprintf("a matrix of %s (one per %s) and %s (one per %s)",
                           count_of(length(first), "row"), first_name,
                           count_of(length(second), "column"),
                           second_name), values, call)
    }
    a <- rep(as.double(first), times = length(second))
    b <- rep(as.double(second), each = length(first))
  } else {
    size <- max(length(first), length(second), length(values))
    lengths <- c(length(first), if (!is.null(second)) length(second), length(values))
    if (!all(lengths %in% c(1, size))) {
      bad_argument(sprintf(paste("The quotes' arguments must have one length (or length 1)",
                                 "to be recycled; they have lengths %s."),
                           paste(lengths, collapse = ", ")), call)
    }
    a <- rep_len(as.double(first), size)
    b <- if (!is.null(second)) rep_len(as.double(second), size)
  }
  values <- as.double(values)
  if (name == "vol" && !all(is.finite(values) & values > 0)) {
    bad <- which(!(is.finite(values) & values > 0))[1]
    bad_quote(sprintf(paste("`vol` must hold positive finite volatilities; quote %d has %s.",
                            "A volatility cannot be negative or 0."), bad,
                      format(values[bad])), call)
  }
  if (name == "price" && !all(is.finite(values))) {
    bad_quote("`price` must hold finite prices.", call)
  }
  rows <- data.frame(expiry = a)
  if (!is.null(second_name)) rows[[second_name]] <- b
  rows$vol <- if (name == "vol") values else NA_real_
  rows$price <- if (name == "price") values else NA_real_
  rows
}

check_frequency <- function(frequency, call) {
  if (!is_whole(frequency, 1, 365)) {
    refuse("frequency", "a whole number of payments a time unit from 1 to 365", frequency, call)
  }
  as.double(frequency)
}

check_quote_curve <- function(curve, call) {
  if (!inherits(curve, "quorrin_curve")) {
    refuse("curve", "a curve made by zero_curve()", curve, call)
  }
  check_curve_contents(curve, call)
}

check_times <- function(t, name, call) {
  if (!all(is.finite(t) & t > 0)) {
    refuse(name, "a vector of positive finite times", t[!(is.finite(t) & t > 0)][1], call)
  }
}

# Whole numbers of periods 1 / frequency, at least `least`.
check_periods <- function(t, name, frequency, least, call) {
  periods <- t * frequency
  ok <- is.finite(periods) & abs(periods - round(periods)) <= 1e-9 * pmax(1, periods) &
    round(periods) >= least
  if (!all(ok)) {
    bad <- which(!ok)[1]
    bad_quote(sprintf(paste("`%s` must be a whole number of at least %d periods of 1 / %s;",
                            "quote %d has %s."), name, least, format(frequency), bad,
                      format(t[bad], digits = 15)), call)
  }
}

check_within_curve <- function(ends, curve, what, call) {
  last <- curve_end(curve)
  beyond <- ends > last * (1 + 1e-12)
  if (any(beyond)) {
    bad <- which(beyond)[1]
    bad_quote(sprintf(paste("Quote %d ends at %s = %s, beyond the curve's last maturity %s:",
                            "extend the curve or drop the quote."), bad, what,
                      format(ends[bad], digits = 15), format(last)), call,
              class = "quorrin_quote_beyond_curve")
  }
}

quote_strike <- function(strike, forward, n, call) {
  if (is.null(strike)) return(forward)
  if (!is.numeric(strike) || !(length(strike) %in% c(1, n)) || !all(is.finite(strike))) {
    refuse("strike", sprintf("NULL or finite strikes (one, or one per quote: %d)", n),
           strike, call)
  }
  rep_len(as.double(strike), n)
}

quote_types <- c("normal", "lognormal", "shifted_lognormal")

# The law a quoting type prices with: Bachelier's, or Black's (on the
# forward and strike moved by the shift, 0 for "lognormal").
quote_law <- function(type) if (type == "normal") "normal" else "lognormal"

# The quotes' rights: the first of `choices` by default, else one or one per quote.
quote_right <- function(right, choices, n, call) {
  if (identical(right, choices)) return(rep(choices[1], n))
  if (!is.character(right) || !(length(right) %in% c(1, n)) || !all(right %in% choices)) {
    refuse("right", sprintf("\"%s\" or \"%s\" (one, or one per quote: %d)", choices[1],
                            choices[2], n), right, call)
  }
  rep_len(right, n)
}

# The shifts of shifted log-normal quotes (one, or one per quote); 0 for
# the other types, which take none.
quote_shift <- function(shift, type, n, call) {
  if (type != "shifted_lognormal") {
    if (!is.null(shift)) {
      bad_argument(sprintf(paste("`shift` is for `type = \"shifted_lognormal\"` quotes;",
                                 "these are \"%s\". Drop `shift`, or quote them as shifted",
                                 "log-normal."), type), call)
    }
    return(rep(0, n))
  }
  if (!is.numeric(shift) || !(length(shift) %in% c(1, n)) || !all(is.finite(shift))) {
    refuse("shift", sprintf(paste("the shifts of shifted log-normal quotes: finite numbers (one,",
                                  "or one per quote: %d), 0.01 for a shift of 1%%"), n),
           shift, call)
  }
  rep_len(as.double(shift), n)
}

# The `shift` argument that made a quote's row: its shift if shifted, else NULL.
quote_shift_of <- function(row) if (row$type == "shifted_lognormal") row$shift

# Black's law needs a positive forward and strike, after the shift of a
# shifted log-normal quote; rates below 0 are quoted normal or shifted.
check_law_domain <- function(type, forward, strike, shift, what, call) {
  if (type == "normal") return(invisible())
  ok <- forward + shift > 0 & strike + shift > 0
  if (all(ok)) return(invisible())
  bad <- which(!ok)[1]
  lowest <- min(forward[bad], strike[bad])
  message <- if (type == "lognormal") {
    sprintf(paste("A log-normal (Black) quote needs a positive %s and strike; quote %d has %s",
                  "%s and strike %s. Quote rates at or below 0 with `type = \"normal\"`",
                  "(Bachelier, any sign) or `type = \"shifted_lognormal\"` with a `shift`",
                  "above %s."), what, bad, what, format(forward[bad]), format(strike[bad]),
            format(-lowest))
  } else {
    sprintf(paste("A shifted log-normal quote needs %s + shift and strike + shift above 0;",
                  "quote %d has %s %s, strike %s and shift %s. Raise `shift` above %s, or",
                  "quote it with `type = \"normal\"` (Bachelier, any sign)."), what, bad, what,
            format(forward[bad]), format(strike[bad]), format(shift[bad]), format(-lowest))
  }
  bad_quote(message, call, class = "quorrin_negative_rate_quote")
}

# The payment dates, accruals, annuity and par rate of a swap starting at
# `start` of length `tenor` with `frequency` payments a time unit.
swap_leg <- function(curve, start, tenor, frequency) {
  periods <- round(tenor * frequency)
  leg <- swap_legs(curve, start, tenor, frequency)
  list(dates = start + seq_len(periods) / frequency, accrual = rep(1 / frequency, periods),
       annuity = leg$annuity, rate = leg$rate)
}

# The annuities and par rates of swaps starting at the times `start` of
# lengths `tenor` (vectors): the swaps of one length at once, a date by
# swap matrix of at most about a million dates at a time.
swap_legs <- function(curve, start, tenor, frequency) {
  periods <- round(tenor * frequency)
  annuity <- rate <- numeric(length(start))
  for (p in unique(periods)) {
    same <- which(periods == p)
    for (k in split(same, (seq_along(same) - 1L) %/% max(1L, 1e6 %/% p))) {
      dates <- outer(seq_len(p) / frequency, start[k], "+")
      d <- matrix(curve_discount(curve, dates), p)
      annuity[k] <- colSums((1 / frequency) * d)
      rate[k] <- (curve_discount(curve, start[k]) - d[p, ]) / annuity[k]
    }
  }
  list(annuity = annuity, rate = rate)
}

# The caplets of a cap: reset and payment dates, accruals, forward rates
# and discount factors to the payment dates.
cap_caplets <- function(curve, maturity, strike, frequency) {
  periods <- round(maturity * frequency)
  ends <- seq(2, periods) / frequency
  resets <- ends - 1 / frequency
  p_start <- curve_discount(curve, resets)
  p_end <- curve_discount(curve, ends)
  accrual <- rep(1 / frequency, length(ends))
  list(resets = resets, ends = ends, accrual = accrual, strike = strike,
       forward = (p_start / p_end - 1) / accrual, weight = accrual * p_end)
}

# Prices from volatilities, or volatilities from prices, of quotes worth
# `weight` times law_value(type, forward, strike, vol sqrt(expiry), omega).
convert_quotes <- function(type, forward, strike, expiry, weight, vol, price, omega, call) {
  omega <- rep_len(omega, length(forward))
  if (anyNA(price)) {
    return(list(vol = vol, price = weight * law_value(type, forward, strike, vol * sqrt(expiry),
                                                      omega)))
  }
  value <- price / weight
  check_bounds(value, law_bounds(type, forward, strike, omega), weight, call)
  list(vol = implied_total_vol(type, forward, strike, value, omega) / sqrt(expiry),
       price = price)
}

# A value at its intrinsic (within rounding; 0 for an instrument out of the
# money) is refused as a volatility of 0 is: only that volatility gives it.
check_bounds <- function(value, bounds, weight, call) {
  below <- value < bounds$lower * (1 - 1e-14)
  at <- !below & value <= bounds$lower * (1 + 1e-14)
  above <- value >= bounds$upper
  if (!any(below | at | above)) return(invisible())
  bad <- which(below | at | above)[1]
  price <- format(value[bad] * weight[bad])
  intrinsic <- format(bounds$lower[bad] * weight[bad])
  if (at[bad]) {
    bad_quote(sprintf(paste("The price %s of quote %d is at its intrinsic value %s: only a",
                            "volatility of 0 gives it, and a volatility cannot be 0. Check the",
                            "price, its units and the curve."), price, bad, intrinsic), call)
  }
  what <- if (below[bad]) {
    sprintf("below its intrinsic value %s", intrinsic)
  } else {
    sprintf("at or above %s, the price of an infinite volatility",
            format(bounds$upper[bad] * weight[bad]))
  }
  bad_quote(sprintf(paste("The price %s of quote %d is %s: no volatility gives it",
                          "(an arbitrage). Check the price, its units and the curve."),
                    price, bad, what), call, class = "quorrin_arbitrage")
}

# The caps i whose caplets are schedules[[at[i]]] with strike[i]: sums
# over each cap's caplets of weight * term(forward + shift[i], strike[i] +
# shift[i], the vol[i] times the square root of the reset, omega[i]), the
# caps of one schedule at once in a caplet by cap matrix of at most about a
# million caplets at a time.
cap_sums <- function(schedules, at, strike, vol, omega, term, shift = 0) {
  shift <- rep_len(shift, length(at))
  total <- numeric(length(at))
  for (g in unique(at)) {
    c <- schedules[[g]]
    n <- length(c$forward)
    same <- which(at == g)
    for (k in split(same, (seq_along(same) - 1L) %/% max(1L, 1e6 %/% n))) {
      m <- length(k)
      values <- term(rep(c$forward, m) + rep(shift[k], each = n),
                     rep(strike[k] + shift[k], each = n),
                     rep(vol[k], each = n) * rep(sqrt(c$resets), m), rep(omega[k], each = n))
      total[k] <- colSums(matrix(rep(c$weight, m) * values, n))
    }
  }
  total
}

# Prices of caps (omega 1) and floors (-1) from flat volatilities, or flat
# volatilities from prices: the out-of-the-money side by parity (a floor
# where the cap is worth more than its swap, and the other way round),
# solved for the vol.
convert_caps <- function(type, schedules, at, strike, vol, price, omega, shift, call) {
  ones <- rep(1, length(at))
  sums <- function(v, w, term) cap_sums(schedules, at, strike, v, w, term, shift)
  value <- function(f, k, s, w) law_value(type, f, k, s, w)
  if (anyNA(price)) return(list(vol = vol, price = sums(vol, omega, value)))
  zero <- numeric(length(at))
  intrinsic <- sums(zero, omega, value)
  upper <- if (type == "normal") rep(Inf, length(at)) else {
    sums(zero, omega, function(f, k, s, w) ifelse(w > 0, f, k))
  }
  check_bounds(price, list(lower = intrinsic, upper = upper), ones, call)
  swap <- omega * sums(zero, ones, function(f, k, s, w) f - k)
  target <- ifelse(swap > 0, price - swap, price)
  side <- ifelse(swap > 0, -omega, omega)
  scale <- if (type == "normal") {
    pmax(cap_spans(schedules, at, strike), 1e-4)
  } else {
    rep(0.1, length(at))
  }
  vol <- solve_increasing(function(s, i) {
    log(cap_sums(schedules, at[i], strike[i], s, side[i], value, shift[i])) - log(target[i])
  }, scale, target > 0)
  list(vol = vol, price = price)
}

# The largest |forward - strike| over each cap's caplets.
cap_spans <- function(schedules, at, strike) {
  span <- numeric(length(at))
  for (g in unique(at)) {
    same <- which(at == g)
    for (f in schedules[[g]]$forward) span[same] <- pmax(span[same], abs(f - strike[same]))
  }
  span
}
