# What a driver's increment tells of its Brownian shock, for the
# correlation rows of validate() (validate-correlation.R). A step's
# increment e, given the state before the step, is a function f(Z, U) of
# the driver's standard normal Z and of noise U of its own (independent of
# every driver); a driver's increments carry, step by step,
#   values     e;
#   mean       E[e | state];
#   slope      E[e Z | state] = E[f'(Z)] (Stein's identity);
#   curvature  E[e (Z^2 - 1) | state] = E[f''(Z)];
#   polynomial whether f is a polynomial of degree at most 2 in Z, so that
#              for two drivers of correlation rho, by Mehler's expansion,
#                E[(e_a - mean_a)(e_b - mean_b) | state]
#                  = rho slope_a slope_b + rho^2 / 2 curvature_a curvature_b
#              exactly once either of the two is;
#   exact      whether e is Z itself.
# A step whose increment says nothing of Z (no noise, or a state the set
# does not show) has e = mean = slope = curvature = 0.

# The increments of a driver; `note` says how they are read.
driver_increments <- function(values, mean = 0, slope = 1, curvature = 0, polynomial = TRUE,
                              exact = FALSE, note = "") {
  list(values = values, mean = mean, slope = slope, curvature = curvature,
       polynomial = polynomial, exact = exact, note = note)
}

# A driver whose increments are its shocks exactly.
exact_increments <- function(values, note = "") driver_increments(values, exact = TRUE, note = note)

# A driver whose correlation rows cannot be made, and why.
untested_increments <- function(reason) list(values = NULL, untested = reason)

# The moments of a step of the Cox-Ingersoll-Ross law dX = (t0 - t1 X) dt +
# t2 sqrt(X) dW of length delta from x, which the exact and the
# quadratic-exponential schemes share.
cir_step_moments <- function(x, t0, t1, t2, delta) {
  decay <- exp(-t1 * delta)
  g <- growth_factor(t1 * delta)
  list(mean = x * decay + t0 * delta * g,
       variance = x * t2^2 * decay * delta * g + t0 * t2^2 * (delta * g)^2 / 2,
       decay = decay, c = t2^2 * delta * g / 4)
}

# The mean and variance of X(t) under that law from x0.
cir_law_moments <- function(x0, t0, t1, t2, times) {
  m <- cir_step_moments(x0, t0, t1, t2, times)
  list(mean = m$mean, variance = m$variance)
}

# A step's increment is e = (x' - m) / s, the next value standardised by
# the step's mean and standard deviation, where s > 0; nothing elsewhere.
standardised_step <- function(now, after, moments) {
  s <- sqrt(moments$variance)
  live <- now > 0 | moments$mean > 0
  live <- live & is.finite(s) & s > 0
  list(e = ifelse(live, (after - moments$mean) / s, 0), s = s, live = live)
}

# The exact step with d = 4 t0 / t2^2 > 1: x' = c ((Z + sqrt(lambda))^2 + V),
# V a chi-square variate of d - 1 degrees of freedom and lambda = x k / c,
# a polynomial of degree 2 in Z: f' = 2 c (Z + sqrt(lambda)) / s, f'' = 2 c / s.
cir_exact_increments <- function(now, after, t0, t1, t2, delta) {
  moments <- cir_step_moments(now, t0, t1, t2, delta)
  step <- standardised_step(now, after, moments)
  live <- step$live
  root <- sqrt(pmax(now, 0) * moments$decay * moments$c)
  driver_increments(step$e, slope = ifelse(live, 2 * root / step$s, 0),
                    curvature = ifelse(live, 2 * moments$c / step$s, 0),
                    note = "the exact step's noncentral chi-square, by its normal part")
}

# The quadratic-exponential step of models/cir.h, with psi = s^2 / m^2:
#   psi <= 1.5: x' = a (beta + Z)^2, f' = 2 a (beta + Z) / s, f'' = 2 a / s;
#   psi >  1.5: x' = m / (1 - p) log((1 - p) / (1 - Phi(Z))) for Z > q =
#               Phi^-1(p), else 0: E[f'] = m R1(q) / s, E[f''] = m R2(q) / s
#               (qe_exponential_moments()), not a polynomial.
cir_qe_increments <- function(now, after, t0, t1, t2, delta) {
  moments <- cir_step_moments(now, t0, t1, t2, delta)
  m <- moments$mean
  step <- standardised_step(now, after, moments)
  psi <- moments$variance / m^2
  quadratic <- psi <= 1.5
  two_over_psi <- 2 / psi
  live <- step$live & is.finite(psi) & (!quadratic | two_over_psi <= .Machine$double.xmax)
  beta2 <- (two_over_psi - 1) + sqrt(two_over_psi) * sqrt(pmax(two_over_psi - 1, 0))
  a <- m / (1 + beta2)
  exponential <- live & !quadratic
  ratios <- qe_exponential_moments(-stats::qnorm(2 / (psi[exponential] + 1)))
  r1 <- r2 <- numeric(length(psi))
  r1[exponential] <- ratios$r1
  r2[exponential] <- ratios$r2
  slope <- ifelse(quadratic, 2 * a * sqrt(pmax(beta2, 0)), m * r1) / step$s
  curvature <- ifelse(quadratic, 2 * a, m * r2) / step$s
  values <- step$e
  values[!live] <- 0
  dim(slope) <- dim(curvature) <- dim(quadratic) <- dim(values)
  shocks <- driver_increments(values, slope = ifelse(live, slope, 0),
                              curvature = ifelse(live, curvature, 0),
                              polynomial = quadratic | !live,
                              note = "the quadratic-exponential step, by its normal")
  # P(x' > 0 | x): 1 - p = 2 / (psi + 1) on the exponential branch.
  shocks$positive <- ifelse(live, ifelse(quadratic, 1, 2 / (psi + 1)), 0 + (after > 0))
  shocks
}

# The full-truncation Euler step from x > 0: x' = max(x + (t0 - t1 x) delta
# + t2 sqrt(x delta) Z, 0), so e = (x' - A) / B = max(Z, cut) with
# A = x + (t0 - t1 x) delta, B = t2 sqrt(x delta), cut = -A / B:
# E[e] = phi(cut) + cut Phi(cut), E[f'] = 1 - Phi(cut), E[f''] = phi(cut).
# From x = 0 the state the step starts from is not in the set.
cir_euler_increments <- function(now, after, t0, t1, t2, delta) {
  live <- now > 0
  A <- now + (t0 - t1 * now) * delta
  B <- t2 * sqrt(pmax(now, 0) * delta)
  cut <- ifelse(live, -A / B, 0)
  censored <- stats::pnorm(cut)
  # Where Phi(cut) is 0 in double precision e is Z itself.
  linear <- !live | censored == 0
  driver_increments(ifelse(live, (after - A) / B, 0),
                    mean = ifelse(live, stats::dnorm(cut) + ifelse(linear, 0, cut * censored), 0),
                    slope = ifelse(live, stats::pnorm(cut, lower.tail = FALSE), 0),
                    curvature = ifelse(linear, 0, stats::dnorm(cut)),
                    polynomial = linear,
                    note = "the Euler step's normal, censored where the rate is truncated at 0")
}

# R1(q) = E[h(Z) | Z > q] and R2(q) = E[Z h(Z) | Z > q], h = phi / (1 - Phi)
# the normal hazard: the slope and curvature of the exponential branch per
# unit of m. Tabulated once on q in [-1, 39] (1 - p = 1 - Phi(q) spans
# (0, 0.8] there, down to below the smallest double) by adaptive quadrature
# to 1e-13, and read by cubic splines, whose error at the table's step is
# below 1e-10.
qe_exponential_moments <- function(q) {
  table <- qe_exponential_table()
  q <- pmin(pmax(q, table$from), table$to)
  list(r1 = table$r1(q), r2 = table$r2(q))
}

qe_exponential_table <- local({
  cached <- NULL
  function() {
    if (!is.null(cached)) return(cached)
    nodes <- seq(-1, 39, by = 1 / 64)
    tail <- function(z) stats::pnorm(z, lower.tail = FALSE, log.p = TRUE)
    ratio <- function(q, power) {
      width <- 1 / max(1, q)
      # z = q + t width: the integrand decays as exp(-t) for large q.
      integrand <- function(t) {
        z <- q + t * width
        z^power * exp(2 * stats::dnorm(z, log = TRUE) - tail(z) - tail(q)) * width
      }
      stats::integrate(integrand, 0, Inf, rel.tol = 1e-13, subdivisions = 1000L)$value
    }
    r1 <- vapply(nodes, ratio, 0, power = 0)
    r2 <- vapply(nodes, ratio, 0, power = 1)
    cached <<- list(from = nodes[1], to = nodes[length(nodes)],
                    r1 = stats::splinefun(nodes, r1, method = "fmm"),
                    r2 = stats::splinefun(nodes, r2, method = "fmm"))
    cached
  }
})

# The expected log jump size of a jump law and its second moment: a step's
# total log jump has mean and variance lambda delta times them.
mean_log_jump <- function(jumps) {
  if (jumps$model == "lognormal") {
    return(log1p(jumps$mu_jump) - jumps$sigma_jump^2 / 2)
  }
  up <- if (is.finite(jumps$eta_up)) jumps$p_up / jumps$eta_up else 0
  down <- if (is.finite(jumps$eta_down)) (1 - jumps$p_up) / jumps$eta_down else 0
  up - down
}

second_moment_log_jump <- function(jumps) {
  if (jumps$model == "lognormal") {
    return(mean_log_jump(jumps)^2 + jumps$sigma_jump^2)
  }
  up <- if (is.finite(jumps$eta_up)) 2 * jumps$p_up / jumps$eta_up^2 else 0
  down <- if (is.finite(jumps$eta_down)) 2 * (1 - jumps$p_up) / jumps$eta_down^2 else 0
  up + down
}
