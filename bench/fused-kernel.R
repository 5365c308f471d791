# The fused scenario kernel against its factors' single stream calls and
# across threads, 100,000 scenarios x 121 monthly points (10 years):
#   - 3 factors, risk-neutral, correlated: a CIR++ short rate (QE scheme),
#     an exchange rate against a Vasicek++ foreign rate, an equity with
#     double-exponential jumps and a dividend yield; against sim_cir(QE,
#     curve), sim_gbm() of the exchange rate, sim_ou(curve) of the foreign
#     rate and sim_gbm(jumps) of the equity, on 1 thread;
#   - its speed-up on 8 and on all cores over 1 thread, and Heston's alone
#     (sim_heston() with the same parameters as bench/scenario.R's Bates,
#     without jumps);
#   - the peak of R's heap during the fused call over its result.
# Median of QUORRIN_BENCH_ROUNDS (3) rounds. Run from the package root:
#   Rscript bench/fused-kernel.R [library]
# (the library holding the Quorrin build to time, .lib/ by default).

args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args) >= 1) args[[1]] else ".lib"
.libPaths(unique(c(lib, if (dir.exists(".lib")) ".lib", .libPaths())))
suppressPackageStartupMessages(library(Quorrin))
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_ROUNDS", "3"))
n <- as.integer(Sys.getenv("QUORRIN_BENCH_N", "100000"))
cores <- as.integer(Sys.getenv("QUORRIN_BENCH_THREADS", parallelly::availableCores()))
horizon <- 10
delta <- 1 / 12
ns <- asNamespace("Quorrin")

today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
abroad <- zero_curve(c(1, 5, 10, 30), yields = c(0.03, 0.032, 0.034, 0.035))
kou <- jumps_double_exp(lambda = 1, eta_up = 25, eta_down = 20, p_up = 0.4)
rate_theta <- c(0.03 * 0.4, 0.4, 0.08)
foreign_theta <- c(0.03 * 0.2, 0.2, 0.008)
drivers <- c("rate", "fx.spot", "fx.foreign", "equity")
cor <- matrix(c(1, 0.1, 0.3, -0.2,
                0.1, 1, 0.2, 0.15,
                0.3, 0.2, 1, 0.05,
                -0.2, 0.15, 0.05, 1), 4, dimnames = list(drivers, drivers))
model <- scenario_model(
  rate = cir_model(rate_theta, x0 = 0.02, curve = today, method = "qe"),
  fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(foreign_theta, x0 = 0.03, curve = abroad)),
  equity = gbm_model(0.18, S0 = 100, jumps = kou, dividend = 0.02),
  cor = cor)

fused <- function(threads) {
  function() {
    grid <- ns$grid_of(horizon, delta, NULL)
    run <- ns$check_stream_run(streams(1), NULL, n, threads, NULL, NULL)
    ns$scenario_streams(model, grid, run, FALSE, NULL)
  }
}
singles <- list(
  sim_cir = function() sim_cir(n, horizon, delta, x0 = 0.02, theta = rate_theta, method = "qe",
                               curve = today, rng = streams(1), threads = 1L),
  sim_gbm_fx = function() sim_gbm(n, horizon, delta, S0 = 1.1, mu = 0.01, sigma = 0.1,
                                  rng = streams(1), threads = 1L),
  sim_ou = function() sim_ou(n, horizon, delta, x0 = 0.03, theta = foreign_theta,
                             curve = abroad, rng = streams(1), threads = 1L),
  sim_gbm_equity = function() sim_gbm(n, horizon, delta, S0 = 100, mu = 0.01, sigma = 0.18,
                                      jumps = kou, rng = streams(1), threads = 1L))
heston <- function(threads) {
  function() sim_heston(n, horizon, delta, S0 = 100, v0 = 0.04, kappa = 1.5, theta = 0.04,
                        xi = 0.5, rho = -0.6, mu = 0.01, rng = streams(1), threads = threads)
}

median_time <- function(f) {
  stats::median(vapply(seq_len(rounds), function(r) {
    gc()
    system.time(f())[["elapsed"]]
  }, 0))
}

peak_memory <- function(f) {
  before <- gc(reset = TRUE)[2, 2]
  result <- f()
  peak <- gc()[2, 6]
  c(peak = peak - before,
    result = sum(vapply(result, function(x) as.double(object.size(unclass(x))), 0)) / 2^20)
}

cat(sprintf("Quorrin from %s; %s scenarios x %d points, median of %d rounds\n", lib,
            format(n, big.mark = ","), as.integer(horizon / delta) + 1L, rounds))
for (f in c(singles, fused(1L))) invisible(f())
single_times <- vapply(singles, median_time, 0)
one <- median_time(fused(1L))
for (name in names(single_times)) cat(sprintf("  %-15s %6.3f s\n", name, single_times[[name]]))
cat(sprintf("  %-15s %6.3f s\n", "sum", sum(single_times)))
cat(sprintf("  %-15s %6.3f s  (%.2fx the sum; %.2fx the sum without sim_gbm_fx)\n",
            "fused, 1 thread", one, one / sum(single_times),
            one / sum(single_times[names(single_times) != "sim_gbm_fx"])))
threads <- unique(c(8L, cores))
fused_times <- vapply(threads, function(t) median_time(fused(t)), 0)
heston_one <- median_time(heston(1L))
heston_times <- vapply(threads, function(t) median_time(heston(t)), 0)
for (k in seq_along(threads)) {
  cat(sprintf("  %2d threads: fused %.3f s (%.2fx speed-up), Heston %.3f s (%.2fx; %.3f s on 1)\n",
              threads[k], fused_times[k], one / fused_times[k], heston_times[k],
              heston_one / heston_times[k], heston_one))
}
memory <- peak_memory(fused(cores))
cat(sprintf("  memory: peak %.0f MB for a result of %.0f MB (%.3fx)\n", memory[["peak"]],
            memory[["result"]], memory[["peak"]] / memory[["result"]]))
