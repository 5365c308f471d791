# G2++ under per-scenario streams against the exact Ornstein-Uhlenbeck
# stream kernel of the same size: 121 x 100,000 (ten years monthly) on 1
# thread and on 3, the median of `rounds` wall times after a full
# collection each, and each call's peak memory (the rise of gc()'s "max
# used" over a call, in R's vector heap) over the size of r.
# The targets: r alone at most 2x the OU kernel; with x and y, or the
# deflator, about r's time plus the writing of the further matrices;
# memory the result (one r-sized matrix per output) plus O(n).
#
#   Rscript bench/g2.R [<library of the build before> <library after> ...]
#
# With libraries, each build runs in its own R process, one after the
# other, and prints its table; without, the Quorrin that R finds.

libraries <- commandArgs(TRUE)
if (length(libraries) > 0) {
  script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
  for (library_path in libraries) {
    cat("Quorrin from", library_path, "\n")
    status <- system2(file.path(R.home("bin"), "Rscript"), shQuote(script),
                      env = paste0("QUORRIN_BENCH_LIBRARY=", library_path))
    if (status != 0) stop("The run of the build in ", library_path, " failed.")
  }
  quit(save = "no")
}
library_path <- Sys.getenv("QUORRIN_BENCH_LIBRARY")
if (nzchar(library_path)) .libPaths(c(library_path, .libPaths()))
suppressPackageStartupMessages(library(Quorrin))

rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_G2_ROUNDS", "5"))
n <- as.integer(Sys.getenv("QUORRIN_BENCH_G2_N", "100000"))
today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
g2 <- function(threads, ...) {
  sim_g2(n, 10, 1/12, a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7,
         curve = today, rng = streams(1), threads = threads, ...)
}
cases <- list(
  "OU exact" = function(threads) {
    sim_ou(n, 10, 1/12, 0.03, c(0.02, 0.5, 0.01), rng = streams(1), threads = threads)
  },
  "G2++" = function(threads) g2(threads),
  "G2++ with its exact deflator" = function(threads) g2(threads, deflator = TRUE),
  "G2++ with x and y" = function(threads) g2(threads, factors = TRUE),
  "G2++ with x, y and the deflator" = function(threads) {
    g2(threads, factors = TRUE, deflator = TRUE)
  }
)
wall <- function(f, threads) {
  median(vapply(seq_len(rounds), function(i) {
    gc(FALSE)
    system.time(f(threads))[["elapsed"]]
  }, 0))
}
result_bytes <- 8 * 121 * n
rows <- lapply(names(cases), function(name) {
  f <- cases[[name]]
  gc(FALSE)
  before <- gc(reset = TRUE)[2, 6]
  f(1)
  memory <- (gc()[2, 6] - before) * 2^20
  data.frame(case = name, one_thread = wall(f, 1), three_threads = wall(f, 3),
             memory_over_r = memory / result_bytes)
})
table <- do.call(rbind, rows)
ou <- table[table$case == "OU exact", ]
r_alone <- table[table$case == "G2++", ]
table$ratio_1 <- table$one_thread / ou$one_thread
table$ratio_3 <- table$three_threads / ou$three_threads
table$over_r_1 <- table$one_thread / r_alone$one_thread
table$over_r_3 <- table$three_threads / r_alone$three_threads
print(table, digits = 3, row.names = FALSE)
