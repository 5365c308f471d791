# The fused pass of a scenario model under streams against the
# single-factor stream calls of the same size (run alone: Rscript
# bench/scenario.R from the package root, with Quorrin installed in .lib/
# or on the library path), 100,000 scenarios x 361 monthly points on all
# cores (QUORRIN_BENCH_THREADS sets fewer). Two models, risk-neutral, with
# correlated drivers:
#   - 3 factors: a CIR++ short rate (exact scheme), an equity index with
#     double-exponential jumps and a dividend yield, an exchange rate
#     against a Vasicek++ foreign rate; against sim_cir(), sim_gbm() and
#     sim_ou();
#   - G2++ and Bates: a G2++ short rate (r, x, y) and a Bates equity with
#     log-normal jumps (price, variance); against sim_g2(factors = TRUE)
#     and sim_heston().
# Reports the median time of each over QUORRIN_BENCH_SCENARIO_ROUNDS rounds
# (3), the ratio of each fused pass to the sum of its single calls, and the
# peak R memory of the fused call over its result.

if (dir.exists(".lib")) .libPaths(c(".lib", .libPaths()))
suppressPackageStartupMessages(library(Quorrin))

rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_SCENARIO_ROUNDS", "3"))
n <- as.integer(Sys.getenv("QUORRIN_BENCH_SCENARIO_N", "100000"))
horizon <- 30
delta <- 1 / 12
threads <- as.integer(Sys.getenv("QUORRIN_BENCH_THREADS", parallelly::availableCores()))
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
three_factor <- scenario_model(
  rate = cir_model(rate_theta, x0 = 0.02, curve = today, method = "exact"),
  fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(foreign_theta, x0 = 0.03, curve = abroad)),
  equity = gbm_model(0.18, S0 = 100, jumps = kou, dividend = 0.02),
  cor = cor)

g2 <- list(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7)
bates <- list(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.6)
merton <- jumps_lognormal(lambda = 0.5, mu_jump = -0.08, sigma_jump = 0.15)
g2_drivers <- c("r.x", "r.y", "eq.price", "eq.variance")
g2_cor <- matrix(c(1, -0.7, 0.3, -0.1,
                   -0.7, 1, 0.2, 0.05,
                   0.3, 0.2, 1, -0.6,
                   -0.1, 0.05, -0.6, 1), 4, dimnames = list(g2_drivers, g2_drivers))
g2_bates <- scenario_model(
  r = do.call(g2_model, c(g2, list(curve = today))),
  eq = do.call(heston_model, c(bates, list(S0 = 100, jumps = merton, dividend = 0.02))),
  cor = g2_cor)

fused <- function(model) {
  function() {
    grid <- ns$grid_of(horizon, delta, NULL)
    run <- ns$check_stream_run(streams(1), NULL, n, threads, NULL, NULL)
    ns$scenario_streams(model, grid, run, FALSE, NULL)
  }
}
rows <- list(
  list(name = "3 factors", fused = fused(three_factor), singles = list(
    sim_cir = function() sim_cir(n, horizon, delta, x0 = 0.02, theta = rate_theta,
                                 curve = today, rng = streams(1), threads = threads),
    sim_gbm = function() sim_gbm(n, horizon, delta, S0 = 100, mu = 0.01, sigma = 0.18,
                                 jumps = kou, rng = streams(1), threads = threads),
    sim_ou = function() sim_ou(n, horizon, delta, x0 = 0.03, theta = foreign_theta,
                               curve = abroad, rng = streams(1), threads = threads))),
  list(name = "G2++ and Bates", fused = fused(g2_bates), singles = list(
    sim_g2 = function() do.call(sim_g2, c(list(n, horizon, delta), g2,
                                          list(curve = today, factors = TRUE,
                                               rng = streams(1), threads = threads))),
    sim_heston = function() do.call(sim_heston, c(list(n, horizon, delta, S0 = 100), bates,
                                                  list(mu = 0.01, jumps = merton,
                                                       rng = streams(1), threads = threads)))))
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
  list(peak = peak - before, result = sum(vapply(result, function(x) as.double(object.size(unclass(x))), 0)) / 2^20,
       outputs = length(result))
}

cat(sprintf("%s scenarios x %d points, %d threads, median of %d rounds\n",
            format(n, big.mark = ","), as.integer(horizon / delta) + 1L, threads, rounds))
for (row in rows) {
  invisible(row$fused())  # warm up
  single_times <- vapply(row$singles, median_time, 0)
  fused_time <- median_time(row$fused)
  memory <- peak_memory(row$fused)
  cat(sprintf("%s:\n", row$name))
  for (name in names(single_times)) cat(sprintf("  %-10s %6.2f s\n", name, single_times[[name]]))
  cat(sprintf("  %-10s %6.2f s\n", "sum", sum(single_times)))
  cat(sprintf("  %-10s %6.2f s  (%.2fx the sum; %d outputs)\n", "fused", fused_time,
              fused_time / sum(single_times), memory$outputs))
  cat(sprintf("  memory: peak %.0f MB for a result of %.0f MB (%.3fx)\n", memory$peak,
              memory$result, memory$peak / memory$result))
}
