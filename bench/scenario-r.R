# A scenario model under R's generators against the same set built by hand
# from the simulators (Rscript bench/scenario-r.R from the package root,
# with Quorrin in .lib/ or on the library path): 3 factors, a CIR++ short
# rate (QE scheme), an equity index with double-exponential jumps and a
# dividend yield, an exchange rate against a Vasicek++ foreign rate,
# correlated, 100,000 scenarios x 361 monthly points. Both give the same
# values bit for bit (tests/testthat/test-scenario-simulate.R); the target
# is simulate() no slower than the hand-built set. The median of
# QUORRIN_BENCH_ROUNDS (3) wall times, alternating the two.
local({
  lib <- file.path(getwd(), ".lib")
  if (dir.exists(lib)) .libPaths(c(lib, .libPaths()))
})
library(Quorrin)
n <- 100000
horizon <- 30
delta <- 1 / 12
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_ROUNDS", "3"))
today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
abroad <- zero_curve(c(1, 5, 10, 30), yields = c(0.035, 0.034, 0.033, 0.033))
kou <- jumps_double_exp(1, 20, 10, 0.4)
drivers <- c("rate", "equity", "fx.spot", "fx.foreign")
cor <- matrix(c(1, -0.3, 0.2, 0.3, -0.3, 1, 0.1, 0, 0.2, 0.1, 1, -0.3, 0.3, 0, -0.3, 1), 4,
              dimnames = list(drivers, drivers))
theta <- c(0.012, 0.4, 0.08)
theta_f <- c(0.0066, 0.2, 0.008)
model <- scenario_model(rate = cir_model(theta, 0.02, curve = today, method = "qe"),
                        equity = gbm_model(0.18, 100, jumps = kou, dividend = 0.02),
                        fx = fx_model(0.1, 1.1, foreign = ou_model(theta_f, 0.035)),
                        cor = cor)
bar <- function(x) {
  v <- unclass(x)
  (v[-1, , drop = FALSE] + v[-nrow(v), , drop = FALSE]) / 2
}
by_hand <- function() {
  eps <- correlated_shocks(n, horizon, delta, cor)
  rate <- sim_cir(n, horizon, delta, 0.02, theta, eps = eps$rate, method = "qe", curve = today)
  adjusted <- theta_f
  adjusted[1] <- adjusted[1] - cor["fx.spot", "fx.foreign"] * theta_f[3] * 0.1
  foreign <- sim_ou(n, horizon, delta, 0.035, adjusted, eps = eps$fx.foreign)
  spot <- sim_gbm(n, horizon, delta, 1.1, bar(rate) - bar(foreign), 0.1, eps = eps$fx.spot)
  equity <- sim_gbm(n, horizon, delta, 100, bar(rate) - 0.02 - jump_compensator(kou), 0.18,
                    eps = eps$equity, jumps = kou)
  scenario_set(rate = rate, equity = equity, fx = spot, fx.foreign = foreign,
               deflator = discount_factors(rate))
}
timed <- function(f) {
  gc()
  set.seed(1)
  system.time(f())[["elapsed"]]
}
times <- replicate(rounds, c(simulate = timed(function() {
  simulate(model, n, horizon = horizon, delta = delta)
}), by_hand = timed(by_hand)))
medians <- apply(times, 1, stats::median)
cat(sprintf("simulate() under R's generators: %.2f s; by hand: %.2f s; ratio %.2f\n",
            medians[["simulate"]], medians[["by_hand"]],
            medians[["simulate"]] / medians[["by_hand"]]))
