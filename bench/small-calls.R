# Small calls under per-scenario streams against their bare kernels, the
# calls a nested simulation makes by the thousand:
#   - sim_ou(100, horizon = 1, delta = 1/12, rng = streams(k)), 100 x 13,
#     against `_Quorrin_streamOU` called through .Call with the same inputs;
#   - simulate() of a declared 3-factor model (a CIR++ short rate with the QE
#     scheme, an exchange rate against a Vasicek++ foreign rate, an equity
#     with double-exponential jumps), 1,000 scenarios x 13, against
#     `_Quorrin_streamScenario` with the records its factors encode.
# Both on the threads a call takes by default (parallelly::availableCores(),
# or QUORRIN_BENCH_THREADS), the same for the call and its kernel.
#
#   R_LIBS=<library with Quorrin> Rscript bench/small-calls.R
#
# Each expression runs QUORRIN_BENCH_CALLS times (2,000) in a loop, in
# QUORRIN_BENCH_ROUNDS interleaved rounds (5); the table gives the median
# round in microseconds per call and each call's ratio to its kernel.

if (dir.exists(".lib")) .libPaths(c(".lib", .libPaths()))
suppressPackageStartupMessages(library(Quorrin))
calls <- as.integer(Sys.getenv("QUORRIN_BENCH_CALLS", "2000"))
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_ROUNDS", "5"))
threads <- as.integer(Sys.getenv("QUORRIN_BENCH_THREADS", parallelly::availableCores()))
if (Sys.getenv("QUORRIN_BENCH_THREADS") != "") options(quorrin.threads = threads)
ns <- asNamespace("Quorrin")
routine <- function(name) getNativeSymbolInfo(paste0("_Quorrin_", name), "Quorrin")

today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
abroad <- zero_curve(c(1, 5, 10, 30), yields = c(0.03, 0.032, 0.034, 0.035))
kou <- jumps_double_exp(lambda = 1, eta_up = 25, eta_down = 20, p_up = 0.4)
drivers <- c("rate", "fx.spot", "fx.foreign", "equity")
cor <- matrix(c(1, 0.1, 0.3, -0.2,
                0.1, 1, 0.2, 0.15,
                0.3, 0.2, 1, 0.05,
                -0.2, 0.15, 0.05, 1), 4, dimnames = list(drivers, drivers))
model <- scenario_model(
  rate = cir_model(c(0.03 * 0.4, 0.4, 0.08), x0 = 0.02, curve = today, method = "qe"),
  fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.03 * 0.2, 0.2, 0.008), x0 = 0.03,
                                                  curve = abroad)),
  equity = gbm_model(0.18, S0 = 100, jumps = kou, dividend = 0.02),
  cor = cor)

seed <- 13
rng <- streams(seed)
theta <- c(0.02, 0.5, 0.01)
grid <- ns$grid_of(1, 1 / 12, NULL)
ou_kernel <- routine("streamOU")
scenario_kernel <- routine("streamScenario")
parts <- ns$fused_parts(model, grid, NULL)
records <- as.double(unlist(lapply(parts, `[[`, "record"), use.names = FALSE))
factor <- ns$driver_factor(model$cor)
domestic <- match(model$domestic, vapply(parts, `[[`, "", "output"))
ou_scenarios <- as.double(seq_len(100))
set_scenarios <- as.double(seq_len(1000))

cases <- list(
  "bare streamOU, 100 x 13" = function() {
    .Call(ou_kernel, seed, 12L, 1 / 12, 0L, threads, 0.02, theta, ou_scenarios)
  },
  "sim_ou(100, 1, 1/12, rng = streams(13))" = function() {
    sim_ou(100, horizon = 1, delta = 1 / 12, x0 = 0.02, theta = theta, rng = rng)
  },
  "bare streamScenario, 3 factors, 1,000 x 13" = function() {
    .Call(scenario_kernel, seed, 12L, 1 / 12, threads, domestic, 0L, factor, records,
          set_scenarios)
  },
  "simulate(model, 1000, 1, 1/12, rng = streams(13))" = function() {
    simulate(model, 1000, horizon = 1, delta = 1 / 12, rng = rng)
  })
pairs <- c(2, 4)

for (f in cases) f()
times <- matrix(NA_real_, rounds, length(cases), dimnames = list(NULL, names(cases)))
for (r in seq_len(rounds)) {
  for (k in seq_along(cases)) {
    f <- cases[[k]]
    gc(FALSE)
    start <- proc.time()[["elapsed"]]
    for (i in seq_len(calls)) f()
    times[r, k] <- (proc.time()[["elapsed"]] - start) / calls * 1e6
  }
}
us <- apply(times, 2, stats::median)
ratio <- rep(NA_real_, length(us))
ratio[pairs] <- us[pairs] / us[pairs - 1]
cat(sprintf("threads %d, %d calls x %d rounds, R %s, Quorrin %s\n\n", threads, calls, rounds,
            getRversion(), utils::packageVersion("Quorrin")))
cat("| call | us per call | x its kernel |\n|---|---|---|\n")
cat(sprintf("| %s | %.1f | %s |\n", names(us), us,
            ifelse(is.na(ratio), "", sprintf("%.2f", ratio))), sep = "")
