#' Simulate geometric Brownian motion, with or without jumps
#'
#' Simulates `n` scenarios of an asset price `S` whose logarithm moves in
#' each step from time `t` to `t + delta` by
#' \deqn{\log S_{t+\Delta} = \log S_t + (\mu - \sigma^2/2)\Delta + \sigma\sqrt{\Delta}\,Z + J,}{log S(t + delta) = log S(t) + (mu - sigma^2 / 2) delta + sigma sqrt(delta) Z + J,}
#' with the drift `mu` and volatility `sigma` of that step and scenario, its
#' shock `Z` from `eps` and its total log jump `J` (0 without jumps). For
#' constant `mu` and `sigma` the diffusion part is the exact law of
#' `dS = mu S dt + sigma S dW`; parameters that change by step are taken as
#' constant within each step.
#'
#' With `jumps`, the jumps of a step are drawn exactly for the step's
#' length: a Poisson number of jumps with mean `lambda * delta`, and their
#' total log size from the chosen law (see [jumps]). The drift is not
#' compensated for the jumps: with constant parameters
#' `E[S(t)] = S0 exp(mu t + lambda t (E[V] - 1))`, where `E[V]` is the
#' expected jump factor. To make `mu` the total expected return (for a
#' risk-neutral drift, the short rate), pass `mu - jump_compensator(jumps)`.
#'
#' A huge but finite drift or volatility can carry a price to `Inf` (or to
#' 0): that is IEEE overflow of the exponential, not an error, and is not
#' refused.
#'
#' Random numbers: when `eps` is `NULL` the shocks are drawn first, with
#' [shocks()]; the jumps are drawn after them, step by step.
#'
#' @inheritParams sim_ou
#' @param S0 Price at time 0: a positive finite number for every scenario,
#'   or a vector of `n` of them, one per scenario (as nested simulation
#'   needs), under either generator. A scenario's path depends on its own
#'   start price only: column `j` is the path a call with `S0[j]` alone gives
#'   it.
#'   Under per-scenario streams (`rng = streams(...)`) with `scenarios`,
#'   also one value per listed scenario, in their order (`length(scenarios)`
#'   values); a vector of `n` is then one per scenario of the set, from which
#'   the listed ones are taken (so when `scenarios` lists all `n`, a vector of
#'   `n` is read this way). Both give the listed scenarios' columns of the
#'   full set; the model record holds the values as given.
#' @param mu Drift rate per time unit: a single number, a vector with one
#'   value per step (the same in every scenario), or a matrix with one row
#'   per step and one column per scenario. Finite values.
#' @param sigma Volatility per square root of a time unit, in the same
#'   forms as `mu`. Finite non-negative values below `sqrt(.Machine$double.xmax)`
#'   (about 1.34e154), whose squares are finite.
#' @param jumps `NULL` for no jumps, or a jump law made by
#'   [jumps_lognormal()] or [jumps_double_exp()].
#' @return A time series matrix ([ts()]) of `length(time_grid(horizon,
#'   delta))` rows, one per time point, and `n` columns, one per scenario,
#'   starting at time 0 with `deltat = delta`.
#' @examples
#' set.seed(1)
#' index <- sim_gbm(1000, horizon = 1, delta = 1/252, S0 = 100, mu = 0.05, sigma = 0.2)
#' mean(index[nrow(index), ])  # near 100 * exp(0.05)
#'
#' # Volatility rising by step, and double-exponential jumps
#' steps <- length(time_grid(1, 1/12)) - 1
#' kou <- jumps_double_exp(lambda = 2, eta_up = 25, eta_down = 15, p_up = 0.3)
#' jumpy <- sim_gbm(1000, 1, 1/12, S0 = 100, mu = 0.05,
#'                  sigma = seq(0.15, 0.25, length.out = steps), jumps = kou)
#' @export
sim_gbm <- function(n, horizon, delta, S0, mu, sigma, eps = NULL, jumps = NULL,
                    chunk_size = NULL, rng = NULL, scenarios = NULL, threads = NULL) {
  call <- sys.call()
  if (!is.null(rng) || !is.null(scenarios)) {
    spread <- spread_start_values(S0, "S0", n, rng, scenarios,
                                  "a positive finite number",
                                  function(v) is.finite(v) & v > 0, call)
    start <- if (is.null(spread)) S0 else spread
    paths <- engine_gbm(n, horizon, delta, start, mu, sigma, eps, jumps, chunk_size, rng,
                        scenarios, threads, call)
    return(if (is.null(spread)) paths else with_start_record(paths, "S0", S0))
  }
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  if (length(S0) == 1) {
    check_positive(S0, "S0", call)
  } else {
    S0 <- check_start_values(S0, "S0", n, "a positive finite number",
                             function(v) is.finite(v) & v > 0, call)
  }
  mu <- check_drift(mu, grid$steps, n, call)
  sigma <- check_volatility(sigma, grid$steps, n, call)
  if (!is.null(jumps)) jumps <- check_jumps(jumps, call)
  if (!is.null(eps)) check_step_matrix(eps, "eps", grid$steps, n, call)
  chunk_size <- check_chunk_size(chunk_size, call)
  check_block_count(n, chunk_size, call)
  # A start price per scenario travels with the scenarios' blocks.
  shared <- list(grid = grid, S0 = if (length(S0) == 1) S0, jumps = jumps)
  columns <- list(mu = mu, sigma = sigma, eps = eps,
                  S0 = if (length(S0) > 1) matrix(S0, 1))
  record <- model_record("gbm", "exact", list(S0 = S0, mu = if (!is.matrix(mu)) mu,
                                              sigma = if (!is.matrix(sigma)) sigma,
                                              jumps = jumps), delta)
  as_paths(run_blocks(gbm_kernel, n, chunk_size, shared, columns), delta, record)
}

# The routines read a drift or volatility as given: a matrix, or one value
# per step that every scenario shares (a single number is repeated for each
# step, which costs one vector of the step count, not a matrix); the paths
# are those of the widened matrices to the last bit.
gbm_kernel <- function(n, shared, columns) {
  grid <- shared$grid
  jumps <- shared$jumps
  mu <- pad_steps(per_step(columns$mu, grid$steps), grid)
  sigma <- pad_steps(per_step(columns$sigma, grid$steps), grid)
  eps <- columns$eps
  if (is.null(eps)) eps <- draw_shocks(n, grid$steps)
  eps <- pad_steps(eps, grid)
  h <- grid$horizon
  delta <- grid$delta
  S0 <- if (is.null(columns$S0)) shared$S0 else as.vector(columns$S0)
  keep_points(if (is.null(jumps)) {
    .Call(`_Quorrin_rGBMstepparams`, n, h, delta, S0, mu, sigma, eps)
  } else if (jumps$model == "lognormal") {
    .Call(`_Quorrin_rGBMjumpsnormstepparams`, n, h, delta, S0, mu, sigma,
          jumps$lambda, jumps$mu_jump, jumps$sigma_jump, eps)
  } else {
    .Call(`_Quorrin_rGBMjumpskoustepparams`, n, h, delta, S0, mu, sigma,
          jumps$lambda, jumps$eta_up, jumps$eta_down, jumps$p_up, eps)
  }, grid)
}

per_step <- function(x, steps) {
  if (is.matrix(x)) x else rep_len(as.double(x), steps)
}

# The drift and volatility rules, the same under R's generators and under
# streams. A volatility whose square overflows would turn prices into NaN.
check_drift <- function(mu, steps, n, call) {
  step_parameter(mu, "mu", steps, n, "finite values", function(r) all(is.finite(r)), call)
}

check_volatility <- function(sigma, steps, n, call) {
  step_parameter(sigma, "sigma", steps, n, "finite non-negative values",
                 function(r) all(is.finite(r)) && r[1] >= 0, call,
                 below = sqrt(.Machine$double.xmax))
}

# Checks a drift or volatility: a single number, one value per step or a
# step-by-scenario matrix. A one-dimensional array (what tapply() returns)
# is the vector it holds. `ok` is given the range of the values, which must
# also lie below `below`.
step_parameter <- function(x, name, steps, n, values, ok, call, below = Inf) {
  # The description is built only for a refusal: formatting the counts costs
  # more than every check of a small call together.
  refuse_shape <- function() {
    refuse(name, sprintf(paste("a single number, a vector of %s (one per step) or a matrix of",
                               "%s and %s (step by scenario)"),
                         count_of(steps, "value"), count_of(steps, "row"),
                         count_of(n, "column")), x, call)
  }
  if (!is.numeric(x)) refuse_shape()
  if (length(dim(x)) == 1) x <- as.vector(x)
  if (is.matrix(x)) {
    if (nrow(x) != steps || ncol(x) != n) refuse_shape()
  } else if (!is.null(dim(x)) || !(length(x) == 1 || length(x) == steps)) {
    refuse_shape()
  }
  if (length(x) > 0) {
    range <- value_range(x)
    if (!isTRUE(ok(range))) bad_argument(sprintf("`%s` must hold %s.", name, values), call)
    if (range[2] >= below) {
      bad_argument(sprintf(paste("`%s` must hold values below %s, not %s: the simulation",
                                 "would overflow (the square of a larger volatility is",
                                 "infinite)."),
                           name, format(below, digits = 4), format(range[2], digits = 15)), call)
    }
  }
  x
}

check_jumps <- function(jumps, call) {
  known <- is.list(jumps) && inherits(jumps, "quorrin_jumps") &&
    (identical(jumps$model, "lognormal") || identical(jumps$model, "double_exp"))
  if (!known) {
    refuse("jumps", "NULL or a jump law made by jumps_lognormal() or jumps_double_exp()",
           jumps, call)
  }
  check_jump_law(jumps, call)
}
