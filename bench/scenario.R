# The fused pass of a scenario model under streams against the three
# single-factor stream calls of the same size (run alone: Rscript
# bench/scenario.R from the package root, with Quorrin installed in .lib/
# or on the library path). A 3-factor risk-neutral model: a CIR++ short
# rate (exact scheme), an equity index with double-exponential jumps and a
# dividend yield, an exchange rate against a Vasicek++ foreign rate, with
# correlated drivers; 100,000 scenarios x 361 monthly points on all cores.
# Reports the median time of each over QUORRIN_BENCH_SCENARIO_ROUNDS rounds
# (3), the ratio of the fused pass to the sum of sim_cir(), sim_gbm() and
# sim_ou(), and the peak R memory of the fused call over its result.

if (dir.exists(".lib")) .libPaths(c(".lib", .libPaths()))
suppressPackageStartupMessages(library(Quorrin))

rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_SCENARIO_ROUNDS", "3"))
n <- as.integer(Sys.getenv("QUORRIN_BENCH_SCENARIO_N", "100000"))
horizon <- 30
delta <- 1 / 12
threads <- parallelly::availableCores()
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
  rate = cir_model(rate_theta, x0 = 0.02, curve = today, method = "exact"),
  fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(foreign_theta, x0 = 0.03, curve = abroad)),
  equity = gbm_model(0.18, S0 = 100, jumps = kou, dividend = 0.02),
  cor = cor)

fused <- function() {
  grid <- ns$grid_of(horizon, delta, NULL)
  run <- ns$check_stream_run(streams(1), NULL, n, threads, NULL, NULL)
  ns$scenario_streams(model, grid, run, FALSE, NULL)
}
singles <- list(
  sim_cir = function() sim_cir(n, horizon, delta, x0 = 0.02, theta = rate_theta, curve = today,
                               rng = streams(1), threads = threads),
  sim_gbm = function() sim_gbm(n, horizon, delta, S0 = 100, mu = 0.01, sigma = 0.18,
                               jumps = kou, rng = streams(1), threads = threads),
  sim_ou = function() sim_ou(n, horizon, delta, x0 = 0.03, theta = foreign_theta, curve = abroad,
                             rng = streams(1), threads = threads)
)

median_time <- function(f) {
  times <- vapply(seq_len(rounds), function(r) {
    gc()
    system.time(f())[["elapsed"]]
  }, 0)
  stats::median(times)
}

# The peak of R's vector heap during f(), less what it held before, in MB.
peak_memory <- function(f) {
  before <- gc(reset = TRUE)[2, 2]
  result <- f()
  peak <- gc()[2, 6]
  list(peak = peak - before, result = sum(vapply(result, function(x) as.double(object.size(unclass(x))), 0)) / 2^20)
}

invisible(fused())  # warm up
single_times <- vapply(singles, median_time, 0)
fused_time <- median_time(fused)
memory <- peak_memory(fused)

cat(sprintf("%s scenarios x %d points, %d threads, median of %d rounds\n",
            format(n, big.mark = ","), as.integer(horizon / delta) + 1L, threads, rounds))
for (name in names(single_times)) cat(sprintf("  %-8s %6.2f s\n", name, single_times[[name]]))
cat(sprintf("  %-8s %6.2f s\n", "sum", sum(single_times)))
cat(sprintf("  %-8s %6.2f s  (%.2fx the sum; 5 outputs against 3)\n", "fused", fused_time,
            fused_time / sum(single_times)))
cat(sprintf("  memory: peak %.0f MB for a result of %.0f MB (%.3fx)\n", memory$peak,
            memory$result, memory$peak / memory$result))
