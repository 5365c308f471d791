#' The regulator's risk-free curve: Smith-Wilson to an ultimate forward rate
#'
#' Builds today's curve as an insurance regulator prescribes it for a
#' currency: par swap rates (or zero rates) up to the last liquid point
#' (LLP), less a credit risk adjustment, fitted exactly and extrapolated by
#' the Smith-Wilson method to the ultimate forward rate (UFR), with a
#' volatility adjustment on top; or, with `extrapolation = "llfr"`, fitted
#' up to a first smoothing point and extrapolated from a last liquid forward
#' rate (LLFR) to the UFR. The curve is read by [discount()] and
#' [forward()] and is taken by every function that takes a curve (the
#' `curve` of [sim_ou()], [sim_cir()], [sim_g2()], the declared models and
#' the quotes).
#'
#' @section Smith-Wilson:
#' With `omega = log(1 + ufr)` the ultimate forward intensity and `alpha`
#' the speed of convergence, the Wilson function is
#' \deqn{W(t, u) = e^{-\omega (t + u)} \left(\alpha \min(t, u) - e^{-\alpha \max(t, u)} \sinh(\alpha \min(t, u))\right)}{W(t, u) = exp(-omega (t + u)) (alpha min(t, u) - exp(-alpha max(t, u)) sinh(alpha min(t, u)))}
#' and the curve is
#' \deqn{P(t) = e^{-\omega t} + \sum_j \zeta_j W(t, u_j)}{P(t) = exp(-omega t) + sum_j zeta_j W(t, u_j)}
#' over the payment dates `u_j` of the inputs. A swap pays `rate /
#' frequency` at every `1 / frequency` up to its maturity and 1 more at
#' maturity and is priced at par (1); a zero rate `r` at maturity `u` is a
#' zero-coupon bond priced `(1 + r)^-u`. With `C` the matrix of the inputs'
#' cash flows and `m` their prices, `zeta = t(C) xi` where `xi` solves the
#' linear system `(C W t(C)) xi = m - C exp(-omega u)`: the curve reprices
#' every input to rounding. [discount()] and [forward()] are in closed form
#' from the Wilson functions, and the forward intensity tends to `omega`.
#'
#' `alpha = NULL` applies the convergence rule: the smallest `alpha` of at
#' least 0.05 for which the forward intensity at the convergence point
#' (`convergence`, by default the larger of LLP + 40 and 60) is within 1
#' basis point (0.0001) of `omega`, found by bisection on the multiples of
#' `1e-6` (the gap is taken to fall as `alpha` grows, as the rule
#' assumes). An `alpha` up to 64 is searched; beyond, the call is refused.
#'
#' @section Adjustments:
#' `cra` is subtracted from every input rate (a swap's or a zero rate).
#' `va` is added to the annually compounded spot rates of the liquid part
#' (at the input maturities and at the whole years up to the LLP) of the
#' curve so made, and the curve is extrapolated again from those spot rates
#' (taken as zero rates), with the same UFR and `alpha` (the one the
#' convergence rule found for the curve without `va`) and, under `"llfr"`,
#' the same first smoothing point and weights.
#'
#' @section The LLFR extrapolation:
#' With `extrapolation = "llfr"`, up to the first smoothing point `fsp` the
#' curve is the Smith-Wilson fit of all the inputs (with the same `ufr` and
#' `alpha`), which reprices every input that ends by `fsp`. The last liquid
#' forward rate is the weighted average
#' \deqn{LLFR = \sum_k w_k f(fsp, u_k), \quad f(fsp, u) = \frac{\log P(fsp) - \log P(u)}{u - fsp}}{LLFR = sum_k w_k f(fsp, u_k),  f(fsp, u) = (log P(fsp) - log P(u)) / (u - fsp)}
#' of that fit's continuously compounded forwards from `fsp` to the input
#' maturities `u_k` beyond it, with the `weights` `w_k` (scaled to sum to
#' 1). Beyond `fsp` the forward from `fsp` to `t = fsp + h` is
#' \deqn{f(fsp, t) = \omega + (LLFR - \omega) B(\alpha, h), \quad B(a, h) = \frac{1 - e^{-a h}}{a h}}{f(fsp, t) = omega + (LLFR - omega) B(alpha, h),  B(a, h) = (1 - exp(-a h)) / (a h)}
#' so `P(t) = P(fsp) exp(-h f(fsp, t))` and the instantaneous forward is
#' `omega + (LLFR - omega) exp(-alpha h)`. `alpha` is then the speed of
#' that convergence and must be given; the inputs beyond `fsp` enter only
#' through the LLFR and are not repriced.
#'
#' @param maturities Maturities of the inputs in years: positive finite
#'   numbers in strictly increasing order, the last one the LLP (at most
#'   1000; at most 3000 inputs). A swap's must be a whole number of
#'   payment periods `1 / frequency`, at most 3000 payments in all.
#' @param rates The inputs as decimal fractions (0.025 for 2.5%), one per
#'   maturity: par swap rates paid `frequency` times a year, or, with
#'   `instrument = "zero"`, zero rates compounded annually, as the
#'   regulator publishes them (`P(u) = (1 + r)^-u`). A rate of magnitude
#'   above 1 warns (class `"quorrin_percent_yields"`).
#' @param instrument `"swap"` or `"zero"`: what `rates` are.
#' @param frequency Payments a year of the swaps' fixed leg: a whole number
#'   from 1 to 365.
#' @param ufr The ultimate forward rate as published, compounded annually
#'   (0.036 for 3.6%: `omega = log(1.036)`). Required; above 1 it warns
#'   (class `"quorrin_percent_yields"`).
#' @param alpha The speed of convergence, a positive number; `NULL` (under
#'   `"smith_wilson"` only) applies the convergence rule.
#' @param convergence The convergence point in years, beyond the LLP;
#'   `NULL` for the larger of LLP + 40 and 60.
#' @param cra The credit risk adjustment, subtracted from the input rates.
#' @param va The volatility adjustment, added to the liquid part's spot
#'   rates.
#' @param extrapolation `"smith_wilson"` or `"llfr"` (see the sections).
#' @param fsp Under `"llfr"`: the first smoothing point, before the last
#'   maturity.
#' @param weights Under `"llfr"`: non-negative weights of the forwards to
#'   the maturities beyond `fsp`, one per such maturity, not all zero;
#'   `NULL` for equal weights.
#' @return A curve of class `c("quorrin_smith_wilson_curve",
#'   "quorrin_curve")`: a list with the `maturities` of the inputs, the
#'   curve's continuously compounded `yields` and `discounts` there, its
#'   `minus_log_discount(t, deriv)` (`-log P(t)` and, with `deriv = 1`, the
#'   forward intensity), and `ufr`, `omega`, `alpha`, `llp`,
#'   `convergence`, `gap` (the forward's distance to `omega` at the
#'   convergence point), `cra`, `va`, and under `"llfr"` `fsp`, `llfr` and
#'   the scaled `weights`, and the `construction` that makes it again (a
#'   scenario file's header records it). Its print shows them with the
#'   inputs.
#' @seealso [zero_curve()] for a curve of given zero yields; [discount()]
#'   and [forward()] to read it.
#' @examples
#' # Par swap rates to a last liquid point of 20 years, a UFR of 3.45%
#' swaps <- c(0.0310, 0.0295, 0.0290, 0.0288, 0.0287, 0.0287, 0.0288,
#'            0.0289, 0.0290, 0.0292, 0.0295, 0.0296, 0.0293, 0.0286, 0.0280)
#' years <- c(1:10, 12, 15, 20, 25, 30)
#' curve <- smith_wilson_curve(years[1:13], swaps[1:13], ufr = 0.0345, cra = 0.001)
#' curve
#' discount(curve, c(1, 10, 50, 100))
#' forward(curve, c(20, 60, 100))       # towards log(1.0345)
#' # with a volatility adjustment of 20 basis points
#' smith_wilson_curve(years[1:13], swaps[1:13], ufr = 0.0345, cra = 0.001, va = 0.002)
#' # extrapolated from a last liquid forward rate beyond 20 years
#' llfr <- smith_wilson_curve(years, swaps, ufr = 0.0345, alpha = 0.1,
#'                            extrapolation = "llfr", fsp = 20)
#' llfr$llfr
#' # a short rate fitted to the curve
#' rates <- sim_ou(1000, horizon = 30, delta = 1/12, x0 = 0.03,
#'                 theta = c(0.1 * 0.03, 0.1, 0.01), curve = curve)
#' @export
smith_wilson_curve <- function(maturities, rates, instrument = c("swap", "zero"), frequency = 1,
                               ufr, alpha = NULL, convergence = NULL, cra = 0, va = 0,
                               extrapolation = c("smith_wilson", "llfr"), fsp = NULL,
                               weights = NULL) {
  call <- sys.call()
  # the count first: the order checks of a long vector would copy it
  if (is.numeric(maturities) && length(maturities) > 3000) {
    refuse("maturities", "at most 3000 inputs", maturities, call)
  }
  check_curve_maturities(maturities, call)
  maturities <- as.double(maturities)
  instrument <- check_choice(instrument, "instrument", c("swap", "zero"), call)
  extrapolation <- check_choice(extrapolation, "extrapolation", c("smith_wilson", "llfr"), call)
  frequency <- check_frequency(frequency, call)
  rates <- check_input_rates(rates, maturities, call)
  if (missing(ufr)) {
    bad_argument(paste("Give the ultimate forward rate `ufr`, annually compounded as the",
                       "regulator publishes it (0.036 for 3.6%)."), call)
  }
  omega <- log1p(check_regulator_rate(ufr, "ufr", call))
  cra <- check_regulator_rate(cra, "cra", call)
  va <- check_regulator_rate(va, "va", call)
  if (instrument == "swap") check_swap_maturities(maturities, frequency, call)
  if (instrument == "zero" && any(rates - cra <= -1)) {
    refuse("rates", "zero rates above -1 once `cra` is subtracted", rates - cra, call)
  }
  llp <- maturities[length(maturities)]
  if (llp > 1000) {
    refuse("maturities", "inputs of at most 1000 years", llp, call)
  }
  convergence <- check_convergence(convergence, llp, call)
  if (!is.null(alpha)) check_positive(alpha, "alpha", call)
  method <- extrapolation_method(extrapolation, omega, maturities, alpha, fsp, weights, call)

  inputs <- regulator_inputs(maturities, rates - cra, instrument, frequency)
  if (is.null(alpha)) {
    alpha <- convergence_alpha(function(a) convergence_gap(method$build(inputs, a), omega,
                                                           convergence), call)
  }
  fitted <- fitted_curve(method, inputs, alpha, convergence, call)
  if (va != 0) {
    points <- sort(unique(c(maturities, seq_len(floor(llp)))))
    spot <- expm1(fitted$curve(points) / points)
    fitted <- fitted_curve(method, regulator_inputs(points, spot + va, "zero", 1), alpha,
                           convergence, call)
  }
  curve <- fitted$curve
  at <- curve(maturities)
  structure(list(maturities = maturities, yields = at / maturities, discounts = exp(-at),
                 minus_log_discount = curve, ufr = ufr, omega = omega, alpha = alpha,
                 llp = llp, convergence = convergence,
                 gap = abs(curve(convergence, deriv = 1) - omega),
                 extrapolation = extrapolation, instrument = instrument, frequency = frequency,
                 rates = rates, cra = cra, va = va, fsp = fsp, llfr = fitted$llfr,
                 weights = method$weights,
                 construction = list(constructor = "smith_wilson_curve", arguments = list(
                   maturities = maturities, rates = rates, instrument = instrument,
                   frequency = frequency, ufr = as.double(ufr), alpha = alpha,
                   convergence = convergence, cra = cra, va = va, extrapolation = extrapolation,
                   fsp = if (!is.null(fsp)) as.double(fsp), weights = method$given))),
            class = c("quorrin_smith_wilson_curve", "quorrin_curve"))
}

check_input_rates <- function(rates, maturities, call) {
  if (!is.numeric(rates) || length(rates) != length(maturities) || !all(is.finite(rates))) {
    refuse("rates", sprintf("a numeric vector of %d finite numbers, one per maturity",
                            length(maturities)), rates, call)
  }
  if (any(abs(rates) > 1)) {
    percent_warning(sprintf(paste("`rates` holds %s, beyond 100%%: rates are decimal fractions",
                                  "(0.025 for 2.5%%). Divide percentages by 100."),
                            format(rates[which.max(abs(rates))])), call)
  }
  as.double(rates)
}

# The UFR and the adjustments: a finite number, a percentage warned of.
check_regulator_rate <- function(x, name, call) {
  if (!(is_number(x) && is.finite(x) && x > -1)) refuse(name, "a finite number above -1", x, call)
  if (abs(x) > 1) {
    percent_warning(sprintf(paste("`%s` is %s, beyond 100%%: it is a decimal fraction",
                                  "(0.036 for 3.6%%). Divide percentages by 100."), name,
                            format(x)), call)
  }
  as.double(x)
}

check_swap_maturities <- function(maturities, frequency, call) {
  periods <- maturities * frequency
  # First, so that a product beyond the doubles (Inf) is refused by count.
  if (!all(is.finite(periods)) || round(max(periods)) > 3000) {
    bad_argument(sprintf(paste("The swaps pay on %s dates, more than the 3000 the fit's",
                               "system takes: give fewer payments a year."),
                         format(round(max(periods)))), call)
  }
  whole <- abs(periods - round(periods)) <= 1e-9 * pmax(1, periods) & round(periods) >= 1
  if (!all(whole)) {
    bad <- which(!whole)[1]
    bad_argument(sprintf(paste("A swap's maturity must be a whole number of payment periods",
                               "1 / %s; maturity %d is %s. Give zero rates (`instrument =",
                               "\"zero\"`) for other maturities."), format(frequency), bad,
                         format(maturities[bad], digits = 15)), call)
  }
  invisible(maturities)
}

check_convergence <- function(convergence, llp, call) {
  if (is.null(convergence)) return(max(llp + 40, 60))
  if (!(is_number(convergence) && is.finite(convergence) && convergence > llp)) {
    refuse("convergence", sprintf("NULL or a finite point beyond the last maturity %s",
                                  format(llp)), convergence, call)
  }
  as.double(convergence)
}

# The inputs as cash flows on payment dates (nodes) and their prices.
regulator_inputs <- function(maturities, rates, instrument, frequency) {
  if (instrument == "zero") {
    return(list(nodes = maturities, cash = diag(length(maturities)),
                prices = (1 + rates)^(-maturities)))
  }
  periods <- round(maturities * frequency)
  cash <- matrix(0, length(maturities), max(periods))
  for (i in seq_along(maturities)) {
    cash[i, seq_len(periods[i])] <- rates[i] / frequency
    cash[i, periods[i]] <- cash[i, periods[i]] + 1
  }
  list(nodes = seq_len(max(periods)) / frequency, cash = cash, prices = rep(1, length(maturities)))
}

# The distance of the forward intensity to omega at the convergence point;
# Inf for a system that cannot be solved.
convergence_gap <- function(fit, omega, convergence) {
  gap <- if (is.null(fit)) Inf else abs(fit$curve(convergence, deriv = 1) - omega)
  if (is.finite(gap)) gap else Inf
}

# The smallest multiple of 1e-6 of at least 0.05 whose gap is within 1 bp,
# by bisection on the multiples between a failing and a passing one.
convergence_alpha <- function(gap_at, call) {
  passes <- function(k) gap_at(k / 1e6) <= 1e-4
  low <- 50000
  if (passes(low)) return(low / 1e6)
  high <- 1e6
  while (!passes(high)) {
    low <- high
    high <- 2 * high
    if (high > 64e6) {
      bad_argument(paste("No `alpha` up to 64 brings the forward within 1 bp of the UFR at",
                         "the convergence point: check the inputs, or give `alpha`."), call)
    }
  }
  while (high - low > 1) {
    middle <- floor((low + high) / 2)
    if (passes(middle)) high <- middle else low <- middle
  }
  high / 1e6
}

# The fit at `alpha`, refused when the system cannot be solved or the
# discount factors are not positive.
fitted_curve <- function(method, inputs, alpha, convergence, call) {
  fit <- method$build(inputs, alpha)
  if (is.null(fit)) {
    bad_argument(sprintf(paste("The Smith-Wilson system at alpha = %s cannot be solved in",
                               "double precision: give a larger `alpha` or fewer inputs."),
                         format(alpha)), call)
  }
  if (!isTRUE(fit$positive(c(inputs$nodes, seq(0, convergence, length.out = 1001))))) {
    bad_argument(sprintf(paste("The Smith-Wilson curve at alpha = %s gives discount factors",
                               "that are not positive: check the inputs, or give another",
                               "`alpha`."), format(alpha)), call)
  }
  fit
}

# What an extrapolation builds from inputs and alpha: the curve (its -log P
# and forward), whether its discount factors are positive, and its LLFR.
extrapolation_method <- function(extrapolation, omega, maturities, alpha, fsp, weights, call) {
  if (extrapolation == "smith_wilson") {
    if (!is.null(fsp) || !is.null(weights)) {
      bad_argument("`fsp` and `weights` belong to `extrapolation = \"llfr\"`.", call)
    }
    return(list(build = function(inputs, alpha) smith_wilson_fit(inputs, omega, alpha)))
  }
  llfr_method(omega, maturities, alpha, fsp, weights, call)
}

smith_wilson_fit <- function(inputs, omega, alpha) {
  kappa <- wilson_weights(inputs, omega, alpha)
  if (is.null(kappa) || !all(is.finite(kappa))) return(NULL)
  nodes <- inputs$nodes
  # at the times t, and (beyond) far past the last node
  positive <- function(t, beyond = TRUE) {
    g <- 1 + drop(wilson_h(t, nodes, alpha) %*% kappa)
    all(g > 0) && (!beyond || wilson_limit(alpha, nodes, kappa) > 0)
  }
  list(curve = wilson_curve_function(omega, alpha, nodes, kappa), positive = positive)
}

# Extrapolated by the regulator's method: the curve's own at every maturity.
#' @export
curve_end.quorrin_smith_wilson_curve <- function(curve) Inf

#' @export
print.quorrin_smith_wilson_curve <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  percent <- function(v) paste0(format(100 * v, digits = 6), "%")
  bp <- function(v) paste(format(1e4 * v, digits = 6), "bp")
  inputs <- if (x$instrument == "swap") {
    sprintf("par swap rates (%s a year)", count_of(x$frequency, "payment"))
  } else {
    "annually compounded zero rates"
  }
  cat("Regulator's curve from ", count_of(length(x$maturities), "input"), ", ", inputs,
      ", last liquid point ", format(x$llp), "\n", sep = "")
  cat("UFR ", percent(x$ufr), " (omega ", format(x$omega, digits = 8), "), alpha ",
      format(x$alpha, digits = 8), "\n", sep = "")
  if (x$extrapolation == "llfr") {
    cat("LLFR extrapolation from the first smoothing point ", format(x$fsp), ": LLFR ",
        format(x$llfr, digits = 6), ", from the forwards to ",
        paste(format(x$maturities[x$maturities > x$fsp]), collapse = ", "), "\n", sep = "")
  } else {
    cat("Smith-Wilson extrapolation\n")
  }
  cat("Convergence point ", format(x$convergence), ": the forward is ",
      sprintf("%.4f bp", 1e4 * x$gap), " from omega\n", sep = "")
  if (x$cra != 0 || x$va != 0) {
    cat("Credit risk adjustment ", bp(x$cra), ", volatility adjustment ", bp(x$va), "\n",
        sep = "")
  }
  table <- data.frame(maturity = x$maturities, rate = x$rates,
                      spot = expm1(x$yields), discount = x$discounts,
                      forward = x$minus_log_discount(x$maturities, deriv = 1))
  print(table, digits = digits, row.names = FALSE)
  invisible(x)
}
