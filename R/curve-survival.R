#' Today's survival curve from CDS par spreads
#'
#' Bootstraps the risk-neutral survival probabilities `S(0, T)` of a name
#' from the par spreads of its credit default swaps, as a piecewise-constant
#' hazard rate: `h_j` on `(T_{j-1}, T_j]` (`T_0 = 0`), held at its last value
#' beyond the last maturity, `S(0, T) = exp(-integral of h from 0 to T)`.
#' Each `h_j` is solved in turn so that the contract to `T_j` reprices its
#' spread: the model's par spread is the given one within `1e-10`.
#'
#' A contract of maturity `T` and spread `s` pays `s` a time unit on the
#' dates `T, T - 1/frequency, T - 2/frequency, ...` down to the first one
#' after 0 (a short first period where `T` is not a whole number of
#' periods), each payment the period's length times `s`, while the name
#' survives, and on default the premium accrued since the last date; it
#' pays `1 - recovery` at default. Both legs are discounted by `curve` and
#' valued on one time grid: each premium period cut into equal steps of at
#' most 1/52 time unit, a default within a step taken at its midpoint:
#' \deqn{\mathrm{premium}/s = \sum_i \Delta_i P(t_i) S(t_i) +
#'   \sum_k (m_k - t_{i(k)-1}) P(m_k) (S(a_k) - S(b_k)),}
#' \deqn{\mathrm{protection} = (1 - R) \sum_k P(m_k) (S(a_k) - S(b_k)),}
#' with `P` the discount factors of `curve`, the steps `(a_k, b_k]`, their
#' midpoints `m_k`, and `s = protection / (premium / s)` the par spread.
#'
#' A flat spread `s` gives a hazard close to the "credit triangle"
#' `s / (1 - recovery)`, smaller by the factor `1 - r / (2 frequency)` to
#' first order (`r` the short rate): paid at the period's end, each premium
#' is discounted over the whole period, which the accrual on default does
#' not make up (at `r` = 3% and quarterly premiums about 0.4%).
#'
#' The result is a curve whose discount factors are the survival
#' probabilities (a `"quorrin_curve"` too): [discount()] reads `S(0, T)`,
#' [forward()] the hazard rate, and [cir_model()] with this `curve` is the
#' CIR++ default intensity fitted to it, as a short rate is fitted to a zero
#' curve (see [credit_model()]).
#'
#' @param maturities Maturities of the contracts, in time units: positive
#'   numbers of at most 1000 in strictly increasing order.
#' @param spreads Their par spreads, decimal fractions a time unit (0.01 for
#'   100 basis points): one per maturity, each positive and below 1.
#' @param recovery The recovery rate of the protection leg: a number in
#'   `[0, 1)`.
#' @param curve Today's zero-coupon curve that discounts both legs, made by
#'   [zero_curve()].
#' @param frequency Premium payments a time unit: a whole number from 1 to
#'   12 (4, quarterly, by default).
#' @return An object of class `c("quorrin_survival_curve", "quorrin_curve")`:
#'   the `maturities`, `spreads`, `recovery`, `frequency`, the bootstrapped
#'   `hazards`, the discounting `curve`, and, as a zero curve holds them,
#'   `yields` (the average hazards `-log S(0, T) / T`), `discounts` (the
#'   survival probabilities), the function of `-log S(0, t)` and the
#'   `construction` that makes it again (which file headers record).
#' @seealso [credit_model()], [credit_prices()].
#' @examples
#' today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
#' survival <- survival_curve(c(1, 3, 5, 10), c(0.006, 0.008, 0.01, 0.012),
#'                            recovery = 0.4, curve = today)
#' survival
#' discount(survival, c(2, 7))  # survival probabilities
#' @export
survival_curve <- function(maturities, spreads, recovery, curve, frequency = 4) {
  call <- sys.call()
  check_curve_maturities(maturities, call)
  check_cds_maturities(maturities, call)
  maturities <- as.double(maturities)
  if (!(is.numeric(spreads) && length(spreads) == length(maturities) && is.null(dim(spreads)) &&
        all(is.finite(spreads) & spreads > 0 & spreads < 1))) {
    refuse("spreads", sprintf(paste("a numeric vector of %d par spreads, decimal fractions",
                                    "above 0 and below 1 (0.01 for 100 basis points)"),
                              length(maturities)), spreads, call)
  }
  check_recovery(recovery, call)
  check_discount_curve(curve, call)
  check_number(frequency, "frequency", "a whole number of payments a time unit from 1 to 12",
               function(v) v >= 1 && v <= 12 && v == trunc(v), call)
  frequency <- as.double(frequency)
  spreads <- as.double(spreads)
  recovery <- as.double(recovery)
  hazards <- numeric(0)
  for (j in seq_along(maturities)) {
    hazards[j] <- solve_hazard(maturities[seq_len(j)], hazards, spreads[j], recovery, curve,
                               frequency, call)
  }
  new_survival_curve(maturities, hazards, spreads, recovery, curve, frequency)
}

# The legs' grid has 52 steps a time unit: contracts of at most 1000.
check_cds_maturities <- function(maturities, call) {
  if (any(maturities > 1000)) {
    refuse("maturities", "CDS maturities of at most 1000 time units", maturities, call)
  }
  invisible(maturities)
}

check_recovery <- function(recovery, call) {
  check_number(recovery, "recovery", "a recovery rate in [0, 1)",
               function(v) v >= 0 && v < 1, call)
}

check_discount_curve <- function(curve, call) {
  if (is.null(curve) || inherits(curve, "quorrin_survival_curve")) {
    refuse("curve", "today's zero-coupon curve made by zero_curve()", curve, call)
  }
  check_curve(curve, call)
}

# Time steps of the protection leg a time unit, at most.
protection_steps <- 52

new_survival_curve <- function(maturities, hazards, spreads, recovery, curve, frequency) {
  minus_log <- hazard_integral(maturities, hazards)
  cumulative <- minus_log(maturities)
  structure(list(maturities = maturities, yields = cumulative / maturities,
                 discounts = exp(-cumulative), minus_log_discount = minus_log,
                 spreads = spreads, recovery = recovery, frequency = frequency,
                 hazards = hazards, curve = curve,
                 construction = list(constructor = "survival_curve", arguments = list(
                   maturities = maturities, spreads = spreads, recovery = recovery,
                   curve = curve_record(curve), frequency = frequency))),
            class = c("quorrin_survival_curve", "quorrin_curve"))
}

# The integral of the piecewise-constant hazard (h_j on (T_{j-1}, T_j], the
# last held beyond), as a function of t with deriv = 1 for the hazard itself.
hazard_integral <- function(knots, hazards) {
  starts <- c(0, knots)[seq_along(knots)]
  before <- c(0, cumsum(hazards * diff(c(0, knots))))[seq_along(knots)]
  function(t, deriv = 0) {
    piece <- pmax(1L, pmin(findInterval(t, starts, left.open = TRUE), length(knots)))
    if (deriv == 1) return(hazards[piece])
    before[piece] + hazards[piece] * (t - starts[piece])
  }
}

# The hazard of the last piece that reprices the contract to the last of
# `knots` at `spread`, the pieces before held at `hazards`.
solve_hazard <- function(knots, hazards, spread, recovery, curve, frequency, call) {
  maturity <- knots[length(knots)]
  gap <- function(h) {
    minus_log <- hazard_integral(knots, c(hazards, h))
    legs <- cds_legs(maturity, frequency, function(t) exp(-minus_log(t)),
                     function(t) curve_discount(curve, t))
    (1 - recovery) * legs$protection - spread * legs$premium
  }
  upper <- spread / (1 - recovery)
  while (gap(upper) <= 0) {
    upper <- 2 * upper
    if (upper > 1e4) {
      bad_argument(sprintf(paste("No hazard rate reprices the spread %s at maturity %s after",
                                 "the shorter contracts: give spreads a positive hazard can",
                                 "reach (a curve that rises less steeply)."),
                           format(spread), format(maturity)), call)
    }
  }
  if (gap(0) >= 0) {
    bad_argument(sprintf(paste("The spread %s at maturity %s is below what the shorter",
                               "contracts' hazards already protect: only a negative hazard",
                               "would reprice it. Check the spreads."),
                         format(spread), format(maturity)), call)
  }
  stats::uniroot(gap, c(0, upper), tol = 1e-15, maxiter = 1000)$root
}

# The premium payment dates of a contract to `maturity`: back from the
# maturity every 1 / frequency, the first after 0.
premium_dates <- function(maturity, frequency) {
  periods <- max(1, ceiling(maturity * frequency - 1e-9))
  maturity - ((periods - 1):0) / frequency
}

# The two legs of a contract to `maturity` on the grid of survival_curve()'s
# help, for survival probabilities `survival(t)` and discount factors
# `discount(t)`: `premium`, the premium leg of a spread of 1 with the
# accrual on default, and `protection`, the default leg of a loss of 1.
cds_legs <- function(maturity, frequency, survival, discount) {
  dates <- premium_dates(maturity, frequency)
  starts <- c(0, dates[-length(dates)])
  lengths <- dates - starts
  steps <- pmax(1, ceiling(lengths * protection_steps - 1e-9))
  period <- rep(seq_along(dates), steps)
  within <- sequence(steps)
  width <- (lengths / steps)[period]
  a <- starts[period] + (within - 1) * width
  b <- starts[period] + within * width
  b[cumsum(steps)] <- dates
  mid <- (a + b) / 2
  defaults <- (survival(a) - survival(b)) * discount(mid)
  list(premium = sum(lengths * discount(dates) * survival(dates)) +
         sum((mid - starts[period]) * defaults),
       protection = sum(defaults))
}

# Par spreads at `maturities` of survival probabilities `survival(t)`, the
# contracts of survival curve `x` (its recovery, frequency and curve).
cds_par_spreads <- function(x, maturities, survival = function(t) discount(x, t)) {
  vapply(maturities, function(maturity) {
    legs <- cds_legs(maturity, x$frequency, survival, function(t) curve_discount(x$curve, t))
    (1 - x$recovery) * legs$protection / legs$premium
  }, 0)
}

#' @export
print.quorrin_survival_curve <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  cat("Survival curve of ", count_of(length(x$maturities), "CDS spread"), ", recovery ",
      format(x$recovery), ", ", format(x$frequency), " premiums a time unit\n", sep = "")
  cat("piecewise-constant hazard, held flat beyond", format(max(x$maturities)), "\n")
  table <- data.frame(maturity = x$maturities, spread = x$spreads, hazard = x$hazards,
                      survival = x$discounts)
  print(table, digits = digits, row.names = FALSE)
  invisible(x)
}
