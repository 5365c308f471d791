# Plain-R restatements of the asset-price routines, written row by row with
# an explicit log-price matrix, for comparison with identical().

grid_points <- function(horizon, delta) as.integer(horizon / delta + 1)

# One log step without jumps: the grouping is part of the result's bits.
gbm_log_step <- function(x, m, v, e, delta) {
  a <- v * v
  a <- a * 0.5
  b <- m - a
  b <- b * delta
  b <- b + x
  cc <- v * sqrt(delta)
  cc <- cc * e
  b + cc
}

# Prices of n scenarios. `jump`, when given, is called once per step, in
# step order, with the step index from 0, and returns that step's n total
# log jumps (drawing them, for the jump routines' oracles).
gbm_oracle <- function(n, horizon, delta, S0, mu, sigma, eps, jump = NULL) {
  points <- grid_points(horizon, delta)
  S <- matrix(0, points, n)
  logS <- matrix(0, points, n)
  logS[1, ] <- suppressWarnings(log(S0))
  S[1, ] <- S0
  cols <- seq_len(n)
  for (i in seq_len(points - 1)) {
    y <- gbm_log_step(logS[i, ], mu[i, cols], sigma[i, cols], eps[i, cols], delta)
    if (!is.null(jump)) y <- y + jump(i - 1)
    logS[i + 1, ] <- y
    S[i + 1, ] <- exp(y)
  }
  S
}

# Log-normal jumps: per step n Poisson counts, then n normals, whatever the
# counts; N jumps sum to sqrt(N) sigma_jump Z + m_jump N.
norm_jumps <- function(n, lambda, delta, mu_jump, sigma_jump) {
  u <- mu_jump + 1
  l <- suppressWarnings(log(u))
  w <- sigma_jump * sigma_jump
  w <- w * 0.5
  m_jump <- l - w
  function(step) {
    N <- as.double(rpois(n, lambda * delta))
    Z <- rnorm(n)
    r <- sqrt(N)
    r <- r * sigma_jump
    r <- r * Z
    r + m_jump * N
  }
}

# The sum of `shape` exponential sizes of mean `scale` as one gamma value;
# the tests decide, in this order, whether rgamma is called at all.
gamma_sum <- function(shape, scale) {
  if (!is.finite(shape) || !is.finite(scale) || shape < 0 || scale <= 0) {
    return(if (isTRUE(scale == 0)) 0 else NaN)
  }
  if (shape == 0) return(0)
  rgamma(1, shape = shape, scale = scale)
}

# Double-exponential jumps: per step n Poisson counts, then scenario by
# scenario with a non-zero count one binomial split and the two gamma sums.
kou_jumps <- function(n, lambda, delta, eta_up, eta_down, p_up) {
  function(step) {
    N <- as.double(rpois(n, lambda * delta))
    vapply(seq_len(n), function(j) {
      if (N[j] == 0) return(0)
      n_up <- as.double(rbinom(1, N[j], p_up))
      up <- gamma_sum(n_up, 1 / eta_up)
      down <- gamma_sum(N[j] - n_up, 1 / eta_down)
      up - down
    }, numeric(1))
  }
}

# Drift, volatility and shocks varying by row and by column, each with its
# own number of rows and columns beyond those the grid needs.
asset_inputs <- function(n, steps, extra_rows = c(0, 0, 0), extra_cols = c(0, 0, 0)) {
  shape <- function(k) c(steps + extra_rows[k], n + extra_cols[k])
  size <- function(k) prod(shape(k))
  list(
    mu = matrix(runif(size(1), -0.2, 0.3), shape(1)[1], shape(1)[2]),
    sigma = matrix(runif(size(2), 0.05, 0.8), shape(2)[1], shape(2)[2]),
    eps = matrix(rnorm(size(3)), shape(3)[1], shape(3)[2])
  )
}

# The three routines behind one signature, each jump routine with jump
# parameters under which every one of its draws is made.
asset_routines <- list(
  gbm = function(n, horizon, delta, S0, mu, sigma, eps) {
    native("rGBMQVRcpp", n, horizon, delta, S0, mu, sigma, eps)
  },
  norm = function(n, horizon, delta, S0, mu, sigma, eps) {
    native("rGBMjumpsnormQVRcpp", n, horizon, delta, S0, mu, sigma, 2, 0.1, 0.3, eps)
  },
  kou = function(n, horizon, delta, S0, mu, sigma, eps) {
    native("rGBMjumpskouQVRcpp", n, horizon, delta, S0, mu, sigma, 2, 8, 5, 0.4, eps)
  }
)

# The oracle of each routine in `asset_routines`, with the same parameters.
asset_oracles <- list(
  gbm = function(n, horizon, delta, S0, mu, sigma, eps) {
    gbm_oracle(n, horizon, delta, S0, mu, sigma, eps)
  },
  norm = function(n, horizon, delta, S0, mu, sigma, eps) {
    gbm_oracle(n, horizon, delta, S0, mu, sigma, eps, norm_jumps(n, 2, delta, 0.1, 0.3))
  },
  kou = function(n, horizon, delta, S0, mu, sigma, eps) {
    gbm_oracle(n, horizon, delta, S0, mu, sigma, eps, kou_jumps(n, 2, delta, 8, 5, 0.4))
  }
)

# Runs `expr` after set.seed(seed) and returns its value, or its error, with
# the stored seed it left behind.
seeded <- function(seed, expr) {
  set.seed(seed)
  value <- tryCatch(expr, error = identity)
  list(value = value, seed = stored_seed())
}
