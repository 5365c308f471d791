# Per-call overhead of the user-level simulators at 13 x 100 (horizon 1,
# monthly steps, 100 scenarios), against the bare routine each one calls,
# given the same shocks, and against the smallest R wrapper that makes the
# checks every call must make (the types of n, x0 and theta, the grid, the
# shape of eps), the model record and the time-series attributes; and
# calls that draw their own shocks against the two routines they make; and
# simulate() of a declared scenario model of a rate and an asset, whose
# factors simulate through their models.
#
#   R_LIBS=<library with Quorrin> Rscript bench/overhead.R
#
# Each expression runs `calls` times in a loop, in interleaved rounds; the
# table gives the median round, in microseconds per call.

suppressPackageStartupMessages(library(Quorrin))
calls <- as.integer(Sys.getenv("QUORRIN_BENCH_CALLS", "20000"))
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_ROUNDS", "5"))

theta <- c(0.02, 0.5, 0.01)
cir_theta <- c(0.02, 0.5, 0.1)
set.seed(1)
eps <- matrix(rnorm(1200), 12)
mu <- matrix(0.05, 12, 100)
sigma <- matrix(0.2, 12, 100)
routine <- function(name) getNativeSymbolInfo(paste0("_Quorrin_", name), "Quorrin")
ou_exact <- routine("rOUQVRcppexact")
cir_euler <- routine("rCIRtruncatedeuler")
gbm <- routine("rGBMQVRcpp")
normals <- routine("rnormQVRcpp")
gbm_steps <- routine("rGBMstepparams")

three_factors <- scenario_model(
  rate = cir_model(c(0.015, 0.5, 0.08), x0 = 0.02),
  equity = gbm_model(0.2, S0 = 100),
  fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.009, 0.3, 0.01), x0 = 0.03)))
declared <- scenario_model(rate = ou_model(theta, 0.03), index = gbm_model(0.2, S0 = 100))

path_class <- c("quorrin_paths", class(stats::ts(matrix(0, 1, 2))))
smallest_wrapper <- function(n, horizon, delta, x0, theta, eps) {
  ok <- is.double(n) && length(n) == 1L && is.null(attributes(n)) && !is.na(n) && n >= 1 &&
    n == trunc(n) && is.double(x0) && length(x0) == 1L && is.finite(x0) &&
    is.double(theta) && length(theta) == 3L && all(is.finite(theta)) && theta[3] >= 0 &&
    is.double(horizon) && length(horizon) == 1L && horizon == trunc(horizon) &&
    is.double(delta) && length(delta) == 1L && delta > 0
  if (!ok) stop("bad argument")
  steps <- as.integer(round(horizon / delta))
  n <- as.integer(n)
  if (!(is.matrix(eps) && is.double(eps) && nrow(eps) == steps && ncol(eps) == n)) stop("bad eps")
  x <- .Call(ou_exact, n, as.integer(horizon), delta, x0, theta, eps)
  record <- list(model = "ou", scheme = "exact", parameters = list(x0 = x0, theta = theta),
                 delta = delta, shift = NULL)
  class(record) <- "quorrin_model"
  f <- 1 / delta
  if (f > 1 && abs(f - round(f)) < getOption("ts.eps", 1e-05)) f <- round(f)
  attributes(x) <- list(dim = dim(x), tsp = c(0, (nrow(x) - 1) / f, f), quorrin_model = record,
                        class = path_class)
  x
}

cases <- list(
  "bare rOUQVRcppexact" = function() .Call(ou_exact, 100L, 1L, 1 / 12, 0.03, theta, eps),
  "smallest R wrapper of it" = function() smallest_wrapper(100, 1, 1 / 12, 0.03, theta, eps),
  "sim_ou(eps = )" = function() sim_ou(100, 1, 1 / 12, 0.03, theta, eps = eps),
  "bare rCIRtruncatedeuler" = function() .Call(cir_euler, 100L, 1L, 1 / 12, 0.03, cir_theta, eps),
  "sim_cir(eps = , method = \"euler\")" = function() {
    sim_cir(100, 1, 1 / 12, 0.03, cir_theta, eps = eps, method = "euler")
  },
  "bare rGBMQVRcpp" = function() .Call(gbm, 100L, 1L, 1 / 12, 100, mu, sigma, eps),
  "sim_gbm(eps = )" = function() sim_gbm(100, 1, 1 / 12, 100, 0.05, 0.2, eps = eps),
  # Drawing their own shocks, against the two routines such a call makes.
  "bare rnormQVRcpp + rOUQVRcppexact" = function() {
    .Call(ou_exact, 100L, 1L, 1 / 12, 0.03, theta, .Call(normals, 100L, 12L))
  },
  "sim_ou()" = function() sim_ou(100, 1, 1 / 12, 0.03, theta),
  "bare rnormQVRcpp + rGBMstepparams" = function() {
    .Call(gbm_steps, 100L, 1L, 1 / 12, 100, rep(0.05, 12), rep(0.2, 12),
          .Call(normals, 100L, 12L))
  },
  "sim_gbm()" = function() sim_gbm(100, 1, 1 / 12, 100, 0.05, 0.2),
  # A declared model of three factors under streams: the fused kernel's call.
  "simulate(3 factors, streams)" = function() {
    simulate(three_factors, 100, rng = streams(1), horizon = 1, delta = 1 / 12, threads = 1)
  },
  "simulate() of a declared rate and asset" = function() {
    simulate(declared, 100, horizon = 1, delta = 1 / 12)
  }
)

per_call <- function(f) {
  1e6 * system.time(for (i in seq_len(calls)) f())[["elapsed"]] / calls
}
times <- matrix(NA_real_, rounds, length(cases), dimnames = list(NULL, names(cases)))
for (r in seq_len(rounds)) for (name in names(cases)) times[r, name] <- per_call(cases[[name]])
median_us <- apply(times, 2, median)

bare_of <- c("sim_ou(eps = )" = "bare rOUQVRcppexact",
             "smallest R wrapper of it" = "bare rOUQVRcppexact",
             "sim_cir(eps = , method = \"euler\")" = "bare rCIRtruncatedeuler",
             "sim_gbm(eps = )" = "bare rGBMQVRcpp",
             "sim_ou()" = "bare rnormQVRcpp + rOUQVRcppexact",
             "sim_gbm()" = "bare rnormQVRcpp + rGBMstepparams")
lines <- c("| call | us per call | / bare routine | target <= 3 |", "|---|---|---|---|")
for (name in names(cases)) {
  ratio <- if (name %in% names(bare_of)) median_us[[name]] / median_us[[bare_of[[name]]]]
  lines <- c(lines, sprintf("| %s | %.1f | %s | %s |", name, median_us[[name]],
                            if (is.null(ratio)) "" else sprintf("%.2f", ratio),
                            if (is.null(ratio) || name == "smallest R wrapper of it") "" else
                              if (ratio <= 3) "met" else "MISSED"))
}
cat(sprintf("%d calls per round, median of %d rounds\n\n", calls, rounds))
writeLines(lines)
