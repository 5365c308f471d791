# Plain-R restatements of the four mean-reverting routines. Each step is
# written out in the grouping the library uses, one rounded operation at a
# time, so identical() checks the result bit for bit. Draws go through R's
# own rgamma()/rpois() one at a time in the order the routine makes them.

mr_routines <- c("rOUQVRcpp", "rOUQVRcppexact", "rCIRQVRcpp", "rCIRQVRcppexact")

mr_time_points <- function(horizon, delta) as.integer(horizon / delta + 1)

# Plain equality with zero: -0 is zero, NaN is not.
mr_is_zero <- function(x) isTRUE(x == 0)

# Update form of the Ornstein-Uhlenbeck schemes: theta[1] decides only when
# theta[0] is zero.
mr_form <- function(theta) {
  if (!mr_is_zero(theta[1])) "A" else if (!mr_is_zero(theta[2])) "B" else "C"
}

# The path matrix with x0 in row 0 and rows 1 .. time_points - 1 filled by
# `step(x, e)` from the row before and that step's row of shocks.
mr_walk <- function(n, horizon, delta, x0, eps, step) {
  tp <- mr_time_points(horizon, delta)
  x <- matrix(x0, tp, n)
  for (i in seq_len(tp - 1)) x[i + 1, ] <- step(x[i, ], eps[i, seq_len(n)])
  x
}

oracle_ou_euler <- function(n, horizon, delta, x0, theta, eps, form = mr_form(theta)) {
  suppressWarnings({
    s <- theta[3] * sqrt(delta)
    cc <- 1 - theta[2] * delta
    mr_walk(n, horizon, delta, x0, eps, function(x, e) {
      switch(form,
        A = {
          p <- theta[2] * x
          q <- theta[1] - p
          r <- q * delta
          u <- x + r
          u + e * s
        },
        B = x * cc + e * s,
        C = x + e * s)
    })
  })
}

oracle_ou_exact <- function(n, horizon, delta, x0, theta, eps, form = mr_form(theta)) {
  suppressWarnings({
    e2 <- exp((-2 * theta[2]) * delta)
    v <- (1 - e2) / (theta[2] + theta[2])
    sd <- theta[3] * sqrt(v)
    k <- exp((-theta[2]) * delta)
    m <- (theta[1] / theta[2]) * (1 - k)
    s <- theta[3] * sqrt(delta)
    mr_walk(n, horizon, delta, x0, eps, function(x, e) {
      switch(form,
        A = (x * k + m) + e * sd,
        B = x * k + e * sd,
        C = x + e * s)
    })
  })
}

oracle_cir_euler <- function(n, horizon, delta, x0, theta, eps) {
  suppressWarnings({
    tp <- mr_time_points(horizon, delta)
    sq <- sqrt(delta)
    w <- (theta[3] * 0.5) * sq
    u <- (theta[3] * theta[3]) * 0.25
    y <- matrix(sqrt(x0), tp, n)
    res <- matrix(x0, tp, n)
    for (j in seq_len(tp - 1)) {
      v <- y[j, ]
      y[j + 1, ] <- (((((theta[1] - (v * v) * theta[2]) - u) * 0.5) * delta) / v + v) +
        eps[j, seq_len(n)] * w
      res[j + 1, ] <- y[j + 1, ] * y[j + 1, ]
    }
    res
  })
}

# The per-call constants of the exact CIR scheme.
mr_cir_constants <- function(delta, theta) {
  k <- exp((-theta[2]) * delta)
  list(k = k,
       c = ((theta[3] * theta[3]) * (1 - k)) / (theta[2] * 4),
       df = (theta[1] * 4) / (theta[3] * theta[3]))
}

# `method` defaults to the routine's choice (df > 1 shifted normal, else
# Poisson mixture, NaN included).
oracle_cir_exact <- function(n, horizon, delta, x0, theta, eps, method = NULL) {
  suppressWarnings({
    tp <- mr_time_points(horizon, delta)
    p <- mr_cir_constants(delta, theta)
    res <- matrix(x0, tp, n)
    if (tp <= 1) return(res)
    if (is.null(method)) method <- if (isTRUE(p$df > 1)) "shifted" else "poisson"
    if (method == "shifted") {
      v <- p$df - 1
      for (j in seq_len(tp - 1)) {
        lambda <- (res[j, ] * p$k) / p$c
        chisq <- rep(NaN, n)
        if (is.finite(v) && v >= 0) {
          for (i in seq_len(n)) chisq[i] <- rgamma(1, shape = v * 0.5, scale = 2)
        }
        s <- eps[j, seq_len(n)] + sqrt(lambda)
        res[j + 1, ] <- (s * s + chisq) * p$c
      }
    } else {
      for (j in seq_len(tp)[-1]) {
        for (i in seq_len(n)) {
          lambda <- (res[j - 1, i] * p$k) / p$c
          count <- rpois(1, lambda * 0.5)
          d <- 2 * count + p$df
          g <- if (is.finite(d) && d >= 0) rgamma(1, shape = d * 0.5, scale = 2) else NaN
          res[j, i] <- g * p$c
        }
      }
    }
    res
  })
}

mr_oracles <- list(
  rOUQVRcpp = oracle_ou_euler,
  rOUQVRcppexact = oracle_ou_exact,
  rCIRQVRcpp = oracle_cir_euler,
  rCIRQVRcppexact = oracle_cir_exact
)

# Runs routine `name` and its oracle from the same seed and expects the same
# matrix and the same generator state afterwards (for the routines that
# draw nothing: the state set.seed() left).
expect_matches_oracle <- function(name, n, horizon, delta, x0, theta, eps, seed = 42,
                                  info = NULL) {
  # Shocks made by mr_shocks() set a seed of their own: make them first.
  force(eps)
  set.seed(seed)
  got <- native(name, n, horizon, delta, x0, theta, eps)
  seed_after <- stored_seed()
  set.seed(seed)
  want <- mr_oracles[[name]](n, horizon, delta, x0, theta, eps)
  expect_identical(got, want, info = info)
  expect_identical(seed_after, stored_seed(), info = info)
  invisible(got)
}

# rows x cols standard normal shocks from their own seed.
mr_shocks <- function(rows, cols, seed = 1) {
  set.seed(seed)
  matrix(rnorm(rows * cols), rows, cols)
}

# eps grown by `rows` extra rows and `cols` extra columns of NaN, which
# nothing may read.
mr_pad <- function(eps, rows = 0, cols = 0) {
  out <- matrix(NaN, nrow(eps) + rows, ncol(eps) + cols)
  out[seq_len(nrow(eps)), seq_len(ncol(eps))] <- eps
  out
}
