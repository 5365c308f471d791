# Option values of a forward under the two quoting laws, per unit of
# discount factor (or annuity), and their inversion. `s` is the total
# volatility: sigma sqrt(T), in rate units for Bachelier, in log units for
# Black. `omega` is 1 for a call (payer), -1 for a put (receiver).

black_value <- function(forward, strike, s, omega = 1) {
  value <- omega * (forward - strike)
  value <- pmax(value, 0)
  positive <- s > 0
  if (any(positive)) {
    f <- rep_len(forward, length(s))[positive]
    k <- rep_len(strike, length(s))[positive]
    w <- rep_len(omega, length(s))[positive]
    v <- s[positive]
    d1 <- log(f / k) / v + v / 2
    d2 <- d1 - v
    # A total volatility that overflowed: the limit, not Inf - Inf.
    d2[is.infinite(v)] <- -Inf
    value[positive] <- w * (f * stats::pnorm(w * d1) - k * stats::pnorm(w * d2))
  }
  value
}

bachelier_value <- function(forward, strike, s, omega = 1) {
  value <- pmax(omega * (forward - strike), 0)
  positive <- s > 0
  if (any(positive)) {
    m <- rep_len(omega * (forward - strike), length(s))[positive]
    v <- s[positive]
    d <- m / v
    value[positive] <- m * stats::pnorm(d) + v * stats::dnorm(d)
  }
  value
}

# The value under one of the laws, "normal" (Bachelier) or "lognormal" (Black).
law_value <- function(type, forward, strike, s, omega = 1) {
  if (type == "normal") bachelier_value(forward, strike, s, omega)
  else black_value(forward, strike, s, omega)
}

# The total volatility s with law_value(type, forward, strike, s, omega) =
# value, one quote at a time. The value is first turned into that of the
# out-of-the-money side (put-call parity), whose logarithm rises strictly
# with s from -Inf at s = 0, so that a deep in- or out-of-the-money quote
# is solved to the same relative accuracy as one at the money. Values
# outside the no-arbitrage bounds are refused by the caller first.
implied_total_vol <- function(type, forward, strike, value, omega) {
  vapply(seq_along(value), function(i) {
    f <- forward[i]
    k <- strike[i]
    w <- omega[i]
    target <- value[i]
    if (w * (f - k) > 0) {
      target <- target - w * (f - k)
      w <- -w
    }
    if (target <= 0) return(0)
    scale <- if (type == "normal") max(abs(f - k), target) else 1
    solve_increasing(function(s) log(law_value(type, f, k, s, w)) - log(target), scale)
  }, 0)
}

# The root of `gap`, a function that rises strictly from gap(0) < 0 (-Inf
# allowed) through 0: Brent's method (stats::uniroot) in a bracket doubled
# from `scale` until it holds the root. A gap that stays negative over 200
# doublings (a value beyond what any volatility gives) is NA.
solve_increasing <- function(gap, scale) {
  high <- scale
  tries <- 0
  while (gap(high) < 0) {
    if (tries == 200) return(NA_real_)
    high <- high * 2
    tries <- tries + 1
  }
  low <- high / 2
  while (gap(low) >= 0) {
    if (gap(low) == 0 || low < 1e-300) return(low)
    high <- low
    low <- low / 2
  }
  # a value that underflows at `low`: move it up until its log is finite
  while (gap(low) == -Inf) {
    mid <- (low + high) / 2
    if (gap(mid) >= 0) high <- mid else low <- mid
  }
  stats::uniroot(gap, c(low, high), f.lower = gap(low), f.upper = gap(high),
                 tol = high * 1e-15, maxiter = 1000)$root
}

# The bounds of a value under a law: the intrinsic value (s = 0) and, for
# Black, the value of an infinite volatility (the forward for a call, the
# strike for a put); Bachelier values have no upper bound.
law_bounds <- function(type, forward, strike, omega) {
  lower <- pmax(omega * (forward - strike), 0)
  upper <- if (type == "normal") rep(Inf, length(lower)) else ifelse(omega > 0, forward, strike)
  list(lower = lower, upper = upper)
}
