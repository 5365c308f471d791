# Per-scenario streams against R's generators and against the floor of
# writing the result once, sourced at the end of bench/run.R (or run alone:
# Rscript bench/streams.R [results.md]). Sets `streams_output`, the Markdown
# lines of its tables.
#
#   per simulator, 121 x 100,000: R's generators (rng = NULL), streams on 1
#     thread and on all cores, the floor of one parallel write pass over a
#     result of that size with 1 thread and with all cores (an OpenMP fill
#     compiled here), and each call's allocation (bench's mem_alloc: every
#     R allocation during the call, an upper bound of its peak) over the
#     result's size;
#   the scaling row, 1,000,000 x 121 GBM with double-exponential jumps:
#     R's generators unchunked, streams on 1, 2, 4, 8 and all threads, and
#     streams in blocks on 2 and 4 multisession workers (all cores shared
#     among them).
# QUORRIN_BENCH_STREAMS_ROUNDS="3,1" sets the rounds of the two parts.

suppressPackageStartupMessages({
  library(bench)
  library(Quorrin)
})

streams_rounds <- as.integer(strsplit(Sys.getenv("QUORRIN_BENCH_STREAMS_ROUNDS", "3,1"), ",")[[1]])
streams_n <- as.integer(Sys.getenv("QUORRIN_BENCH_STREAMS_N", "100000"))
scaling_n <- as.integer(Sys.getenv("QUORRIN_BENCH_SCALING_N", "1000000"))
all_cores <- parallelly::availableCores()

Rcpp::cppFunction(plugins = "openmp", includes = "#include <omp.h>", '
  Rcpp::NumericMatrix floor_fill(int rows, int cols, int threads) {
    Rcpp::NumericMatrix m(Rcpp::no_init(rows, cols));
    double* p = m.begin();
    const R_xlen_t r = rows;
    #pragma omp parallel for num_threads(threads) schedule(static)
    for (int j = 0; j < cols; ++j) for (R_xlen_t i = 0; i < r; ++i) p[r * j + i] = 1.0;
    return m;
  }')

kou <- jumps_double_exp(lambda = 1, eta_up = 25, eta_down = 20, p_up = 0.4)
merton <- jumps_lognormal(lambda = 1, mu_jump = -0.05, sigma_jump = 0.1)
simulators <- list(
  "shocks" = function(n, ...) shocks(n, 10, 1/12, ...),
  "OU exact" = function(n, ...) sim_ou(n, 10, 1/12, 0.03, c(0.02, 0.5, 0.01), ...),
  "OU Euler" = function(n, ...) sim_ou(n, 10, 1/12, 0.03, c(0.02, 0.5, 0.01), method = "euler", ...),
  "CIR exact" = function(n, ...) sim_cir(n, 10, 1/12, 0.03, c(0.02, 0.5, 0.1), ...),
  "CIR QE" = function(n, ...) sim_cir(n, 10, 1/12, 0.03, c(0.02, 0.5, 0.1), method = "qe", ...),
  "CIR Euler" = function(n, ...) sim_cir(n, 10, 1/12, 0.03, c(0.02, 0.5, 0.1), method = "euler", ...),
  "GBM" = function(n, ...) sim_gbm(n, 10, 1/12, 100, 0.05, 0.2, ...),
  "GBM log-normal jumps" = function(n, ...) sim_gbm(n, 10, 1/12, 100, 0.05, 0.2, jumps = merton, ...),
  "GBM double-exp jumps" = function(n, ...) sim_gbm(n, 10, 1/12, 100, 0.05, 0.2, jumps = kou, ...)
)

fmt_s <- function(x) ifelse(x < 1, sprintf("%.0f ms", 1000 * x), sprintf("%.2f s", x))
fmt_r <- function(x) sprintf("%.2f", x)
# The wall time of expr, after a full collection, so that every round
# writes a result on pages the process gets afresh. Without the collection
# R frees the previous round's result only after the next one is made, and
# rounds alternate between fresh and reused memory; on this machine's
# virtual memory that changes a 97 MB write on 15 threads from about 20 ms
# to about 100 ms, for the kernels and the floor alike.
wall <- function(expr) {
  gc()
  started <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - started
}
# The median fresh-page time of f() over `rounds` rounds, and the memory one
# call allocates in R's heap (bench's mem_alloc).
timed <- function(f, rounds) {
  times <- vapply(seq_len(rounds), function(i) wall(f()), 0)
  m <- bench::mark(f(), iterations = 1, check = FALSE, memory = TRUE, filter_gc = FALSE)
  list(median = median(times), mem = as.numeric(m$mem_alloc))
}

rows <- lapply(names(simulators), function(name) {
  simulate <- simulators[[name]]
  rounds <- streams_rounds[1]
  set.seed(1)
  r_gen <- timed(function() simulate(streams_n), rounds)
  one <- timed(function() simulate(streams_n, rng = streams(1), threads = 1), rounds)
  all <- timed(function() simulate(streams_n, rng = streams(1), threads = all_cores), rounds)
  points <- if (name == "shocks") 120L else 121L
  floor1 <- timed(function() floor_fill(points, streams_n, 1L), rounds)
  floor_all <- timed(function() floor_fill(points, streams_n, all_cores), rounds)
  result_bytes <- 8 * points * streams_n
  data.frame(
    simulator = name, "R's generators" = fmt_s(r_gen$median),
    "streams, 1 thread" = fmt_s(one$median),
    "1 thread / R" = fmt_r(one$median / r_gen$median),
    "target <= 0.5" = if (one$median / r_gen$median <= 0.5) "met" else "MISSED",
    "streams, all cores" = fmt_s(all$median),
    "all cores / floor (all cores)" = fmt_r(all$median / floor_all$median),
    "target <= 1.5" = if (all$median / floor_all$median <= 1.5) "met" else "MISSED",
    "1 thread / floor (1 thread)" = fmt_r(one$median / floor1$median),
    "memory / result, streams" = fmt_r(all$mem / result_bytes),
    "memory / result, R's generators" = fmt_r(r_gen$mem / result_bytes),
    check.names = FALSE, stringsAsFactors = FALSE)
})
per_simulator <- do.call(rbind, rows)

# The scaling row.
scaling_call <- function(...) {
  sim_gbm(scaling_n, 10, 1/12, 100, 0.05, 0.2, jumps = kou, ...)
}
scaling_rounds <- streams_rounds[2]
repeat_wall <- function(f) median(vapply(seq_len(scaling_rounds), function(i) wall(f()), 0))
scaling <- list()
set.seed(1)
scaling[["R's generators, unchunked"]] <- repeat_wall(function() scaling_call())
for (threads in unique(c(1, 2, 4, 8, all_cores))) {
  scaling[[sprintf("streams, %d thread%s", threads, if (threads > 1) "s" else "")]] <-
    repeat_wall(function() scaling_call(rng = streams(1), threads = threads))
}
# The blocks' result is compared with the unchunked one through a few
# columns and every column's sum, so that only one large result is held.
fingerprint <- function(x) list(unclass(x)[, c(1, scaling_n %/% 2, scaling_n)], colSums(x))
reference <- fingerprint(scaling_call(rng = streams(1), threads = all_cores))
identical_blocks <- TRUE
for (workers in c(2, 4)) {
  old <- future::plan(future::multisession, workers = workers)
  per_worker <- max(1, all_cores %/% workers)
  # Start the workers before the clock runs.
  invisible(future.apply::future_lapply(seq_len(workers), function(i) i))
  label <- sprintf("streams, chunked on %d multisession workers (%d threads each, blocks of %d)",
                   workers, per_worker, scaling_n %/% (2 * workers))
  scaling[[label]] <- repeat_wall(function() {
    x <- scaling_call(rng = streams(1), threads = per_worker,
                      chunk_size = scaling_n %/% (2 * workers))
    identical_blocks <<- identical_blocks && identical(fingerprint(x), reference)
    NULL
  })
  future::plan(old)
}
rm(reference)
r_time <- scaling[[1]]
scaling_table <- data.frame(
  call = names(scaling), "wall time" = fmt_s(unlist(scaling)),
  "/ R's generators" = fmt_r(unlist(scaling) / r_time),
  check.names = FALSE, stringsAsFactors = FALSE)
one_thread <- scaling[["streams, 1 thread"]]
efficiency <- vapply(c(2, 4, 8), function(t) {
  one_thread / (t * scaling[[sprintf("streams, %d threads", t)]])
}, 0)

md <- function(df) {
  c(paste0("| ", paste(names(df), collapse = " | "), " |"),
    paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|"),
    apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
streams_output <- c(
  "## Per-scenario streams", "",
  sprintf(paste("%d cores available (parallelly::availableCores()); %s x %s per simulator,",
                "median of %d rounds on fresh pages; scaling row %s x 121, %d round(s). Blocks on workers",
                "gave the unchunked result: %s."),
          all_cores, 121, format(streams_n, big.mark = ","), streams_rounds[1],
          format(scaling_n, big.mark = ","), scaling_rounds, identical_blocks), "",
  md(per_simulator), "",
  "### Scaling: GBM with double-exponential jumps", "",
  md(scaling_table), "",
  sprintf("Parallel efficiency against 1 thread: 2 threads %.0f%%, 4 threads %.0f%%, 8 threads %.0f%%.",
          100 * efficiency[1], 100 * efficiency[2], 100 * efficiency[3]),
  sprintf("Target on >= 15 cores: streams on all cores at most 1/20 of R's generators: %s (%.3f).",
          if (scaling[[sprintf("streams, %d threads", all_cores)]] / r_time <= 0.05) "met" else "MISSED",
          scaling[[sprintf("streams, %d threads", all_cores)]] / r_time), "")
if (sys.nframe() == 0) {
  cat(streams_output, sep = "\n")
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) >= 1) writeLines(streams_output, args[[1]])
}
