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

# The total volatilities s with law_value(type, forward, strike, s, omega) =
# value, all quotes at once. Each value is first turned into that of the
# out-of-the-money side (put-call parity), whose logarithm rises strictly
# with s from -Inf at s = 0, so that a deep in- or out-of-the-money quote
# is solved to the same relative accuracy as one at the money. Values
# outside the no-arbitrage bounds are refused by the caller first.
implied_total_vol <- function(type, forward, strike, value, omega) {
  n <- length(value)
  f <- rep_len(forward, n)
  k <- rep_len(strike, n)
  w <- rep_len(omega, n)
  flip <- w * (f - k) > 0
  target <- ifelse(flip, value - w * (f - k), value)
  w[flip] <- -w[flip]
  scale <- if (type == "normal") pmax(abs(f - k), target) else rep(1, n)
  solve_increasing(function(s, i) log(law_value(type, f[i], k[i], s, w[i])) - log(target[i]),
                   scale, target > 0)
}

# The roots of gap(s, i), which for each quote i rises strictly in its
# volatility s from gap(0) < 0 (-Inf allowed) through 0, for all quotes at
# once (gap takes a vector of volatilities and the quotes' numbers). A
# bracket [h / 2, h] is found from `scale`: h is raised by a factor of
# 2 exp(-gap(h)) (at least doubled, at most 2^16 times; the gap is a
# log-ratio of values) or halved. Then the Illinois method (regula falsi
# that halves the kept end's gap when one end keeps being kept) closes the
# bracket to 4 units of the last place, with a bisection step where the
# secant gives no point inside the bracket (at a gap of -Inf, a value that
# underflows) and every fourth step, so that the bracket at least halves
# every four evaluations. The root is 0 where `solvable` is FALSE (a value
# at or below the intrinsic), and NA where the gap stays negative over 200
# raises (a value beyond what any volatility gives).
solve_increasing <- function(gap, scale, solvable) {
  gaps <- function(s, i) {
    g <- gap(s, i)
    g[is.na(g)] <- Inf
    g
  }
  root <- ifelse(solvable, NA_real_, 0)
  high <- as.double(scale)
  f_high <- rep(NA_real_, length(high))
  open <- which(solvable)
  for (tries in 0:200) {
    if (!length(open)) break
    g <- gaps(high[open], open)
    f_high[open] <- g
    up <- g < 0
    raise <- pmin(2 * exp(pmin(-g[up], 700)), 2^16)
    high[open[up]] <- if (tries == 200) NA_real_ else pmin(high[open[up]] * raise, 1e300)
    open <- open[up]
  }
  low <- high / 2
  f_low <- rep(NA_real_, length(low))
  open <- which(solvable & !is.na(high))
  while (length(open)) {
    g <- gaps(low[open], open)
    f_low[open] <- g
    stop_here <- g == 0 | (g > 0 & low[open] < 1e-300)
    root[open[stop_here]] <- low[open[stop_here]]
    down <- open[g > 0 & !stop_here]
    high[down] <- low[down]
    f_high[down] <- f_low[down]
    low[down] <- low[down] / 2
    open <- down
  }
  open <- which(solvable & !is.na(high) & is.na(root))
  kept <- integer(length(high))  # -1: the low end was kept last, 1: the high end
  step <- 0
  while (length(open)) {
    step <- step + 1
    a <- low[open]
    b <- high[open]
    fa <- f_low[open]
    fb <- f_high[open]
    c <- b - fb * (b - a) / (fb - fa)
    secant <- step %% 4 != 0 & is.finite(c) & c > a & c < b
    c[!secant] <- (a[!secant] + b[!secant]) / 2
    fc <- gaps(c, open)
    exact <- fc == 0
    root[open[exact]] <- c[exact]
    below <- fc < 0
    move_low <- open[below]
    move_high <- open[!below & !exact]
    # Illinois: the end kept twice running has its gap halved.
    f_high[move_low] <- ifelse(kept[move_low] == 1, f_high[move_low] / 2, f_high[move_low])
    f_low[move_high] <- ifelse(kept[move_high] == -1, f_low[move_high] / 2, f_low[move_high])
    low[move_low] <- c[below]
    f_low[move_low] <- fc[below]
    kept[move_low] <- 1L
    high[move_high] <- c[!below & !exact]
    f_high[move_high] <- fc[!below & !exact]
    kept[move_high] <- -1L
    settled <- !exact & high[open] - low[open] <= 4 * .Machine$double.eps * high[open]
    root[open[settled]] <- high[open[settled]]
    open <- open[!(exact | settled)]
  }
  root
}

# The bounds of a value under a law: the intrinsic value (s = 0) and, for
# Black, the value of an infinite volatility (the forward for a call, the
# strike for a put); Bachelier values have no upper bound.
law_bounds <- function(type, forward, strike, omega) {
  lower <- pmax(omega * (forward - strike), 0)
  upper <- if (type == "normal") rep(Inf, length(lower)) else ifelse(omega > 0, forward, strike)
  list(lower = lower, upper = upper)
}
