#' Simulate the Heston and Bates models
#'
#' Simulates `n` scenarios of an asset price `S` with stochastic variance
#' `V`,
#' \deqn{dS/S = \mu\,dt + \sqrt{V}\,dW_S + dJ,\quad dV = \kappa(\theta - V)\,dt + \xi\sqrt{V}\,dW_V,\quad d\langle W_S, W_V\rangle = \rho\,dt,}{dS / S = mu dt + sqrt(V) dW_S + dJ, dV = kappa (theta - V) dt + xi sqrt(V) dW_V, corr(dW_S, dW_V) = rho,}
#' (Heston; with `jumps`, compound Poisson jumps `J` of the log price:
#' Bates), by Andersen's quadratic-exponential (QE) scheme: the variance
#' by the QE step of [sim_cir()] (`method = "qe"`, with `theta = c(kappa *
#' theta, kappa, xi)`), the log price by Andersen's discretisation with
#' \eqn{\gamma_1 = \gamma_2 = 1/2} and his martingale correction, so that
#' in each step `E[S(t + delta) / S(t) | V(t)] = exp(mu delta)` exactly:
#' with `mu` the short rate less the dividend yield, the discounted price
#' is a martingale in the scheme's own law, at any step length. The jumps
#' are compensated: `mu` is the expected rate of return with or without
#' them (the drift of the diffusion is `mu - jump_compensator(jumps)`).
#' In the rare steps where the correction does not exist (the moment
#' generating function of the QE law is infinite there, which needs a large
#' positive `rho xi`), the step takes Andersen's uncorrected drift.
#' The bias of the scheme (in the law of `S`, not in its mean) is that of
#' the QE scheme; it is measured against [heston_call()] in the tests.
#'
#' Random numbers. Under R's generators, in each block of scenarios: the
#' variance shocks `Z_V` (as [shocks()] draws them), then the price's
#' independent shocks `Z`, then the jumps step by step (the step's
#' Poisson counts, then for the scenarios with jumps, in scenario order,
#' one normal each for log-normal sizes; for double-exponential sizes the
#' binomial up counts, then the gamma sums of the up sizes, then of the down
#' sizes). The price's Brownian increment is `rho Z_V + sqrt(1 - rho^2) Z`.
#' Under per-scenario streams (`rng = streams(...)`), each scenario draws
#' from its own stream, step by step: `Z_V`, `Z`, then its jumps (count,
#' then the sizes as in [sim_gbm()]); a scenario's paths depend only on the
#' seed, its number and the model, whatever the threads, chunks, workers
#' or subsets of scenarios.
#'
#' @inheritParams sim_gbm
#' @param S0 Price at time 0: a positive finite number, or one per scenario
#'   (a vector of `n`).
#' @param v0 Variance at time 0: a non-negative number of at most 1e100, or
#'   one per scenario.
#' @param kappa,theta,xi,rho The variance's speed of mean reversion and
#'   long-run level (non-negative, at most 1e100), volatility (from 1e-6 to 1e100: below,
#'   the scheme's terms in `rho / xi` cost the price its digits) and
#'   its correlation with the price (between -1 and 1).
#' @param mu The expected rate of return per time unit (jumps compensated):
#'   a single number, one value per step or a step-by-scenario matrix;
#'   finite values.
#' @param eps `NULL`, or the standard normal shocks as
#'   `list(variance = , price = )`, two matrices of one row per step and one
#'   column per scenario, the price's shocks correlated with the variance's
#'   by `rho` (as [correlated_shocks()] gives them for the correlation
#'   matrix `matrix(c(1, rho, rho, 1), 2)`).
#' @param jumps `NULL` for Heston, or a jump law made by [jumps_lognormal()]
#'   or [jumps_double_exp()] for Bates.
#' @return A scenario set ([scenario_set()]) of two factors, `price` and
#'   `variance`, each paths of `length(time_grid(horizon, delta))` rows and
#'   `n` columns carrying the model as their record.
#' @seealso [heston_call()] for the closed-form call price, [heston_model()]
#'   for a Heston factor of a scenario model.
#' @examples
#' set.seed(1)
#' set <- sim_heston(10000, horizon = 1, delta = 1/12, S0 = 100, v0 = 0.04,
#'                   kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.7, mu = 0.03)
#' mean(exp(-0.03) * set$price[13, ])  # near 100
#' mean(pmax(set$price[13, ] - 100, 0)) * exp(-0.03)
#' heston_call(100, 100, 1, 0.03, 0, 0.04, 1.5, 0.04, 0.5, -0.7)
#' @export
sim_heston <- function(n, horizon, delta, S0, v0, kappa, theta, xi, rho, mu, jumps = NULL,
                       eps = NULL, chunk_size = NULL, rng = NULL, scenarios = NULL,
                       threads = NULL) {
  call <- sys.call()
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  model <- heston_on_grid(list(S0 = S0, v0 = v0, kappa = kappa, theta = theta, xi = xi,
                               rho = rho, mu = mu, jumps = jumps), grid, n, call)
  on_streams <- !is.null(rng) || !is.null(scenarios)
  if (!is.null(eps) && !on_streams) eps <- check_heston_shocks(eps, grid$steps, n, call)
  source <- random_source(model, rng, scenarios, n, threads, chunk_size,
                          if (on_streams) eps, grid, call)
  if (!is.null(eps) && !on_streams) {
    source$plan <- r_plan(model, grid, eps, call)
  }
  paths <- heston_paths(source, model, grid)
  warn_if_overflowed(new_set(list(price = paths$price, variance = paths$variance)), call)
}

check_heston_shocks <- function(eps, steps, n, call) {
  if (!(is.list(eps) && !is.object(eps) && setequal(names(eps), c("variance", "price")) &&
        length(eps) == 2)) {
    refuse("eps", "NULL or list(variance = , price = ) of two shock matrices", eps, call)
  }
  list(variance = check_step_matrix(eps$variance, "eps$variance", steps, n, call),
       price = check_step_matrix(eps$price, "eps$price", steps, n, call))
}

# The price and variance paths of a source, each with the model's record
# (under streams also the streams and the scenario numbers).
heston_paths <- function(source, model, grid, record = NULL) {
  s <- unclass(source)
  if (inherits(source, "quorrin_source_streams")) {
    run <- s$run
    model <- with_double_parameters(model)
    values <- run_streams(stream_kernel(model, grid, .subset2(run$rng, "seed")), run)
    record <- with_streams_record(if (is.null(record)) path_record(model) else record, run)
  } else {
    plan <- s$plan
    values <- run_blocks(plan$kernel, s$n, s$chunk_size, plan$shared, plan$columns)
    if (is.null(record)) record <- plan$record
  }
  delta <- grid$delta
  list(price = as_paths(values$price, delta, record),
       variance = as_paths(values$variance, delta, record))
}
