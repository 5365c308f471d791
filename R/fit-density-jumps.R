# The density of one step's log return of geometric Brownian motion with
# jumps, in logs.
#
# Over a step of length delta the log return is
#   m + s Z + (sum of the N log jump sizes of the step),
# with m = (mu - sigma^2 / 2) delta, s = sigma sqrt(delta), Z standard
# normal and N Poisson with mean lambda delta: a Poisson mixture over the
# number of jumps. The mixture is summed over N = 0, ..., K, with K the
# smallest count for which P(N > K) <= 1e-14 (at least 1). Every term of the
# mixture is a normal density smoothed by the jumps, so no term exceeds
# 1 / (s sqrt(2 pi)), and what the truncation leaves out adds at most
# P(N > K) / (s sqrt(2 pi)) to the density at any point.
#
# Log-normal jumps: the term of n jumps is the normal density with mean
# m + n m_J and variance s^2 + n sigma_J^2, m_J = log(1 + mu_jump) -
# sigma_J^2 / 2.
#
# Double-exponential jumps: the sum of n jumps, i of them upward, is a
# difference of gamma variables with integer shapes; by partial fractions
# of its characteristic function it is a mixture of Gamma(k, eta_up)
# variables and of negated Gamma(k, eta_down) variables, k = 1, ..., n,
# with the weights (omega_up = eta_up / (eta_up + eta_down),
# omega_down = 1 - omega_up) of up_weights() below. A normal plus a
# Gamma(k, eta) variable has the closed-form density
#   (eta s)^k exp((eta s)^2 / 2 - eta w) Hh_{k-1}(eta s - w / s) / (s sqrt(2 pi))
# at distance w from m, with the Hh functions
# Hh_n(z) = integral_z^Inf (t - z)^n / n! exp(-t^2 / 2) dt (Kou 2002). They
# are computed through their ratios, in the direction in which the
# recurrence n Hh_n = Hh_{n-2} - z Hh_{n-1} is stable: forward for small z,
# backward from far above K for larger z (see log_hh()).

jump_tail <- 1e-14

# The number of jumps per step the density sums over, for a Poisson mean of
# `rate` jumps per step.
jump_terms <- function(rate) max(1L, as.integer(stats::qpois(jump_tail, rate, lower.tail = FALSE)))

# The bound on what the truncation at K jumps leaves out of the density.
truncation_bound <- function(rate, K, s) {
  stats::ppois(K, rate, lower.tail = FALSE) / (s * sqrt(2 * pi))
}

# Row-wise log(sum(exp(.))) of a matrix of log terms.
log_sum_exp <- function(terms) {
  top <- terms[cbind(seq_len(nrow(terms)), max.col(terms, ties.method = "first"))]
  top[!is.finite(top)] <- 0
  top + log(rowSums(exp(terms - top)))
}

# Log density of the log returns `r` over a step `delta`, summed over at
# most K jumps. `jumps` is a law as jumps_lognormal() or jumps_double_exp()
# make it (the class is not needed).
log_density_jumps <- function(r, mu, sigma, jumps, delta, K) {
  m <- (mu - sigma^2 / 2) * delta
  s <- sigma * sqrt(delta)
  counts <- 0:K
  log_pois <- stats::dpois(counts, jumps$lambda * delta, log = TRUE)
  if (jumps$model == "lognormal") {
    mean_jump <- log1p(jumps$mu_jump) - jumps$sigma_jump^2 / 2
    terms <- vapply(counts, function(n) {
      log_pois[n + 1] + stats::dnorm(r, m + n * mean_jump, sqrt(s^2 + n * jumps$sigma_jump^2),
                                     log = TRUE)
    }, numeric(length(r)))
    return(log_sum_exp(matrix(terms, length(r))))
  }
  w <- r - m
  pois <- exp(log_pois)
  up <- up_weights(K, jumps$p_up, jumps$eta_up, jumps$eta_down)
  down <- up_weights(K, 1 - jumps$p_up, jumps$eta_down, jumps$eta_up)
  # Weight of each gamma shape k, over all counts n >= k.
  weight_up <- as.vector(pois[-1] %*% up)
  weight_down <- as.vector(pois[-1] %*% down)
  terms <- cbind(log_pois[1] + stats::dnorm(w, 0, s, log = TRUE),
                 log_normal_gamma(w, s, jumps$eta_up, K) + rep(log(weight_up), each = length(w)),
                 log_normal_gamma(-w, s, jumps$eta_down, K) +
                   rep(log(weight_down), each = length(w)))
  log_sum_exp(terms)
}

# Matrix [n, k] (n, k = 1, ..., K) of the probability that the sum of n
# double-exponential jumps is the Gamma(k, eta) variable of their upward
# side, for jumps upward with probability p at rate eta and downward at rate
# eta_other. Of n jumps, i are upward with binomial probability; for i < n,
# a sum of i upward and n - i downward jumps is its upward Gamma(k) part
# with probability choose(n - k - 1, i - k) omega^(i - k) omega_other^(n - i),
# omega = eta / (eta + eta_other); all upward (i = n) is Gamma(n).
up_weights <- function(K, p, eta, eta_other) {
  weights <- matrix(0, K, K)
  if (p == 0) return(weights)
  log_omega <- log(eta) - log(eta + eta_other)
  log_omega_other <- log(eta_other) - log(eta + eta_other)
  for (n in seq_len(K)) {
    weights[n, n] <- p^n
    if (n < 2 || p == 1) next
    i <- rep(seq_len(n - 1), n - 1)
    k <- rep(seq_len(n - 1), each = n - 1)
    keep <- i >= k
    i <- i[keep]
    k <- k[keep]
    log_terms <- stats::dbinom(i, n, p, log = TRUE) + lchoose(n - k - 1, i - k) +
      (i - k) * log_omega + (n - i) * log_omega_other
    weights[n, seq_len(n - 1)] <- vapply(seq_len(n - 1), function(j) sum(exp(log_terms[k == j])),
                                         numeric(1))
  }
  weights
}

# Matrix [length(w), K] of the log density at w of s Z + G, G ~ Gamma(k, eta),
# k = 1, ..., K.
log_normal_gamma <- function(w, s, eta, K) {
  if (!is.finite(eta)) return(matrix(-Inf, length(w), K))
  a <- eta * s
  z <- a - w / s
  rep(seq_len(K) * log(a), each = length(w)) + (a^2 / 2 - eta * w) + log_hh(z, K) -
    log(s * sqrt(2 * pi))
}

# Matrix [length(z), K] of log Hh_n(z), n = 0, ..., K - 1, from log Hh_0
# and the ratios rho_n = Hh_n / Hh_{n-1}. The ratios follow
# rho_n = (1 / rho_{n-1} - z) / n forward and
# rho_{n-1} = 1 / (z + n rho_n) backward. Forward is free of cancellation
# for z <= 0; for z > 0 Hh_n(z) is the recurrence's minimal solution, and
# forward loses accuracy by a factor of about 10^(0.75 z sqrt(K)) (measured
# against numerical integration), so it is used only up to
# z = max(1/2, 5 / sqrt(K)), where the loss stays near 1e-12 or below.
# Backward contracts the error of its start by about
# exp(-4 z (sqrt(N) - sqrt(K))) over the steps from N down to K; N is
# chosen so that this is below 1e-24 for every z it is used for, which
# leaves less than 1e-14 of the start's error (measured against a start
# 20000 steps further up).
log_hh <- function(z, K) {
  out <- matrix(0, length(z), K)
  log_hh0 <- 0.5 * log(2 * pi) + stats::pnorm(-z, log.p = TRUE)
  out[, 1] <- log_hh0
  if (K == 1) return(out)
  limit <- max(0.5, 5 / sqrt(K))
  forward <- z <= limit
  if (any(forward)) {
    zf <- z[forward]
    # Hh_1 = Hh_{-1} - z Hh_0, with Hh_{-1}(z) = exp(-z^2 / 2).
    rho <- exp(log1p(-zf * exp(log_hh0[forward] + zf^2 / 2)) - log_hh0[forward] - zf^2 / 2)
    # For z <= 0 both parts of Hh_1 are positive; sum them without
    # leaving the log scale, where exp(z^2 / 2) would overflow.
    neg <- zf < 0
    if (any(neg)) {
      zn <- zf[neg]
      h0 <- log_hh0[forward][neg]
      lt <- log(-zn) + h0
      hm <- -zn^2 / 2
      top <- pmax(lt, hm)
      rho[neg] <- exp(top + log(exp(lt - top) + exp(hm - top)) - h0)
    }
    sums <- log(rho)
    out[forward, 2] <- log_hh0[forward] + sums
    if (K > 2) {
      for (n in 2:(K - 1)) {
        rho <- (1 / rho - zf) / n
        sums <- sums + log(rho)
        out[forward, n + 1] <- log_hh0[forward] + sums
      }
    }
  }
  backward <- which(!forward)
  if (length(backward) > 0) {
    zb <- z[backward]
    top <- ceiling((sqrt(K) + 14 / limit)^2)
    rho <- (-zb + sqrt(zb^2 + 4 * (top + 1))) / (2 * (top + 1))
    ratios <- matrix(0, length(zb), K - 1)
    for (n in top:2) {
      rho <- 1 / (zb + n * rho)
      # rho now holds rho_{n-1}; keep rho_1 .. rho_{K-1}.
      if (n <= K) ratios[, n - 1] <- rho
    }
    sums <- log_hh0[backward]
    for (n in seq_len(K - 1)) {
      sums <- sums + log(ratios[, n])
      out[backward, n + 1] <- sums
    }
  }
  out
}
