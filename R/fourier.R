# European call prices from the characteristic function of the log price,
# for any model that has one (Heston and Bates, and Kou's jump diffusion),
# each strike's price to a tolerance of its own.
#
# With X = log(S_T / F), F the forward, phi_X its characteristic function
# and k = log(K / F), Lewis's (2001) contour Im u = -1/2 (inside the strip
# of every model with a finite forward, since E[(S_T / F)^(1/2)] <= 1)
# gives the undiscounted call price
#   c = F - sqrt(F K) / pi int_0^Inf Re[exp(-i u k) phi_X(u - i/2)] / (u^2 + 1/4) du.
# A Black-Scholes price of total variance s^2 is the same integral with
# phi_X(u - i/2) = exp(-s^2 (u^2 + 1/4) / 2), so
#   c = c_BS(s) + sqrt(F K) / pi int_0^Inf Re[exp(-i u k) (exp(-s^2 (u^2 + 1/4) / 2)
#       - phi_X(u - i/2))] / (u^2 + 1/4) du,
# with s^2 = -8 log phi_X(-i/2), the Gaussian that agrees with the model
# at u = 0: the integral is then of the model's departure from
# Black-Scholes only, small in the deep wings and at short maturities.
#
# The half line is mapped onto t in [0, 1) by u = t / ((1 - t) s) and
# integrated by 15-point Gauss-Kronrod rules on dyadic panels of t. Each
# strike refines its own panels: while the sum of its panels' error
# estimates |Kronrod - Gauss| exceeds its tolerance, it halves every panel
# whose estimate exceeds the tolerance's share of the panel's width. A
# strike's price is thus decided by its own integrand alone; the
# characteristic function is evaluated once per panel for all the strikes
# of the call that use that panel, and each strike sums its own panels in
# the order of its own refinement, so a price is the same, bit for bit,
# alone and among other strikes.

# The tolerance of each undiscounted price: an error at most this relative
# part of its time value c - max(F - K, 0) (the price of the option out of
# the money, call or put), or this absolute part of max(F, K), whichever
# is larger.
fourier_tolerance <- list(relative = 1e-10, absolute = 1e-13)

# Panels start at this dyadic level (2^4 panels); a strike that would
# halve a panel of the deepest level, or hold more panels than `panels`,
# has failed.
fourier_levels <- list(first = 4, deepest = 40, panels = 20000)

# Gauss-Kronrod (7, 15): the Kronrod nodes on [-1, 1], the Kronrod weights,
# and the Gauss weights at the Gauss nodes (every other node), 0 elsewhere.
gauss_kronrod_15 <- local({
  half_nodes <- c(0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                  0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                  0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                  0.207784955007898467600689403773245, 0)
  half_kronrod <- c(0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
                    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
                    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
                    0.204432940075298892414161999234649, 0.209482141084727828012999174891714)
  half_gauss <- c(0, 0.129484966168869693270611432679082, 0, 0.279705391489276667901467771423780,
                  0, 0.381830050505118944950369775488975, 0, 0.417959183673469387755102040816327)
  both_sides <- function(x, sign = 1) c(sign * x[1:7], x[8], rev(x[1:7]))
  list(nodes = both_sides(half_nodes, -1), kronrod = both_sides(half_kronrod),
       gauss = both_sides(half_gauss))
})

# Call prices at strikes K (a vector) for one maturity T, discount factor
# exp(-r T), phi the characteristic function of log S_T (vectorised over
# complex u). A price that rounding puts outside the no-arbitrage bounds,
# max(F - K, 0) <= c <= F (undiscounted), by no more than its tolerance is
# set to the bound; one outside by more, or whose quadrature cannot reach
# its tolerance, is an error of class "quorrin_fourier_inaccurate". A
# characteristic function that leaves double range gives NaN prices, for
# the callers to refuse.
fourier_call <- function(phi, K, T, r) {
  forward <- Re(phi(-1i))
  s2 <- -8 * log(Re(phi(-0.5i)) / sqrt(forward))
  if (!(is.finite(forward) && forward > 0 && is.finite(s2) && s2 > 0)) {
    return(rep(NaN, length(K)))
  }
  n <- length(K)
  k <- log(K / forward)
  scale <- sqrt(forward * K) / pi
  control <- black_value(forward, K, rep(sqrt(s2), n))
  intrinsic <- pmax(forward - K, 0)
  tolerance_of <- function(price) {
    pmax(fourier_tolerance$relative * abs(price - intrinsic),
         fourier_tolerance$absolute * pmax(forward, K))
  }
  panels <- fourier_panels(phi, forward, s2)
  rule <- gauss_kronrod_15
  first <- fourier_levels$first
  # The panels to evaluate, (strike, level, index), and `open`, the panels
  # of the strikes still refining with their Kronrod values and error
  # estimates, grouped by strike in the order of each strike's own history.
  todo <- list(strike = rep(seq_len(n), each = 2^first), level = rep(first, 2^first * n),
               index = rep(seq_len(2^first) - 1, n))
  open <- list(strike = integer(0), level = numeric(0), index = numeric(0), value = numeric(0),
               error = numeric(0))
  price <- rep(NA_real_, n)
  repeat {
    nodes <- panels(todo$level, todo$index)
    phase <- nodes$u * rep(k[todo$strike], each = 15)
    v <- Re(nodes$h) * cos(phase) + Im(nodes$h) * sin(phase)
    half <- 2^-(todo$level + 1)
    value <- colSums(rule$kronrod * v) * half
    error <- abs(value - colSums(rule$gauss * v) * half)
    # A panel across which exp(-i u k) turns more than once is not
    # resolved, and its two rules may agree by chance: its error is then
    # bounded by the integral of |h| instead.
    unresolved <- k[todo$strike] != 0 & abs(k[todo$strike]) * nodes$span > 2 * pi
    error[unresolved] <- pmax(error[unresolved], nodes$magnitude[unresolved] * half[unresolved])
    open <- Map(c, open, list(todo$strike, todo$level, todo$index, value, error))
    open <- lapply(open, `[`, order(open$strike, method = "radix"))
    guess <- control + scale * sum_by_strike(open$value, open$strike, n)
    estimate <- scale * sum_by_strike(open$error, open$strike, n)
    tolerance <- tolerance_of(guess)
    refining <- tabulate(open$strike, n) > 0
    done <- refining & !(is.finite(guess) & is.finite(estimate) & estimate > tolerance)
    price[done] <- ifelse(is.finite(guess[done]) & is.finite(estimate[done]), guess[done], NaN)
    open <- lapply(open, `[`, !done[open$strike])
    if (!length(open$strike)) break
    halve <- scale[open$strike] * open$error > tolerance[open$strike] * 2^-open$level
    panels_after <- tabulate(open$strike, n) + tabulate(open$strike[halve], n)
    too_deep <- tabulate(open$strike[halve & open$level >= fourier_levels$deepest], n) > 0
    failed <- which(panels_after > fourier_levels$panels | too_deep)
    if (length(failed)) {
      j <- failed[1]
      fourier_failure(K[j], T, sprintf(paste("did not reach its tolerance (error estimate %s,",
                                             "tolerance %s)"),
                                       format(estimate[j] * exp(-r * T), digits = 3),
                                       format(tolerance[j] * exp(-r * T), digits = 3)))
    }
    todo <- list(strike = rep(open$strike[halve], each = 2),
                 level = rep(open$level[halve] + 1, each = 2),
                 index = as.vector(rbind(2 * open$index[halve], 2 * open$index[halve] + 1)))
    open <- lapply(open, `[`, !halve)
  }
  fourier_bounded(price, forward, K, T, tolerance_of(price)) * exp(-r * T)
}

# The sums of x over each of the n strikes, x grouped by strike: each
# strike's values in their order, then zeros, which leave a sum as it is,
# so a strike's sum does not depend on the others'.
sum_by_strike <- function(x, strike, n) {
  count <- tabulate(strike, n)
  rows <- matrix(0, max(count, 1), n)
  rows[cbind(seq_along(x) - (cumsum(count) - count)[strike], strike)] <- x
  colSums(rows)
}

# The Gauss-Kronrod nodes of dyadic panels (level, index) of t in [0, 1),
# u = t / ((1 - t) s), and at them the integrand of the call price less
# its oscillation exp(-i u k):
#   h = (exp(-s^2 (u^2 + 1/4) / 2) - phi_X(u - i/2)) / (u^2 + 1/4) du/dt,
# as 15-row matrices, one column per panel asked, with each panel's width
# in u (`span`) and its Kronrod sum of |h| over a half-width
# (`magnitude`). Each panel's nodes and values are computed once per call
# and depend on the panel alone.
fourier_panels <- function(phi, forward, s2) {
  scale <- 1 / sqrt(s2)
  known <- numeric(0)
  u_known <- matrix(0, 15, 0)
  h_known <- matrix(0i, 15, 0)
  span_known <- numeric(0)
  magnitude_known <- numeric(0)
  function(level, index) {
    key <- 2^level + index
    fresh <- !duplicated(key) & !(key %in% known)
    if (any(fresh)) {
      half <- 2^-(level[fresh] + 1)
      centre <- (2 * index[fresh] + 1) * half
      t <- outer(gauss_kronrod_15$nodes, half) + rep(centre, each = 15)
      u <- scale * t / (1 - t)
      psi <- phi(u - 0.5i) * exp(-1i * u * log(forward)) / sqrt(forward)
      z <- u^2 + 0.25
      h <- matrix((exp(-s2 / 2 * z) - psi) / z * (scale / (1 - t)^2), 15)
      left <- centre - half
      right <- centre + half
      known <<- c(known, key[fresh])
      u_known <<- cbind(u_known, matrix(u, 15))
      h_known <<- cbind(h_known, h)
      span_known <<- c(span_known, scale * (right / (1 - right) - left / (1 - left)))
      magnitude_known <<- c(magnitude_known, colSums(gauss_kronrod_15$kronrod * Mod(h)))
    }
    column <- match(key, known)
    list(u = u_known[, column, drop = FALSE], h = h_known[, column, drop = FALSE],
         span = span_known[column], magnitude = magnitude_known[column])
  }
}

# Prices within the no-arbitrage bounds max(F - K, 0) <= c <= F: one
# outside by rounding (no more than its tolerance) is set to the bound,
# one outside by more is an error.
fourier_bounded <- function(price, forward, K, T, tolerance) {
  lower <- pmax(forward - K, 0)
  outside <- is.finite(price) & (price < lower - tolerance | price > forward + tolerance)
  if (any(outside)) {
    j <- which(outside)[1]
    fourier_failure(K[j], T, sprintf(paste("came out at %s (undiscounted), outside the",
                                           "no-arbitrage bounds [%s, %s] by more than its",
                                           "tolerance"),
                                     format(price[j], digits = 15), format(lower[j], digits = 15),
                                     format(forward, digits = 15)))
  }
  pmin(pmax(price, lower), forward)
}

fourier_failure <- function(strike, maturity, what) {
  stop(errorCondition(sprintf(paste("The Fourier integral of the call at strike %s and maturity",
                                    "%s %s: the characteristic function is too irregular for",
                                    "these parameters; bring the strikes, maturities and",
                                    "parameters nearer the usual scale."),
                              format(strike, digits = 15), format(maturity, digits = 15), what),
                      class = c("quorrin_fourier_inaccurate", "quorrin_numerical_failure",
                                "quorrin_bad_argument"),
                      call = NULL))
}
