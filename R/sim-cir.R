#' Simulate Cox-Ingersoll-Ross paths
#'
#' Simulates `n` scenarios of the Cox-Ingersoll-Ross process
#' \deqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3 \sqrt{X_t}\,dW_t,\qquad X_0 = x_0,}{dX = (theta[1] - theta[2] X) dt + theta[3] sqrt(X) dW,   X(0) = x0,}
#' a short-rate model that reverts to the long-run level
#' `theta[1] / theta[2]` at speed `theta[2]` and never becomes negative: its
#' volatility vanishes as the rate approaches 0 (and the rate stays away
#' from 0 when `2 theta[1] >= theta[3]^2`, that is when
#' `d = 4 theta[1] / theta[3]^2 >= 2`).
#'
#' Four schemes step from time `t` to `t + delta`, with the shock `Z` of
#' that step and scenario from `eps`:
#' \describe{
#'   \item{`"exact"` (the default)}{the exact transition law: given `X(t)`,
#'     `X(t + delta)` is `c` times a noncentral chi-square variable with
#'     `d` degrees of freedom and noncentrality `X(t) k / c`, where
#'     `k = exp(-theta[2] delta)` and
#'     `c = theta[3]^2 (1 - k) / (4 theta[2])`. For `d > 1` the variable is
#'     drawn as `(Z + sqrt(X(t) k / c))^2 + V`, with `V` a chi-square draw
#'     with `d - 1` degrees of freedom; for `d <= 1` as a chi-square draw
#'     with `d` plus twice a Poisson draw degrees of freedom, and **`eps` is
#'     not used**: the paths then neither follow nor correlate with the
#'     shocks, and a given `eps` is ignored with a warning of class
#'     `"quorrin_unused_shocks"` (use `"qe"` to keep the correlation). When
#'     `eps` is `NULL` and `d <= 1`, no shocks are drawn. The chi-square and
#'     Poisson variates come from R's generators, after the shocks. No
#'     discretisation error, whatever the step. When `|theta[2] delta|` is
#'     below `1e-6`, where `1 - k` computed directly loses its digits, `k`
#'     and `c` come from [expm1()] and the steps are made in R with the same
#'     law and the same draws, except that for `d <= 1` the `n` Poisson
#'     counts of a step are drawn before its `n` chi-square variates.}
#'   \item{`"qe"`}{Andersen's quadratic-exponential scheme: each step
#'     matches the mean `m` and variance `s^2` of the exact law. With
#'     `psi = s^2 / m^2 <= 1.5` it is `a (b + Z)^2` for the `a`, `b` that
#'     match them; otherwise it is 0 with probability
#'     `p = (psi - 1) / (psi + 1)` and else exponential, taking its uniform
#'     from the shock as `U = pnorm(Z)`. So one shock drives each step in
#'     every regime of `d`, and the correlation of `eps` with other factors
#'     carries over. It draws nothing of its own; the paths are never
#'     negative, and their first two moments per step are exact, whatever
#'     the step (the law is close to, not equal to, the exact one). The
#'     normal distribution function is evaluated as
#'     `erfc(-Z / sqrt(2)) / 2` by the C library, which may differ from
#'     [pnorm()] in the last bits.}
#'   \item{`"euler"`}{the full-truncation Euler scheme on `X`: a state `X~`
#'     moves by `(theta[1] - theta[2] max(X~, 0)) delta + theta[3]
#'     sqrt(max(X~, 0) delta) Z` and the path reports `max(X~, 0)`. Robust
#'     near 0 for any `d`; its discretisation bias shrinks with the step.}
#'   \item{`"sqrt_euler"`}{the Euler scheme on `Y = sqrt(X)`, which follows
#'     `dY = ((theta[1] - theta[2] Y^2 - theta[3]^2 / 4) / (2 Y)) dt +
#'     (theta[3] / 2) dW`, reporting `X = Y^2`. It needs a positive `x0`,
#'     and it **fails** whenever a path comes near 0, which it does often
#'     unless `d` is well above 2: the drift term divides by `Y` and throws
#'     `Y` far away, the more so for shorter steps. Kept for comparison. A
#'     run is flagged with a warning of class `"quorrin_unstable_scheme"`
#'     when in some step the drift term alone moves `Y` by more than
#'     `Y + sqrt(theta[1] delta) + theta[3] sqrt(delta)`: over a step the
#'     process can lower `sqrt(X)` by at most `sqrt(X)` and its drift can
#'     raise it by at most `sqrt(theta[1] delta)`, and
#'     `theta[3] sqrt(delta)` is two standard deviations of the noise of
#'     `Y`, so such a step moved `Y` further than the process itself
#'     plausibly moves.}
#' }
#' `"qe"`, `"euler"` and `"sqrt_euler"` draw no random numbers of their
#' own: the same `eps` always gives the same paths, on any platform with
#' the same C library, in any number of blocks.
#'
#' Values that leave double precision are not refused when they come from
#' the arithmetic itself: a huge but finite drift can carry a path to `Inf`
#' (IEEE overflow), and a path at `Inf` can go on to `NaN` in later steps.
#'
#' @section Fitted to today's curve:
#' With a `curve`, the result is the CIR++ short rate
#' `r(t) = X(t) + phi(t)`, with `phi(t) = f(0, t) - f_X(0, t)` the curve's
#' instantaneous forward rate less that of the unshifted model started at
#' `x0`, so that the model's bond prices at time 0 are the curve's for every
#' maturity (see the section of the same name in [sim_ou()]). `X` stays
#' non-negative, but `r` does not: where the curve's forward rates fall
#' below those of the unshifted model, `phi` is negative and so can be the
#' rate. The shift is kept in the paths' record, and [bond_prices()] uses
#' the CIR++ closed form.
#'
#' @inheritParams sim_ou
#' @param x0 Value at time 0: a non-negative finite number (positive for the
#'   square-root Euler scheme) for every scenario, or a vector of `n` of
#'   them, one per scenario. Under R's generators the scenarios are then
#'   simulated in groups of equal start value: for every scheme but the exact
#'   one, column `j` is the path a call with `x0[j]` alone gives it for the
#'   same shocks; the exact scheme draws its variates group after group.
#'   Under per-scenario streams (`rng = streams(...)`) with `scenarios`,
#'   also one value per listed scenario, in their order (`length(scenarios)`
#'   values); a vector of `n` is then one per scenario of the set, from which
#'   the listed ones are taken (so when `scenarios` lists all `n`, a vector of
#'   `n` is read this way). Both give the listed scenarios' columns of the
#'   full set; the model record holds the values as given.
#' @param theta The three model parameters, finite numbers: `theta[1] >= 0`,
#'   the constant part of the drift (per time unit); `theta[2]`, the speed of
#'   mean reversion (per time unit); `theta[3] >= 0`, the volatility (per
#'   square root of a time unit). The exact scheme needs a non-zero
#'   `theta[2]`, a positive `theta[3]`, and parameters for which its
#'   transition law stays in double range (its scale `c` a normal double,
#'   the degrees of freedom `d` and the noncentrality `x0 / c` at most
#'   `1e300`); `"qe"` and `"euler"` take any speed and any volatility up to
#'   `1e100`.
#' @param eps Standard normal shocks, one row per step and one column per
#'   scenario, as [shocks()] or [correlated_shocks()] return them; `NULL`
#'   (the default) draws them with [shocks()]. Not used by the exact scheme
#'   when `d <= 1` (see Details).
#' @param method The scheme: `"exact"`, `"qe"`, `"euler"` or `"sqrt_euler"`.
#' @return A time series matrix ([ts()]) of `length(time_grid(horizon,
#'   delta))` rows, one per time point, and `n` columns, one per scenario,
#'   starting at time 0 with `deltat = delta`.
#' @seealso [sim_ou()] for the Gaussian mean-reverting process.
#' @examples
#' set.seed(1)
#' rates <- sim_cir(1000, horizon = 10, delta = 1/12, x0 = 0.02,
#'                  theta = c(0.5 * 0.03, 0.5, 0.1))
#' range(rates)  # never negative
#' mean(rates[nrow(rates), ])  # near 0.03 + (0.02 - 0.03) * exp(-5)
#'
#' # d = 4 * 0.00225 / 0.1^2 = 0.9: the exact scheme cannot use the shocks,
#' # the QE scheme keeps their correlation with the equity factor.
#' set.seed(2)
#' rho <- matrix(c(1, -0.5, -0.5, 1), 2)
#' eps <- correlated_shocks(1000, 5, 1/12, rho)
#' qe <- sim_cir(1000, 5, 1/12, 0.01, c(0.00225, 0.5, 0.1), eps = eps[[1]],
#'               method = "qe")
#' cor(as.vector(diff(qe)), as.vector(eps[[2]]))  # negative
#' @export
sim_cir <- function(n, horizon, delta, x0, theta, eps = NULL,
                    method = c("exact", "qe", "euler", "sqrt_euler"),
                    chunk_size = NULL, curve = NULL, rng = NULL, scenarios = NULL,
                    threads = NULL) {
  call <- sys.call()
  if (!is.null(rng) || !is.null(scenarios)) {
    spread <- spread_start_values(x0, "x0", n, rng, scenarios,
                                  "a non-negative finite number",
                                  function(v) is.finite(v) & v >= 0, call)
    start <- if (is.null(spread)) x0 else spread
    paths <- engine_cir(n, horizon, delta, start, theta, eps, method, chunk_size, curve, rng,
                        scenarios, threads, call)
    return(if (is.null(spread)) paths else with_start_record(paths, "x0", x0))
  }
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  x0 <- check_start_argument(x0, n, check_non_negative, "a non-negative finite number",
                             function(v) is.finite(v) & v >= 0, call)
  theta <- check_theta(theta, call)
  method <- check_choice(method, "method", c("exact", "qe", "euler", "sqrt_euler"), call)
  law <- check_cir_scheme(theta, method, x0, grid, call)
  route <- if (!is.null(law) && law$stable_route) "exact_expm1" else method
  if (method == "sqrt_euler" && any(x0 == 0)) {
    refuse("x0", paste("positive in the square-root Euler scheme, which divides by its",
                       "square root"), x0[x0 == 0][1], call)
  }
  # The exact scheme reads shocks only when it shifts a normal variate, for
  # more than 1 degree of freedom; the grouping is the routine's own, so the
  # choice here is the one the routine makes.
  degrees <- (theta[1] * 4) / (theta[3] * theta[3])
  reads_shocks <- method != "exact" || degrees > 1
  if (!is.null(eps)) {
    check_step_matrix(eps, "eps", grid$steps, n, call)
    if (!reads_shocks && grid$steps > 0) warn_unused_shocks(degrees, call)
  }
  chunk_size <- check_chunk_size(chunk_size, call)
  check_block_count(n, chunk_size, call)
  check_curve(curve, call, x0)
  shared <- list(grid = grid, x0 = if (length(x0) == 1) x0, theta = theta, route = route,
                 reads_shocks = reads_shocks)
  record <- model_record("cir", method, list(x0 = x0, theta = theta), delta)
  columns <- list(eps = eps, x0 = start_columns(x0))
  paths <- as_paths(run_blocks(cir_kernel, n, chunk_size, shared, columns), delta, record)
  if (method == "sqrt_euler") check_sqrt_euler_stability(paths, theta, delta, call)
  shift_by_curve(paths, curve, call)
}

# The parameter rules of a scheme, the same under R's generators and under
# streams; for the exact scheme its transition law (NULL for the others),
# checked to stay in double range from the largest start value over the grid.
check_cir_scheme <- function(theta, method, x0, grid, call) {
  if (theta[1] < 0) {
    refuse("theta[1]", "non-negative for a Cox-Ingersoll-Ross process", theta[1], call)
  }
  if (method != "exact") {
    if (theta[3] > 1e100) {
      refuse("theta[3]", paste("a volatility of at most 1e100 (beyond it the steps leave",
                               "double range)"), theta[3], call)
    }
    return(NULL)
  }
  if (theta[2] == 0) {
    refuse("theta[2]", "a non-zero speed of mean reversion in the exact scheme", theta[2], call)
  }
  if (theta[3] == 0) {
    refuse("theta[3]", "a positive volatility in the exact scheme", theta[3], call)
  }
  law <- cir_exact_law(theta, grid$delta)
  check_cir_exact_range(law, max(x0), theta, grid$steps * grid$delta, call)
  law
}

cir_kernel <- function(n, shared, columns) {
  eps <- columns$eps
  if (is.null(eps)) {
    eps <- if (shared$reads_shocks) draw_shocks(n, shared$grid$steps) else matrix(0, 0, 0)
  }
  grid <- shared$grid
  x0 <- if (is.null(columns$x0)) shared$x0 else as.vector(columns$x0)
  if (shared$route == "exact_expm1") {
    law <- cir_exact_law(shared$theta, grid$delta)
    return(by_start_value(n, x0, eps, function(m, start, shocks) {
      cir_exact_steps(m, grid, start, law, shocks)
    }))
  }
  routine <- switch(shared$route, exact = `_Quorrin_rCIRQVRcppexact`, qe = `_Quorrin_rCIRqe`,
                    euler = `_Quorrin_rCIRtruncatedeuler`, sqrt_euler = `_Quorrin_rCIRQVRcpp`)
  by_start_value(n, x0, eps, function(m, start, shocks) {
    keep_points(.Call(routine, m, grid$horizon, grid$delta, start, shared$theta,
                      pad_steps(shocks, grid)), grid)
  })
}

# The constants of the exact transition law, k = exp(-theta[2] delta),
# c = theta[3]^2 (1 - k) / (4 theta[2]) and d = 4 theta[1] / theta[3]^2. For
# |theta[2] delta| >= 1e-6 as the native routine forms them (its 1 - k then
# has at least ten good digits); below, 1 - k by expm1, and the steps are
# made by cir_exact_steps().
cir_exact_law <- function(theta, delta) {
  a <- -theta[2] * delta
  stable_route <- abs(a) < 1e-6
  k <- exp(a)
  c <- if (stable_route) {
    (theta[3] * theta[3]) * (delta * speed_factor(a)) / 4
  } else {
    ((theta[3] * theta[3]) * (1 - k)) / (theta[2] * 4)
  }
  list(k = k, c = c, df = (theta[1] * 4) / (theta[3] * theta[3]), stable_route = stable_route)
}

# (1 - exp(-theta[2] delta)) / (theta[2] delta) = expm1(a) / a for
# a = -theta[2] delta, with its limit 1 at a = 0: exact to rounding for any
# speed, however small.
speed_factor <- function(a) if (a == 0) 1 else expm1(a) / a

# The exact law leaves double range when its scale c underflows or
# overflows, or when the degrees of freedom or the noncentrality x / c of
# the start or the highest mean pass 1e300 (their sum is then squared
# into or added to values near the top of the range).
check_cir_exact_range <- function(law, x0, theta, horizon, call) {
  # The mean rises from x0 by at most theta[1] per time unit, and not beyond
  # the long-run level.
  level <- min(x0 + theta[1] * horizon, if (theta[2] > 0) theta[1] / theta[2] else Inf)
  ok <- is.finite(law$c) && law$c >= .Machine$double.xmin && law$df <= 1e300 &&
    max(x0, level) * law$k / law$c <= 1e300
  if (!isTRUE(ok)) {
    bad_argument(sprintf(paste(
      "`theta[3]` = %s puts the exact scheme's transition law out of double range: its scale",
      "theta[3]^2 (1 - exp(-theta[2] delta)) / (4 theta[2]) is %s, its degrees of freedom",
      "4 theta[1] / theta[3]^2 are %s; the scale must be a normal double and the degrees of",
      "freedom and x0 / scale at most 1e300. Pass a volatility nearer the size of the rate,",
      "or `method = \"qe\"`, which takes any volatility up to 1e100."),
      format(theta[3], digits = 15), format(law$c, digits = 15),
      format(law$df, digits = 15)), call)
  }
}

# The exact scheme's steps in R, from the law's constants: for d > 1,
# c ((Z + sqrt(lambda))^2 + V) with V chi-square with d - 1 degrees of
# freedom (the n draws of a step in scenario order, as the native routine
# makes them); for d <= 1, c times a chi-square variate with d + 2 N degrees
# of freedom, N Poisson with mean lambda / 2, the step's n counts first.
cir_exact_steps <- function(n, grid, x0, law, eps) {
  paths <- matrix(0, grid$points, n)
  paths[1, ] <- x <- rep(x0, n)
  for (i in seq_len(grid$steps)) {
    lambda <- (x * law$k) / law$c
    x <- if (law$df > 1) {
      s <- eps[i, ] + sqrt(lambda)
      (s * s + stats::rchisq(n, law$df - 1)) * law$c
    } else {
      stats::rchisq(n, law$df + 2 * stats::rpois(n, lambda * 0.5)) * law$c
    }
    paths[i + 1, ] <- x
  }
  paths
}

warn_unused_shocks <- function(degrees, call) {
  warning(warningCondition(sprintf(paste(
    "`eps` is not used: with d = 4 theta[1] / theta[3]^2 = %s <= 1 the exact scheme draws",
    "its own Poisson-mixed chi-square variates, so the paths neither follow nor correlate",
    "with the shocks. Use `method = \"qe\"` to drive the rate by `eps`."),
    format(degrees, digits = 15)), class = "quorrin_unused_shocks", call = call))
}

# Warns when a step of the square-root Euler scheme moved Y = sqrt(X) by its
# drift term alone further than the process can move in a step (see
# ?sim_cir): |theta[1] - theta[2] X - theta[3]^2 / 4| delta / (2 Y) >
# Y + sqrt(theta[1] delta) + theta[3] sqrt(delta), checked without dividing
# and on a block of columns at a time.
check_sqrt_euler_stability <- function(paths, theta, delta, call) {
  steps <- nrow(paths) - 1L
  if (steps < 1L) return(invisible())
  reach <- sqrt(theta[1] * delta) + theta[3] * sqrt(delta)
  u <- theta[3] * theta[3] / 4
  flagged <- 0
  width <- max(1L, as.integer(1e6 %/% steps))
  values <- unclass(paths)
  for (first in seq(1L, ncol(values), by = width)) {
    x <- values[seq_len(steps), first:min(ncol(values), first + width - 1L)]
    y <- sqrt(x)
    flagged <- flagged + sum(!(abs(theta[1] - theta[2] * x - u) * delta <= 2 * y * (y + reach)))
  }
  if (flagged > 0) {
    warning(warningCondition(sprintf(paste(
      "The square-root Euler scheme is unstable here: in %s of %s steps the drift term",
      "alone moved sqrt(X) further than the process can move in a step, so these paths are",
      "not reliable. Use `method = \"exact\"`, `\"qe\"` or `\"euler\"` (full truncation)."),
      format(flagged, big.mark = ",", scientific = FALSE),
      format(as.double(steps) * ncol(paths), big.mark = ",", scientific = FALSE)),
      class = "quorrin_unstable_scheme", call = call))
  }
  invisible()
}
