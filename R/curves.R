#' Today's zero-coupon curve
#'
#' Builds today's curve of zero-coupon bond prices `P(0, T)` from
#' continuously compounded zero yields or from discount factors at a few
#' maturities, for [discount()] and [forward()] at any maturity and for
#' fitting a short-rate model to it ([sim_ou()] and [sim_cir()] with
#' `curve`).
#'
#' The curve interpolates the log discount factors `-log P(0, T) = T y(T)`
#' through the given points and the point `(0, 0)` by a monotone cubic
#' Hermite spline (Fritsch and Carlson; [stats::splinefun()] with
#' `method = "monoH.FC"`). The spline passes through every given point
#' exactly and has a continuous first derivative, so the instantaneous
#' forward rate `f(0, T) = -d log P(0, T) / dT` exists everywhere and is
#' continuous; where the curve's forward rates are positive (`-log P`
#' increasing) they stay non-negative between the points. Beyond the last
#' maturity the forward rate stays at its value there (the log discount
#' factor is extended linearly). The curve is a deterministic function of
#' its points: the same points give the same values, bit for bit.
#'
#' @param maturities Maturities of the points, in time units: positive
#'   finite numbers in strictly increasing order.
#' @param yields Continuously compounded zero yields at `maturities`
#'   (`P(0, T) = exp(-T y)`) as decimal fractions (0.025 for 2.5%): finite
#'   numbers, one per maturity. A yield of magnitude above 1 (100% a time
#'   unit) is taken for a percentage: the curve is built as given, with a
#'   warning of class `"quorrin_percent_yields"`.
#' @param discounts Discount factors `P(0, T)` at `maturities`, in place of
#'   `yields`: positive finite numbers, one per maturity. A discount factor
#'   above 2 (a price in percent of par, such as 97) gives the same warning.
#' @return An object of class `"quorrin_curve"`: a list holding the
#'   `maturities`, `yields` and `discounts` of the points and the
#'   interpolating function.
#' @seealso [discount()] and [forward()] to read the curve.
#' @examples
#' curve <- zero_curve(c(1, 2, 5, 10, 30), yields = c(0.020, 0.022, 0.025, 0.027, 0.028))
#' curve
#' discount(curve, c(0, 1, 7.5))
#' forward(curve, c(0, 1, 7.5, 40))
#'
#' # The same curve from its discount factors
#' zero_curve(c(1, 2), discounts = exp(-c(1, 2) * c(0.020, 0.022)))
#' @export
zero_curve <- function(maturities, yields = NULL, discounts = NULL) {
  call <- sys.call()
  check_curve_maturities(maturities, call)
  if (is.null(yields) == is.null(discounts)) {
    bad_argument("Give exactly one of `yields` and `discounts`.", call)
  }
  expected <- function(what) {
    sprintf("a numeric vector of %s, one per maturity", what)
  }
  if (!is.null(yields)) {
    if (!is.numeric(yields) || length(yields) != length(maturities) || !all(is.finite(yields))) {
      refuse("yields", expected(paste(length(maturities), "finite numbers")), yields, call)
    }
    if (any(abs(yields) > 1)) {
      percent_warning(sprintf(paste("`yields` holds %s, beyond 100%% a time unit: yields are",
                                    "decimal fractions (0.025 for 2.5%%). Divide percentages",
                                    "by 100."), format(yields[which.max(abs(yields))])), call)
    }
    # In doubles: integer maturities times integer yields may overflow.
    log_discounts <- -as.double(maturities) * as.double(yields)
  } else {
    if (!is.numeric(discounts) || length(discounts) != length(maturities) ||
        !all(is.finite(discounts) & discounts > 0)) {
      refuse("discounts", expected(paste(length(maturities), "positive finite numbers")),
             discounts, call)
    }
    if (any(discounts > 2)) {
      percent_warning(sprintf(paste("`discounts` holds %s, more than twice the bond's face",
                                    "value: discount factors are prices of 1 paid at maturity",
                                    "(0.97, not 97). Divide prices in percent of par by 100."),
                              format(max(discounts))), call)
    }
    log_discounts <- log(discounts)
    yields <- -log_discounts / maturities
  }
  maturities <- as.double(maturities)
  spline <- stats::splinefun(c(0, maturities), c(0, -log_discounts), method = "monoH.FC")
  structure(list(maturities = maturities, yields = as.double(yields),
                 discounts = exp(log_discounts), minus_log_discount = spline),
            class = "quorrin_curve")
}

# Points that look like percentages: built as given, with a warning.
percent_warning <- function(message, call) {
  warning(warningCondition(message, class = "quorrin_percent_yields", call = call))
}

check_curve_maturities <- function(maturities, call) {
  if (!is.numeric(maturities) || length(maturities) == 0 || !all(is.finite(maturities)) ||
      any(maturities <= 0)) {
    refuse("maturities", "a vector of positive finite numbers", maturities, call)
  }
  if (anyDuplicated(maturities)) {
    bad_argument(sprintf("`maturities` must not repeat a maturity; %s appears more than once.",
                         format(maturities[anyDuplicated(maturities)], digits = 15)), call)
  }
  if (is.unsorted(maturities)) {
    bad_argument(paste("`maturities` must be in increasing order; sort the points",
                       "(maturities and their yields or discount factors) by maturity."), call)
  }
  invisible(maturities)
}

#' Discount factors and forward rates of today's curve
#'
#' Read a curve made by [zero_curve()] at any maturities: `discount()` gives
#' the zero-coupon bond prices `P(0, T)`, `forward()` the instantaneous
#' forward rates `f(0, T) = -d log P(0, T) / dT`. `P(0, 0)` is 1, and
#' `f(0, 0)` is the curve's short rate today.
#'
#' @param curve A curve made by [zero_curve()] or [smith_wilson_curve()].
#' @param t Maturities, in time units: non-negative finite numbers. Beyond
#'   the last maturity of a [zero_curve()] the forward rate stays at its
#'   value there.
#' @return A numeric vector of the values at `t`.
#' @examples
#' curve <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
#' discount(curve, 0:10)
#' # the forward rates integrate back to the discount factors
#' exp(-integrate(function(t) forward(curve, t), 0, 7)$value)
#' discount(curve, 7)
#' @export
discount <- function(curve, t) {
  read_curve(curve, t, sys.call())
  curve_discount(curve, t)
}

# Discount factors of a curve its caller has checked once (as the quotes
# do): the checks of discount() at every quote made most of their cost.
curve_discount <- function(curve, t) exp(-curve$minus_log_discount(t))

#' @rdname discount
#' @export
forward <- function(curve, t) {
  read_curve(curve, t, sys.call())
  curve$minus_log_discount(t, deriv = 1)
}

read_curve <- function(curve, t, call) {
  if (!inherits(curve, "quorrin_curve")) {
    refuse("curve", "a curve made by zero_curve()", curve, call)
  }
  check_curve_contents(curve, call)
  check_curve_times(t, call)
}

# A curve of the class but not as zero_curve() makes it (built by hand, or
# changed after): its points, and an interpolating function that reads
# back their log discount factors T y(T).
check_curve_contents <- function(curve, call) {
  m <- curve$maturities
  y <- curve$yields
  d <- curve$discounts
  spline <- curve$minus_log_discount
  points <- is.list(curve) && is.double(m) && length(m) >= 1 && all(is.finite(m) & m > 0) &&
    !is.unsorted(m, strictly = TRUE) && is.double(y) && length(y) == length(m) &&
    all(is.finite(y)) && is.double(d) && length(d) == length(m) && all(is.finite(d) & d >= 0)
  read_back <- points && is.function(spline) && "deriv" %in% names(formals(spline)) && {
    at <- tryCatch(spline(m), error = function(e) NULL)
    is.double(at) && length(at) == length(m) && all(abs(at - m * y) <= 1e-9 * (1 + abs(m * y)))
  }
  if (!isTRUE(read_back)) {
    bad_argument(paste("`curve` is not a curve as zero_curve() makes it: its maturities,",
                       "yields, discount factors or interpolating function are missing, not",
                       "finite or do not agree. Build it with zero_curve()."), call)
  }
  invisible(curve)
}

# The last maturity up to which a curve's forwards are its own: beyond it a
# curve of given points holds its forward flat, which shifts and quotes warn
# of or refuse.
curve_end <- function(curve) UseMethod("curve_end")

#' @export
curve_end.default <- function(curve) max(curve$maturities)

check_curve_times <- function(t, call) {
  if (!is.numeric(t) || !all(is.finite(t) & t >= 0)) {
    refuse("t", "a vector of non-negative finite maturities", t, call)
  }
  invisible(t)
}

# A curve argument: NULL or a curve made by zero_curve().
check_curve <- function(curve, call, x0 = NULL) {
  if (!is.null(curve) && !inherits(curve, "quorrin_curve")) {
    refuse("curve", "NULL or a curve made by zero_curve()", curve, call)
  }
  if (!is.null(curve)) check_curve_contents(curve, call)
  # The shift is f(0, t) - f_x(0, t), whose model part depends on the start
  # value: one shift for all scenarios needs one start value.
  if (!is.null(curve) && length(x0) > 1) {
    bad_argument(paste("A `curve` needs a single start value `x0`: the shift that fits the",
                       "model to the curve depends on it. Simulate each start value with its",
                       "own call, or leave `curve` NULL."), call)
  }
  invisible(curve)
}

#' @export
print.quorrin_curve <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  last <- x$maturities[length(x$maturities)]
  cat("Zero-coupon curve of ", count_of(length(x$maturities), "point"),
      ", maturities ", format(x$maturities[1]), " to ", format(last), "\n", sep = "")
  cat("log discount factors joined by a monotone cubic (Fritsch-Carlson);",
      "flat forward rate beyond", format(last), "\n")
  table <- data.frame(maturity = x$maturities, yield = x$yields, discount = x$discounts,
                      forward = forward(x, x$maturities))
  print(table, digits = digits, row.names = FALSE)
  invisible(x)
}
