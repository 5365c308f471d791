# The mean of the trapezoid deflator on the grid t_k = k delta, k = 0..steps,
# of an unshifted short rate x started at x0:
#   L_k = log E[exp(-S_k)],  S_k = sum over i < k of (x_i + x_{i+1}) delta / 2,
# so S_k = delta (x_0 / 2 + x_1 + ... + x_{k-1} + x_k / 2) and L_0 = 0. Each
# function returns L_0..L_steps: a vector for one start value, a matrix
# (time point, start value) for several, as L_k is affine in x0.

# CIR dx = (t1 - t2 x) dt + t3 sqrt(x) dW under its exact transition law.
# With h = delta, K = exp(-t2 h), c = t3^2 (1 - K) / (4 t2) and
# d = 4 t1 / t3^2,
#   log E[exp(-u x_{j+1}) | x_j] = -(d/2) log1p(2 u c) - phi(u) x_j,
#   phi(u) = u K / (1 + 2 u c),
# so the backward recursion from x_k to x_0 carries one coefficient u: on
# x_k it is v_0 = delta / 2, one step back v_{m+1} = delta + phi(v_m) (a
# sequence that does not depend on k), and on x_0 it is delta / 2 +
# phi(v_{k-1}). Hence, in O(steps),
#   L_k = -sum over m < k of (d/2) log1p(2 c v_m) - (delta / 2 + phi(v_{k-1})) x0.
# The terms are written without cancellation at any speed and volatility:
# with q(y) = expm1(y) / y (1 at y = 0, speed_factor()), c = t3^2 h q(-t2 h) / 4,
#   phi(u) = u / (exp(t2 h) + 2 u t3^2 h q(t2 h) / 4)   (c / K = t3^2 h q(t2 h) / 4),
#   (d/2) log1p(2 c v) = t1 h q(-t2 h) v log1p(2 c v) / (2 c v),
# the last with log1p(z) / z = 1 at z = 0, which gives the deterministic
# limit t3 = 0 (phi(u) = u K, the drift term t1 h q(-t2 h) v); for z > 1 it
# is (2 t1 / t3^2) log1p(z), which stays right when c overflows.
cir_trapezoid_log_mean <- function(x0, theta, delta, steps) {
  h <- delta
  s2 <- theta[3] * theta[3]
  c <- s2 * h * speed_factor(-theta[2] * h) / 4
  growth <- exp(theta[2] * h)
  c_over_k <- s2 * h * speed_factor(theta[2] * h) / 4
  mean_step <- theta[1] * h * speed_factor(-theta[2] * h)
  phi <- function(u) u / (growth + 2 * u * c_over_k)
  if (steps == 0) return(affine_in_start(0, 0, x0))
  v <- numeric(steps)
  v[1] <- delta / 2
  for (m in seq_len(steps - 1)) v[m + 1] <- delta + phi(v[m])
  z <- 2 * c * v
  terms <- numeric(steps)
  if (theta[1] != 0) {
    small <- z <= 1
    terms[small] <- mean_step * v[small] * ifelse(z[small] == 0, 1, log1p(z[small]) / z[small])
    terms[!small] <- (2 * theta[1] / s2) * log1p(z[!small])
  }
  affine_in_start(c(0, -cumsum(terms)), c(0, delta / 2 + phi(v)), x0)
}

# The Euler recursion of OU, x_{i+1} = a x_i + t1 delta + s e_i with
# a = 1 - t2 delta, s = t3 sqrt(delta) and e_i iid N(0, 1). S_k is Gaussian,
# so L_k = -E[S_k] + Var[S_k] / 2.
# Mean: E[x_j] = a^j x0 + t1 delta G_j with G_0 = 0, G_{j+1} = a G_j + 1,
# and E[S_k] is the trapezoid sum of these means.
# Variance: x_j carries a^(j-1-i) s e_i for i < j, so the coefficient of e_i
# in S_k is s delta H_{k-1-i} with H_n = G_n + a^n / 2, that is
# H_0 = 1/2, H_{n+1} = a H_n + 1 (exact for any a, also a <= 0), and
#   Var[S_k] = t3^2 delta^3 sum over n < k of H_n^2.
ou_euler_trapezoid_log_mean <- function(x0, theta, delta, steps) {
  a <- 1 - theta[2] * delta
  power <- numeric(steps + 1)
  geometric <- numeric(steps + 1)
  coefficient <- numeric(max(steps, 1))
  power[1] <- 1
  coefficient[1] <- 0.5
  for (j in seq_len(steps)) {
    power[j + 1] <- a * power[j]
    geometric[j + 1] <- a * geometric[j] + 1
    if (j < steps) coefficient[j + 1] <- a * coefficient[j] + 1
  }
  trapezoid <- function(y) c(0, cumsum((y[-length(y)] + y[-1]) / 2))
  variance <- c(0, (theta[3] * theta[3]) * delta^3 * cumsum(coefficient[seq_len(steps)]^2))
  drift <- theta[1] * delta * delta * trapezoid(geometric)
  affine_in_start(variance / 2 - drift, delta * trapezoid(power), x0)
}

# intercept - slope x0, as a vector for one start value or a matrix (time
# point, start value) for several.
affine_in_start <- function(intercept, slope, x0) {
  if (length(x0) == 1) return(intercept - slope * x0)
  intercept - outer(slope, x0)
}
