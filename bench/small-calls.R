# Small calls against their bare kernels, the calls a nested simulation
# makes by the thousand:
#   - sim_ou(), sim_cir(), sim_gbm(), sim_bk() and sim_heston() of 100
#     scenarios x 13 time points (horizon 1, monthly), under per-scenario
#     streams (`rng = streams(13)`) against the model's stream kernel called
#     through .Call with the same inputs, and under R's generators given
#     their shocks (`eps`) against the routine of R's generators called
#     through .Call with the same inputs;
#   - simulate() of a declared 3-factor model (a CIR++ short rate with the QE
#     scheme, an exchange rate against a Vasicek++ foreign rate, an equity
#     with double-exponential jumps), 1,000 scenarios x 13, against
#     `_Quorrin_streamScenario` with the records its factors encode.
# Under streams on the threads a call takes by default
# (parallelly::availableCores(), or QUORRIN_BENCH_THREADS, which also sets
# the option quorrin.threads), the same for the call and its kernel.
#
#   R_LIBS=<library with Quorrin> Rscript bench/small-calls.R
#
# Quorrin is loaded from R_LIBS first (the checkout's .lib, where present,
# comes after it), so that two builds can be timed one after the other.
# Each expression runs QUORRIN_BENCH_CALLS times (2,000) in a loop, in
# QUORRIN_BENCH_ROUNDS interleaved rounds (5); the table gives the median
# round in microseconds per call and each call's ratio to its kernel.

if (dir.exists(".lib")) .libPaths(c(.libPaths(), ".lib"))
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

# The one-factor models and Heston on 100 x 13, each on its own *_on_grid()
# model, so that the bare calls take the inputs the simulators pass.
n <- 100
ou_model <- ns$ou_on_grid(list(x0 = 0.02, theta = theta, method = "exact", deflator = FALSE),
                          grid, n, NULL)
cir_theta <- c(0.02, 0.5, 0.1)
cir_model <- ns$cir_on_grid(list(x0 = 0.03, theta = cir_theta, method = "qe"), grid, n, NULL)
gbm_model <- ns$gbm_on_grid(list(S0 = 100, mu = 0.05, sigma = 0.2, jumps = NULL), grid, n, NULL)
bk_theta <- c(0.5 * log(0.03), 0.5, 0.2)
bk_model <- ns$bk_on_grid(list(r0 = 0.03, theta = bk_theta, method = "exact"), grid, n, NULL)
heston <- list(S0 = 100, v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.3, rho = -0.7, mu = 0.05)
heston_model <- ns$heston_on_grid(c(heston, list(jumps = NULL)), grid, n, NULL)
set.seed(1)
eps <- matrix(rnorm(12 * n), 12)
heston_eps <- list(variance = eps, price = matrix(rnorm(12 * n), 12))
ou_routine <- routine("rOUQVRcppexact")
cir_routine <- routine("rCIRqe")
gbm_routine <- routine("rGBMstepparams")
bk_routine <- routine("rBK")
heston_routine <- routine("rHestonQE")
heston_plan <- ns$r_plan(heston_model, grid, heston_eps, NULL)
# A model's stream kernel as stream_kernel() makes it: one .Call of the
# kernel with the model's inputs.
stream_call <- function(model) ns$stream_kernel(model, grid, seed)
kernels <- lapply(list(ou = ou_model, cir = cir_model, gbm = gbm_model, bk = bk_model,
                       heston = heston_model), stream_call)
bk_route <- ns$ou_route(bk_theta, "exact", 1 / 12)
no_jumps <- matrix(0, 0, 0)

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
  },
  "bare streamCIR (QE)" = function() kernels$cir(ou_scenarios, threads),
  "sim_cir(method = \"qe\", rng = streams(13))" = function() {
    sim_cir(100, 1, 1 / 12, 0.03, cir_theta, method = "qe", rng = rng)
  },
  "bare streamGBM" = function() kernels$gbm(ou_scenarios, threads),
  "sim_gbm(rng = streams(13))" = function() sim_gbm(100, 1, 1 / 12, 100, 0.05, 0.2, rng = rng),
  "bare streamBK" = function() kernels$bk(ou_scenarios, threads),
  "sim_bk(rng = streams(13))" = function() sim_bk(100, 1, 1 / 12, 0.03, bk_theta, rng = rng),
  "bare streamHeston" = function() kernels$heston(ou_scenarios, threads),
  "sim_heston(rng = streams(13))" = function() {
    sim_heston(100, 1, 1 / 12, 100, 0.04, 1.5, 0.04, 0.3, -0.7, 0.05, rng = rng)
  },
  "bare rOUQVRcppexact" = function() .Call(ou_routine, 100L, 1L, 1 / 12, 0.02, theta, eps),
  "sim_ou(eps = )" = function() sim_ou(100, 1, 1 / 12, 0.02, theta, eps = eps),
  "bare rCIRqe" = function() .Call(cir_routine, 100L, 1L, 1 / 12, 0.03, cir_theta, eps),
  "sim_cir(method = \"qe\", eps = )" = function() {
    sim_cir(100, 1, 1 / 12, 0.03, cir_theta, method = "qe", eps = eps)
  },
  "bare rGBMstepparams" = function() {
    .Call(gbm_routine, 100L, 1L, 1 / 12, 100, rep_len(0.05, 12), rep_len(0.2, 12), eps)
  },
  "sim_gbm(eps = )" = function() sim_gbm(100, 1, 1 / 12, 100, 0.05, 0.2, eps = eps),
  "bare rBK" = function() {
    .Call(bk_routine, 100L, 1L, 1 / 12, 0.03, 0L, bk_route$theta, eps)
  },
  "sim_bk(eps = )" = function() sim_bk(100, 1, 1 / 12, 0.03, bk_theta, eps = eps),
  "bare rHestonQE" = function() {
    .Call(heston_routine, 12L, 1 / 12, 100, 0.04, heston_plan$shared$params, 0.05,
          heston_plan$columns$eps_v, heston_plan$columns$eps_z, no_jumps)
  },
  "sim_heston(eps = )" = function() {
    sim_heston(100, 1, 1 / 12, 100, 0.04, 1.5, 0.04, 0.3, -0.7, 0.05, eps = heston_eps)
  })
pairs <- seq(2, length(cases), by = 2)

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
