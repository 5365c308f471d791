# Hull-White under streams: sim_ou(curve = , rng = streams()) against the
# bare OU stream call of the same size, 100,000 scenarios x 121 monthly
# points, on 1 thread and on all cores (QUORRIN_BENCH_THREADS sets the
# latter), with the shift added in the kernel and, for comparison, added in
# R to the unshifted paths as before. Median of QUORRIN_BENCH_ROUNDS (5).
#
#   Rscript bench/curve-shift.R   (from the package root, Quorrin in .lib/)

if (dir.exists(".lib")) .libPaths(c(".lib", .libPaths()))
suppressPackageStartupMessages(library(Quorrin))
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_ROUNDS", "5"))
n <- as.integer(Sys.getenv("QUORRIN_BENCH_N", "100000"))
all_threads <- as.integer(Sys.getenv("QUORRIN_BENCH_THREADS", parallelly::availableCores()))
ns <- asNamespace("Quorrin")
curve <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
theta <- c(0.03 * 0.2, 0.2, 0.008)

median_time <- function(f) {
  stats::median(vapply(seq_len(rounds), function(r) {
    gc()
    system.time(f())[["elapsed"]]
  }, 0))
}

cat(sprintf("%s scenarios x 121 points, median of %d rounds\n", format(n, big.mark = ","),
            rounds))
cat("| threads | bare OU s | Hull-White s | x bare | shift added in R s | x bare |\n")
cat("|---|---|---|---|---|---|\n")
for (threads in unique(c(1L, all_threads))) {
  bare <- function() sim_ou(n, 10, 1 / 12, 0.03, theta, rng = streams(1), threads = threads)
  kernel <- function() {
    sim_ou(n, 10, 1 / 12, 0.03, theta, curve = curve, rng = streams(1), threads = threads)
  }
  in_r <- function() ns$shift_by_curve(bare(), curve, NULL)
  bare(); kernel(); in_r()
  times <- c(median_time(bare), median_time(kernel), median_time(in_r))
  cat(sprintf("| %d | %.3f | %.3f | %.2f | %.3f | %.2f |\n", threads, times[1], times[2],
              times[2] / times[1], times[3], times[3] / times[1]))
}
