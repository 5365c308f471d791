#' Market quotes of swaptions, caps and options
#'
#' Quotes as data: each constructor checks the quotes against today's curve,
#' converts each between its price and its volatility, and returns a data
#' frame with a row per quote, for [model_price()] and [calibrate()].
#'
#' \describe{
#'   \item{`swaption_quotes()`}{European payer swaptions: the right at
#'     `expiry` to enter a swap of length `tenor` paying the fixed rate
#'     `strike` (by default the forward swap rate, at the money) `frequency`
#'     times a time unit against the floating rate. With the annuity
#'     `A = sum of P(0, t_j) / frequency` over the payment dates `t_j` and the
#'     forward swap rate `S = (P(0, expiry) - P(0, expiry + tenor)) / A`, the
#'     price is `A` times Bachelier's value of a call on `S` (`type =
#'     "normal"`, volatility in rate units) or Black's (`"lognormal"`).}
#'   \item{`cap_quotes()`}{Caps of length `maturity` on the simple rate of
#'     period `1 / frequency`, whose first caplet resets at `1 / frequency`
#'     (the rate of the first period is known today and is left out), at
#'     `strike` (by default the forward swap rate of the same dates, at the
#'     money), quoted by one flat volatility for all caplets: the caplet on
#'     `(t_{i-1}, t_i]` is worth `P(0, t_i) / frequency` times the Bachelier or
#'     Black call on its forward rate with total volatility
#'     `vol sqrt(t_{i-1})`.}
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
#' curve's last maturity (`"quorrin_quote_beyond_curve"`), a strike of 0 or
#' below under a log-normal law, a tenor or maturity that is not a whole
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
#' @param type The quoting law: `"normal"` (Bachelier) or `"lognormal"` (Black).
#' @param curve Today's zero curve, made by [zero_curve()].
#' @param frequency Payments a time unit: a whole number from 1 to 365.
#' @param strike Strikes: `NULL` for the money (the forward swap rate), or
#'   finite numbers (positive under a log-normal law). For options, positive
#'   finite strikes (required).
#' @param spot The asset's price today: a positive finite number.
#' @param dividend Its continuous dividend yield: a finite number.
#' @param right `"call"` or `"put"`, recycled over the quotes.
#' @return A data frame of class `"quorrin_swaption_quotes"`,
#'   `"quorrin_cap_quotes"` or `"quorrin_option_quotes"` (and
#'   `"quorrin_quotes"`), one row per quote with the instrument, its strike,
#'   forward, volatility and price; the curve (and for options the spot and
#'   dividend) in its attributes. It prints as a surface.
#' @seealso [model_price()] for model prices of the quotes, [calibrate()].
#' @examples
#' today <- zero_curve(c(1, 2, 5, 10, 20), yields = c(0.02, 0.022, 0.025, 0.027, 0.028))
#' swaptions <- swaption_quotes(c(1, 2, 5), c(1, 5), vol = matrix(0.008, 3, 2),
#'                              curve = today)
#' swaptions
#' swaptions$price
#' cap_quotes(c(2, 5, 10), vol = c(0.3, 0.28, 0.25), type = "lognormal", curve = today)
#' calls <- option_quotes(1, c(80, 100, 120), vol = 0.2, spot = 100, curve = today)
#' # back from the prices to the volatilities
#' option_quotes(1, c(80, 100, 120), price = calls$price, spot = 100, curve = today)$vol
#' @name quotes
NULL

#' @rdname quotes
#' @export
swaption_quotes <- function(expiry, tenor, vol = NULL, type = c("normal", "lognormal"), curve,
                            frequency = 1, strike = NULL, price = NULL) {
  call <- sys.call()
  type <- check_choice(type, "type", c("normal", "lognormal"), call)
  frequency <- check_frequency(frequency, call)
  check_quote_curve(curve, call)
  rows <- quote_rows(expiry, "expiry", tenor, "tenor", vol, price, call)
  check_times(rows$expiry, "expiry", call)
  check_periods(rows$tenor, "tenor", frequency, 1, call)
  check_within_curve(rows$expiry + rows$tenor, curve, "expiry + tenor", call)
  legs <- swap_legs(curve, rows$expiry, rows$tenor, frequency)
  annuity <- legs$annuity
  forward <- legs$rate
  strike <- quote_strike(strike, forward, nrow(rows), type, call)
  priced <- convert_quotes(type, forward, strike, rows$expiry, annuity, rows$vol, rows$price,
                           1, call)
  new_quotes(data.frame(expiry = rows$expiry, tenor = rows$tenor, strike = strike,
                        forward = forward, annuity = annuity, vol = priced$vol,
                        price = priced$price, type = type),
             "swaption", list(curve = curve, frequency = frequency))
}

#' @rdname quotes
#' @export
cap_quotes <- function(maturity, vol = NULL, type = c("normal", "lognormal"), curve,
                       frequency = 4, strike = NULL, price = NULL) {
  call <- sys.call()
  type <- check_choice(type, "type", c("normal", "lognormal"), call)
  frequency <- check_frequency(frequency, call)
  check_quote_curve(curve, call)
  rows <- quote_rows(maturity, "maturity", NULL, NULL, vol, price, call)
  names(rows)[1] <- "maturity"
  check_periods(rows$maturity, "maturity", frequency, 2, call)
  check_within_curve(rows$maturity, curve, "maturity", call)
  forward <- swap_legs(curve, rep(1 / frequency, nrow(rows)), rows$maturity - 1 / frequency,
                       frequency)$rate
  strike <- quote_strike(strike, forward, nrow(rows), type, call)
  # The caplets of each maturity once, the quotes' strikes beside them.
  maturities <- unique(rows$maturity)
  schedules <- lapply(maturities, function(m) cap_caplets(curve, m, NA_real_, frequency))
  priced <- convert_caps(type, schedules, match(rows$maturity, maturities), strike, rows$vol,
                         rows$price, call)
  new_quotes(data.frame(maturity = rows$maturity, strike = strike, forward = forward,
                        vol = priced$vol, price = priced$price, type = type),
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

quote_strike <- function(strike, forward, n, type, call) {
  if (is.null(strike)) {
    strike <- forward
  } else {
    if (!is.numeric(strike) || !(length(strike) %in% c(1, n)) || !all(is.finite(strike))) {
      refuse("strike", sprintf("NULL or finite strikes (one, or one per quote: %d)", n),
             strike, call)
    }
    strike <- rep_len(as.double(strike), n)
  }
  if (type == "lognormal" && !all(strike > 0 & forward > 0)) {
    bad <- which(!(strike > 0 & forward > 0))[1]
    bad_quote(sprintf(paste("A log-normal quote needs a positive strike and forward; quote %d",
                            "has strike %s and forward %s. Quote it with `type = \"normal\"`."),
                      bad, format(strike[bad]), format(forward[bad])), call)
  }
  strike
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
# over each cap's caplets of weight * term(forward, strike, the vol[i] times
# the square root of the reset, omega[i]), the caps of one schedule at once
# in a caplet by cap matrix of at most about a million caplets at a time.
cap_sums <- function(schedules, at, strike, vol, omega, term) {
  total <- numeric(length(at))
  for (g in unique(at)) {
    c <- schedules[[g]]
    n <- length(c$forward)
    same <- which(at == g)
    for (k in split(same, (seq_along(same) - 1L) %/% max(1L, 1e6 %/% n))) {
      m <- length(k)
      values <- term(rep(c$forward, m), rep(strike[k], each = n),
                     rep(vol[k], each = n) * rep(sqrt(c$resets), m), rep(omega[k], each = n))
      total[k] <- colSums(matrix(rep(c$weight, m) * values, n))
    }
  }
  total
}

# Prices from flat volatilities, or flat volatilities from prices: the
# out-of-the-money side by parity (a floor where the cap is worth more than
# its swap), solved for the vol.
convert_caps <- function(type, schedules, at, strike, vol, price, call) {
  ones <- rep(1, length(at))
  value <- function(f, k, s, w) law_value(type, f, k, s, w)
  if (anyNA(price)) {
    return(list(vol = vol, price = cap_sums(schedules, at, strike, vol, ones, value)))
  }
  zero <- numeric(length(at))
  intrinsic <- cap_sums(schedules, at, strike, zero, ones, value)
  upper <- if (type == "normal") rep(Inf, length(at)) else {
    cap_sums(schedules, at, strike, zero, ones, function(f, k, s, w) f)
  }
  check_bounds(price, list(lower = intrinsic, upper = upper), ones, call)
  swap <- cap_sums(schedules, at, strike, zero, ones, function(f, k, s, w) f - k)
  target <- ifelse(swap > 0, price - swap, price)
  omega <- ifelse(swap > 0, -1, 1)
  scale <- if (type == "normal") {
    pmax(cap_spans(schedules, at, strike), 1e-4)
  } else {
    rep(0.1, length(at))
  }
  vol <- solve_increasing(function(s, i) {
    log(cap_sums(schedules, at[i], strike[i], s, omega[i], value)) - log(target[i])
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
