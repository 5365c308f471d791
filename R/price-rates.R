# Closed-form prices of rate instruments in the one-factor affine short
# rates, unshifted (Vasicek, CIR) or shifted to today's curve (Vasicek++,
# i.e. Hull-White with constant parameters; CIR++), after Brigo and
# Mercurio, Interest Rate Models (2006), chapter 3.
#
# With r = x + phi and phi fitted to the curve, the bond price at T is
#   P(T, S) = c(T, S) P_x(T, S; x_T),  c = P(0, S) P_x(0, T) / (P(0, T) P_x(0, S)),
# (P the curve, P_x the unshifted model's closed form), and the discount
# factor to T is exp(-int phi) exp(-int x) with exp(-int phi) =
# P(0, T) / P_x(0, T); so a zero-coupon bond call is
#   ZBC(0, T, S, X) = [P(0, S) / P_x(0, S)] ZBC_x(0, T, S, X / c(T, S)),
# the unshifted model's call at a scaled strike. Without a shift c = 1.

# A record of ou_model() or cir_model() whose parameters the pricer can
# read: a list damaged or built by hand is refused rather than priced.
check_short_rate_record <- function(model, maker, call) {
  p <- unclass(model)$parameters
  theta <- p$theta
  sound <- is_declared_model(model) && is.list(p) && is.double(theta) && length(theta) == 3 &&
    all(is.finite(theta)) && is.double(p$x0) && length(p$x0) >= 1 && all(is.finite(p$x0))
  if (!sound) refuse("model", paste("a declared model made by", maker), model, call)
  invisible(model)
}

# The prices a one-factor model gives: its curve, bond prices at T as a
# function of the state x, and zero-coupon bond options. `call_x` is the
# unshifted model's bond call, function(T, S, X) with vectors T, S, X.
short_rate_pricer <- function(model, call_x, lowest_state) {
  model_p <- function(t) exp(model_log_discount(model, t))
  curve <- unclass(model)$shift$curve
  # the curve was checked when the model was made: read its spline directly
  today <- if (is.null(curve)) model_p else function(t) exp(-curve$minus_log_discount(t))
  ratio <- function(T, S) today(S) * model_p(T) / (today(T) * model_p(S))
  bond_call <- function(T, S, X) {
    c <- ratio(T, S)
    today(S) / model_p(S) * call_x(T, S, X / c)
  }
  list(
    today = today,
    lowest_state = lowest_state,
    # P(T, S) over the dates S as a function of the state x at T, and its
    # exponents B(T, S)
    bond_at = function(T, S) {
      terms <- bond_terms(model, S - T)
      level <- log(ratio(T, S)) + terms$log_a
      b <- terms$b
      structure(function(x) exp(level - b * x), b = b)
    },
    call = bond_call,
    put = function(T, S, X) bond_call(T, S, X) - today(S) + X * today(T)
  )
}

# Vasicek's bond call: P(0, S) N(h) - X P(0, T) N(h - s) with the bond's
# log volatility s = sigma B(T, S) sqrt((1 - exp(-2 kappa T)) / (2 kappa)),
# written with vasicek_g() so that a slow speed loses no digits.
vasicek_bond_call <- function(model) {
  theta <- unclass(model)$parameters$theta
  function(T, S, X) {
    p_t <- exp(model_log_discount(model, T))
    p_s <- exp(model_log_discount(model, S))
    s <- theta[3] * (S - T) * vasicek_g(theta[2] * (S - T))$g1 *
      sqrt(T * vasicek_g(2 * theta[2] * T)$g1)
    black_value(p_s, X * p_t, s, 1)
  }
}

# CIR's bond call (Cox, Ingersoll and Ross 1985) through the noncentral
# chi-square law of x_T:
#   P(0, S) F(2 rstar (rho + psi + B); d, 2 rho^2 x0 e^{hT} / (rho + psi + B))
#   - X P(0, T) F(2 rstar (rho + psi); d, 2 rho^2 x0 e^{hT} / (rho + psi)),
# rho = 2 h / (sigma^2 (e^{hT} - 1)), psi = (kappa + h) / sigma^2,
# rstar = log(A(T, S) / X) / B(T, S), d = 4 theta1 / sigma^2; the call is
# worthless for rstar <= 0 (a strike at or above A, the bond's price at
# x = 0, its highest).
cir_bond_call <- function(model) {
  p <- unclass(model)$parameters
  theta <- p$theta
  if (!(theta[3] > 0)) {
    return(function(T, S, X) {
      pmax(exp(model_log_discount(model, S)) - X * exp(model_log_discount(model, T)), 0)
    })
  }
  kappa <- theta[2]
  sigma2 <- theta[3]^2
  h <- sqrt(kappa^2 + 2 * sigma2)
  df <- 4 * theta[1] / sigma2
  function(T, S, X) {
    terms <- bond_terms(model, S - T)
    p_t <- exp(model_log_discount(model, T))
    p_s <- exp(model_log_discount(model, S))
    rho <- 2 * h / (sigma2 * expm1(h * T))
    psi <- (kappa + h) / sigma2
    rstar <- (terms$log_a - log(X)) / terms$b
    first <- rho + psi + terms$b
    second <- rho + psi
    value <- p_s * stats::pchisq(2 * rstar * first, df, 2 * rho^2 * p$x0 * exp(h * T) / first) -
      X * p_t * stats::pchisq(2 * rstar * second, df, 2 * rho^2 * p$x0 * exp(h * T) / second)
    ifelse(rstar > 0, pmax(value, 0), 0)
  }
}

# Caps (omega = 1) and floors (-1) as portfolios of bond options.
short_rate_cap <- function(pricer, caplets, omega = 1) {
  option <- function(T, S, X, w) if (w > 0) pricer$call(T, S, X) else pricer$put(T, S, X)
  cap_from_bond_options(caplets, omega, option, pricer$today)
}

# A cap (omega = 1) or floor (-1) from bond options, option(T, S, X, w) a
# call (w = 1) or put (-1) expiring at T on the bond to S at strike X: the
# caplet on (t_{i-1}, t_i] with accrual a at strike K is (1 + K a) puts on
# the bond to t_i at strike 1 / (1 + K a) expiring at t_{i-1} (the
# floorlet: calls). Where 1 + K a is 0 or below the rate, whose 1 + L a is
# the bond's inverse, is always above the strike: the caplet is worth its
# forward P(0, t_{i-1}) - (1 + K a) P(0, t_i) and the floorlet nothing.
cap_from_bond_options <- function(caplets, omega, option, today) {
  scale <- 1 + caplets$strike * caplets$accrual
  live <- scale > 0
  value <- numeric(length(scale))
  if (any(live)) {
    value[live] <- scale[live] * option(caplets$resets[live], caplets$ends[live], 1 / scale[live],
                                        -omega)
  }
  if (omega > 0 && !all(live)) {
    value[!live] <- today(caplets$resets[!live]) - scale[!live] * today(caplets$ends[!live])
  }
  sum(value)
}

# The fixed leg of a swaption as a coupon bond: c_j = K a_j at each payment
# date t_j, and 1 more at the last.
leg_coupons <- function(leg, strike) {
  coupons <- strike * leg$accrual
  coupons[length(coupons)] <- coupons[length(coupons)] + 1
  coupons
}

# The payer's value when it is always exercised, P(0, T) - sum c_j P(0, t_j),
# the forward value of the swap A (S - K); the receiver's is then 0.
exercised_swaption <- function(today, expiry, leg, strike, omega) {
  if (omega < 0) return(0)
  today(expiry) - sum(leg_coupons(leg, strike) * today(leg$dates))
}

# A European payer (omega = 1) or receiver (-1) swaption by Jamshidian's
# decomposition: the payer is a put with strike 1 on the coupon bond paying
# c_j at t_j, so, where the bond is worth 1 at a single state x*, a sum of
# c_j puts (the receiver: calls) on its zero-coupon bonds with strikes
# X_j = P(T, t_j; x*). Each bond price A_j exp(-B_j x) falls with x and
# 0 < B_1 < ... < B_n, so sum c_j A_j exp(-B_j x) - 1 has as many roots as
# its coefficients (-1, c_1, ..., c_n, by rising B) change sign, at most
# one, whatever the signs of c_1, ..., c_{n-1} (Descartes' rule for sums of
# exponentials): with c_n = 1 + K a_n > 0, the bond falls through 1 once
# (from infinity; for CIR, from its value at x = 0, the lowest state) and
# the exercise set is x > x*, which the decomposition needs. Where c_n <= 0,
# or the bond is at most 1 at the lowest state, it never exceeds 1: the
# payer is always exercised.
jamshidian_swaption <- function(pricer, expiry, leg, strike, omega) {
  coupons <- leg_coupons(leg, strike)
  exercised <- function() exercised_swaption(pricer$today, expiry, leg, strike, omega)
  if (!(coupons[length(coupons)] > 0)) return(exercised())
  bonds <- pricer$bond_at(expiry, leg$dates)
  worth <- function(x) sum(coupons * bonds(x)) - 1
  low <- pricer$lowest_state
  if (is.finite(low) && worth(low) <= 0) return(exercised())
  start <- if (is.finite(low)) c(low, low + 0.1) else c(-0.1, 0.1)
  root <- stats::uniroot(worth, start, extendInt = "downX", tol = 1e-14)$root
  # Newton's steps to the last place, so that sum c_j X_j is 1 to rounding
  # and the payer less the receiver is the forward swap to rounding
  for (step in 1:3) {
    slope <- -sum(coupons * attr(bonds, "b") * bonds(root))
    if (!(is.finite(slope) && slope < 0)) break
    root <- root - worth(root) / slope
  }
  strikes <- bonds(root)
  option <- if (omega > 0) pricer$put else pricer$call
  sum(coupons * option(rep(expiry, length(strikes)), leg$dates, strikes))
}

# Model prices of quotes in a one-factor short-rate model; `instruments`
# (rate_instruments() of the quotes) may be given to save making them again.
short_rate_quote_prices <- function(pricer, quotes, call, instruments = NULL) {
  if (is.null(instruments)) instruments <- rate_instruments(quotes, call)
  vapply(instruments, function(item) {
    if (is.null(item$leg)) short_rate_cap(pricer, item$caplets, item$omega)
    else jamshidian_swaption(pricer, item$expiry, item$leg, item$strike, item$omega)
  }, 0)
}

# The dates and amounts of each quoted swaption or cap, which do not depend
# on the model; calibrate() makes them once and keeps them on its own copy
# of the quotes.
rate_instruments <- function(quotes, call) {
  kept <- attr(quotes, "instruments")
  if (!is.null(kept)) return(kept)
  frame <- checked_quotes(quotes, c("quorrin_swaption_quotes", "quorrin_cap_quotes"), call)
  curve <- attr(quotes, "curve")
  frequency <- attr(quotes, "frequency")
  # payers and caps 1, receivers and floors -1 (quotes made before rights had none)
  omega <- if (is.null(frame$right)) rep(1, nrow(frame)) else {
    ifelse(frame$right %in% c("receiver", "floor"), -1, 1)
  }
  lapply(seq_len(nrow(frame)), function(i) {
    if (inherits(quotes, "quorrin_swaption_quotes")) {
      list(expiry = frame$expiry[i], strike = frame$strike[i], omega = omega[i],
           leg = swap_leg(curve, frame$expiry[i], frame$tenor[i], frequency))
    } else {
      list(caplets = cap_caplets(curve, frame$maturity[i], frame$strike[i], frequency),
           omega = omega[i])
    }
  })
}

# The quotes as a plain data frame, or a refusal naming the kinds a model prices.
checked_quotes <- function(quotes, kinds, call) {
  if (!inherits(quotes, kinds) || !inherits(attr(quotes, "curve"), "quorrin_curve")) {
    refuse("quotes", sprintf("quotes made by %s, with their curve",
                             paste0(sub("quorrin_(.*)_quotes", "\\1_quotes()", kinds),
                                    collapse = " or ")), quotes, call)
  }
  check_curve_contents(attr(quotes, "curve"), call)
  unclass_quotes(quotes)
}
