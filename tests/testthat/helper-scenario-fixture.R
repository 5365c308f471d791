# A scenario set built by hand the way simulate() makes it under R's
# generators: correlated shocks over the drivers, the rates, the exchange
# rate and its foreign rate, then the assets with the measure's drifts, and
# the deflator (the exact one of sim_ou(deflator = TRUE) for the OU rate, the
# trapezoid rule for the unshifted CIR rate), whose step integrals the
# domestic drifts read. `drift` adds to the equity's drift (a wrong set);
# `simulated_cor` drives the shocks with another matrix than the model's;
# `keep_shocks` keeps the shocks in attr(, "shocks"); `abroad` adds an index
# quoted in the fx factor's currency, with (`quanto`) or without its quanto
# drift.
scenario_fixture <- function(n = 2000L, horizon = 10, delta = 1/12, rate = c("ou", "cir"),
                             drift = 0, simulated_cor = NULL, jumps = NULL, seed = 11,
                             keep_shocks = FALSE, abroad = FALSE, quanto = TRUE) {
  rate <- match.arg(rate)
  today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
  curve_abroad <- zero_curve(c(1, 5, 10, 30), yields = c(0.035, 0.034, 0.033, 0.033))
  domestic <- if (rate == "ou") {
    ou_model(c(0.02 * 0.3, 0.3, 0.01), x0 = 0.02, curve = today)
  } else {
    cir_model(c(0.03 * 0.4, 0.4, 0.06), x0 = 0.02, method = "qe")
  }
  foreign <- ou_model(c(0.03 * 0.2, 0.2, 0.008), x0 = 0.035, curve = curve_abroad)
  drivers <- c("rate", "fx.spot", "fx.foreign", "equity")
  rho <- matrix(c(1, 0.2, 0.3, -0.25,
                  0.2, 1, -0.3, 0.15,
                  0.3, -0.3, 1, 0,
                  -0.25, 0.15, 0, 1), 4, dimnames = list(drivers, drivers))
  factors <- list(rate = domestic, fx = fx_model(0.1, x0 = 1.1, foreign = foreign),
                  equity = gbm_model(0.18, S0 = 100, dividend = 0.01, jumps = jumps))
  if (abroad) {
    factors$abroad <- gbm_model(0.2, S0 = 50, dividend = 0.02, currency = "fx")
    drivers <- c(drivers, "abroad")
    rho <- rbind(cbind(rho, c(0.1, 0.4, 0.2, 0.3)), c(0.1, 0.4, 0.2, 0.3, 1))
    dimnames(rho) <- list(drivers, drivers)
  }
  model <- do.call(scenario_model, c(factors, list(cor = rho)))
  set.seed(seed)
  eps <- correlated_shocks(n, horizon, delta, cor = if (is.null(simulated_cor)) model$cor
                                                    else simulated_cor)
  p <- domestic$parameters
  if (rate == "ou") {
    made <- sim_ou(n, horizon, delta, p$x0, p$theta, eps = eps$rate, curve = today,
                   deflator = TRUE)
    r <- made$r
    deflator <- made$deflator
  } else {
    r <- sim_cir(n, horizon, delta, p$x0, p$theta, eps = eps$rate, method = "qe")
    deflator <- discount_factors(r, "trapezoid")
  }
  steps <- nrow(r) - 1
  bar <- function(x) {
    v <- unclass(x)
    (v[-1, , drop = FALSE] + v[-(steps + 1), , drop = FALSE]) / 2
  }
  rbar <- Quorrin:::deflator_rate(deflator, delta)
  theta_f <- foreign$parameters$theta
  theta_f[1] <- theta_f[1] - model$cor["fx.spot", "fx.foreign"] * theta_f[3] * 0.1
  # The quanto-adjusted dynamics, shifted to the foreign curve under the
  # foreign rate's own (declared) dynamics, as simulate() does.
  f <- sim_ou(n, horizon, delta, foreign$parameters$x0, theta_f, eps = eps$fx.foreign)
  f <- Quorrin:::as_declared(f, foreign)
  x <- sim_gbm(n, horizon, delta, S0 = 1.1, mu = rbar - bar(f), sigma = 0.1,
               eps = eps$fx.spot)
  compensator <- if (is.null(jumps)) 0 else jump_compensator(jumps)
  s <- sim_gbm(n, horizon, delta, S0 = 100, mu = rbar - 0.01 - compensator + drift,
               sigma = 0.18, eps = eps$equity, jumps = jumps)
  set <- scenario_set(rate = r, fx = x, fx.foreign = f, equity = s,
                      deflator = deflator)
  if (abroad) {
    correction <- if (quanto) model$cor["abroad", "fx.spot"] * 0.2 * 0.1 else 0
    a <- sim_gbm(n, horizon, delta, S0 = 50, mu = bar(f) - 0.02 - correction, sigma = 0.2,
                 eps = eps$abroad)
    set <- scenario_set(rate = r, fx = x, fx.foreign = f, equity = s, abroad = a,
                        deflator = set$deflator)
  }
  attr(set, "scenario_model") <- model
  attr(set, "seed") <- seed
  if (keep_shocks) attr(set, "shocks") <- eps
  set
}
