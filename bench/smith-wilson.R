# The regulator's curve: the time of smith_wilson_curve() with alpha given
# (one linear solve) and with alpha = NULL (the convergence rule's
# bisection, a solve per trial alpha), and of reading the curve on a
# monthly grid to 150 years, for three input sets:
#   - 20 annual swaps (a euro-like LLP of 20),
#   - 50 annual swaps (a sterling-like LLP of 50),
#   - 30 years of semi-annual swaps (60 payment dates).
#
#   R_LIBS=<library with Quorrin> Rscript bench/smith-wilson.R
#
# Each expression runs QUORRIN_BENCH_CALLS times (50) in QUORRIN_BENCH_ROUNDS
# rounds (5); the table gives the median round in milliseconds per call.

if (dir.exists(".lib")) .libPaths(c(".lib", .libPaths()))
suppressPackageStartupMessages(library(Quorrin))
calls <- as.integer(Sys.getenv("QUORRIN_BENCH_CALLS", "50"))
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_ROUNDS", "5"))

# A rising curve of swap rates that flattens out.
swaps_to <- function(years) 0.01 + 0.02 * (1 - exp(-years / 8))
sets <- list(
  `20 annual swaps` = list(maturities = 1:20, frequency = 1),
  `50 annual swaps` = list(maturities = 1:50, frequency = 1),
  `30 years semi-annual` = list(maturities = c(1:10, 12, 15, 20, 25, 30), frequency = 2)
)

per_call <- function(f) {
  times <- vapply(seq_len(rounds), function(i) {
    start <- proc.time()[["elapsed"]]
    for (k in seq_len(calls)) f()
    (proc.time()[["elapsed"]] - start) / calls
  }, 0)
  1000 * stats::median(times)
}

options(width = 150)
grid <- seq(0, 150, by = 1 / 12)
rows <- lapply(names(sets), function(name) {
  set <- sets[[name]]
  build <- function(alpha) {
    smith_wilson_curve(set$maturities, swaps_to(set$maturities), frequency = set$frequency,
                       ufr = 0.036, alpha = alpha)
  }
  curve <- build(NULL)
  data.frame(inputs = name, alpha = curve$alpha,
             `given alpha, ms` = per_call(function() build(curve$alpha)),
             `alpha by the rule, ms` = per_call(function() build(NULL)),
             `discount on 1,801 points, ms` = per_call(function() discount(curve, grid)),
             `forward on 1,801 points, ms` = per_call(function() forward(curve, grid)),
             check.names = FALSE)
})
print(do.call(rbind, rows), digits = 4, row.names = FALSE)
