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
#' A huge but finite drift or volatility (or a long horizon) can carry a
#' price to `Inf` (or to 0): that is IEEE overflow of the exponential, not
#' refused, and the paths come with a warning of class `"quorrin_overflow"`.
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
  simulate_call(gbm_on_grid, list(S0 = S0, mu = mu, sigma = sigma, jumps = jumps), n, horizon,
                delta,
                list(eps = eps, chunk_size = chunk_size, rng = rng, scenarios = scenarios,
                     threads = threads),
                gbm_start_rule, sys.call())
}
