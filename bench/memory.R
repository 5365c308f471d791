# Memory traffic of the routines and the user-level calls: fresh-page times
# of the routines that draw nothing (every large result on pages the kernel
# has not yet given the process), the minor page faults of one such result,
# and the memory that each user-level call allocates against its result.
#
#   R_LIBS=/tmp/quorrin-lib Rscript bench/memory.R
#
# Each measurement runs in a child R process of its own (callr), so that no
# result reuses pages an earlier one left warm; glibc then serves every large
# result from a fresh mapping. Needs bench and callr.

suppressPackageStartupMessages(library(Quorrin))
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_ROUNDS", "9"))

thp_mode <- function() {
  file <- "/sys/kernel/mm/transparent_hugepage/enabled"
  if (!file.exists(file)) return("not available")
  mode <- regmatches(readLines(file), regexpr("\\[[a-z]+\\]", readLines(file)))
  gsub("[][]", "", mode)
}

# Median time and minor faults of `expr` on fresh pages, in a child process.
fresh <- function(setup, expr) {
  callr::r(function(setup, expr, rounds, libs) {
    .libPaths(libs)
    suppressPackageStartupMessages(library(Quorrin))
    env <- new.env()
    eval(setup, env)
    minor_faults <- function() {
      stat <- strsplit(readLines("/proc/self/stat"), " ")[[1]]
      as.numeric(stat[10])
    }
    times <- faults <- numeric(rounds)
    for (r in seq_len(rounds)) {
      gc(full = TRUE)
      f0 <- minor_faults()
      t0 <- proc.time()[["elapsed"]]
      value <- eval(expr, env)
      times[r] <- proc.time()[["elapsed"]] - t0
      faults[r] <- minor_faults() - f0
      rm(value)
      gc(full = TRUE)
    }
    c(time = median(times), faults = median(faults))
  }, args = list(setup = setup, expr = expr, rounds = rounds, libs = .libPaths()))
}

cases <- list(
  "rOUQVRcpp" = list(setup = quote({
    eps <- matrix(rnorm(120 * 1e5), 120)
    theta <- c(0.02, 0.5, 0.1)
  }), expr = quote(.Call(Quorrin:::`_Quorrin_rOUQVRcpp`, 100000L, 10L, 1 / 12, 0.02, theta, eps))),
  "rOUQVRcppexact" = list(setup = quote({
    eps <- matrix(rnorm(120 * 1e5), 120)
    theta <- c(0.02, 0.5, 0.1)
  }), expr = quote(.Call(Quorrin:::`_Quorrin_rOUQVRcppexact`, 100000L, 10L, 1 / 12, 0.02, theta,
                         eps))),
  "rGBMQVRcpp" = list(setup = quote({
    eps <- matrix(rnorm(120 * 1e5), 120)
    mu <- matrix(0.05, 120, 1e5)
    sigma <- matrix(0.2, 120, 1e5)
  }), expr = quote(.Call(Quorrin:::`_Quorrin_rGBMQVRcpp`, 100000L, 10L, 1 / 12, 100, mu, sigma,
                         eps))),
  "floor: write 121 x 100,000" = list(setup = quote(NULL),
                                      expr = quote(matrix(0, 121, 1e5)))
)

cat(sprintf("Transparent huge pages: %s\n\n", thp_mode()))
cat(sprintf("%-28s %10s %12s\n", "121 x 100,000, fresh pages", "median", "minor faults"))
for (name in names(cases)) {
  figures <- fresh(cases[[name]]$setup, cases[[name]]$expr)
  cat(sprintf("%-28s %8.1f ms %12.0f\n", name, 1000 * figures[["time"]], figures[["faults"]]))
}

# Memory that each user-level call allocates in R's heap (bench's
# mem_alloc, which sees every R allocation, the routines' included), as a
# multiple of its result's size.
allocated <- function(setup, expr) {
  callr::r(function(setup, expr, libs) {
    .libPaths(libs)
    suppressPackageStartupMessages(library(Quorrin))
    env <- new.env()
    eval(setup, env)
    set.seed(1)
    result <- eval(expr, env)
    size <- as.numeric(utils::object.size(unclass(result)))
    memory <- bench::mark(eval(expr, env), iterations = 1, check = FALSE)$mem_alloc
    c(allocated = as.numeric(memory), result = size)
  }, args = list(setup = setup, expr = expr, libs = .libPaths()))
}

calls <- list(
  "sim_gbm, scalar mu and sigma" = list(NULL, quote(sim_gbm(1e5, 10, 1 / 12, 100, 0.05, 0.2))),
  "sim_gbm, Kou jumps" = list(NULL, quote(sim_gbm(1e5, 10, 1 / 12, 100, 0.05, 0.2,
    jumps = jumps_double_exp(1, 20, 10, 0.4)))),
  "sim_gbm, eps given" = list(quote(eps <- shocks(1e5, 10, 1 / 12)),
                              quote(sim_gbm(1e5, 10, 1 / 12, 100, 0.05, 0.2, eps = eps))),
  "correlated_shocks, 2 factors" = list(quote(rho <- matrix(c(1, -0.3, -0.3, 1), 2)),
    quote(correlated_shocks(1e5, 10, 1 / 12, rho))),
  "sim_ou, drawing its shocks" = list(NULL, quote(sim_ou(1e5, 10, 1 / 12, 0.02, c(0.01, 0.5, 0.01)))),
  "sim_ou, eps given" = list(quote(eps <- shocks(1e5, 10, 1 / 12)),
                             quote(sim_ou(1e5, 10, 1 / 12, 0.02, c(0.01, 0.5, 0.01), eps = eps))),
  "sim_cir, eps given" = list(quote(eps <- shocks(1e5, 10, 1 / 12)),
                              quote(sim_cir(1e5, 10, 1 / 12, 0.02, c(0.015, 0.5, 0.08), eps = eps)))
)

cat(sprintf("\n%-32s %12s %10s\n", "121 x 100,000", "allocated", "/ result"))
for (name in names(calls)) {
  figures <- allocated(calls[[name]][[1]], calls[[name]][[2]])
  cat(sprintf("%-32s %9.1f MB %9.2fx\n", name, figures[["allocated"]] / 2^20,
              figures[["allocated"]] / figures[["result"]]))
}
