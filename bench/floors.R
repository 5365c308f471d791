# The stream kernels against their floors (bench/floors.cpp), measured in
# the same run: each kernel under streams at 121 x 100,000 on 1 thread and on
# all cores, beside the least work a kernel of its shape could do with the
# same threads: a best-algorithm normal per element (a 256-layer ziggurat on
# xoshiro256++), for GBM also a fixed-operation polynomial exp, for the
# jumps also a branch-free Poisson count, and the warm write of the result
# alone. The kernels write a fresh result per call (after a full
# collection, as bench/streams.R measures them, on huge pages), the floors
# a matrix on huge pages written before (warm pages), so each ratio also
# holds what a fresh result costs. Run from the repository root:
#   R_LIBS=/tmp/quorrin-lib Rscript bench/floors.R [floors-table.md]
# QUORRIN_BENCH_FLOOR_ROUNDS sets the rounds (default 7), QUORRIN_BENCH_FLOOR_N
# the scenarios (default 100000).

suppressPackageStartupMessages(library(Quorrin))
# Needs parallelly (for the count of cores).

rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_FLOOR_ROUNDS", "7"))
n <- as.integer(Sys.getenv("QUORRIN_BENCH_FLOOR_N", "100000"))
all_cores <- parallelly::availableCores()
Rcpp::sourceCpp(file.path("bench", "floors.cpp"))

kou <- jumps_double_exp(lambda = 1, eta_up = 25, eta_down = 20, p_up = 0.4)
merton <- jumps_lognormal(lambda = 1, mu_jump = -0.05, sigma_jump = 0.1)
delta <- 1 / 12
# name, kernel, floor (a function of a warm matrix and the threads), rows.
normal_floor <- function(m, threads) floor_normal(m, threads)
jumps_floor <- function(m, threads) floor_jumps(m, threads, 1 * delta)
cases <- list(
  list("shocks", function(...) shocks(n, 10, delta, ...), normal_floor, 120L),
  list("OU exact", function(...) sim_ou(n, 10, delta, 0.03, c(0.02, 0.5, 0.01), ...), normal_floor, 121L),
  list("OU Euler", function(...) sim_ou(n, 10, delta, 0.03, c(0.02, 0.5, 0.01), method = "euler", ...),
       normal_floor, 121L),
  list("CIR exact (d = 8)", function(...) sim_cir(n, 10, delta, 0.03, c(0.02, 0.5, 0.1), ...),
       normal_floor, 121L),
  list("CIR exact (d = 0.8)", function(...) sim_cir(n, 10, delta, 0.03, c(0.002, 0.5, 0.1), ...),
       normal_floor, 121L),
  list("CIR QE", function(...) sim_cir(n, 10, delta, 0.03, c(0.02, 0.5, 0.1), method = "qe", ...),
       normal_floor, 121L),
  list("CIR Euler", function(...) sim_cir(n, 10, delta, 0.03, c(0.02, 0.5, 0.1), method = "euler", ...),
       normal_floor, 121L),
  list("GBM", function(...) sim_gbm(n, 10, delta, 100, 0.05, 0.2, ...),
       function(m, threads) floor_gbm(m, threads), 121L),
  list("GBM log-normal jumps", function(...) sim_gbm(n, 10, delta, 100, 0.05, 0.2, jumps = merton, ...),
       jumps_floor, 121L),
  list("GBM double-exp jumps", function(...) sim_gbm(n, 10, delta, 100, 0.05, 0.2, jumps = kou, ...),
       jumps_floor, 121L))
floor_names <- c("normal", "normal", "normal", "normal", "normal", "normal", "normal",
                 "normal + exp", "normal + Poisson + exp", "normal + Poisson + exp")

# proc.time() counts whole milliseconds, too coarse for a call on all
# cores; Sys.time() counts microseconds.
wall <- function(expr) {
  gc(FALSE)
  started <- as.numeric(Sys.time())
  force(expr)
  as.numeric(Sys.time()) - started
}
median_time <- function(f) median(vapply(seq_len(rounds), function(i) wall(f()), 0))
warm <- list(`120` = floor_matrix(120L, n, all_cores), `121` = floor_matrix(121L, n, all_cores))

measure <- function(threads) {
  rows <- lapply(seq_along(cases), function(i) {
    case <- cases[[i]]
    kernel <- case[[2]]
    m <- warm[[as.character(case[[4]])]]
    invisible(kernel(rng = streams(1), threads = threads))
    k <- median_time(function() kernel(rng = streams(1), threads = threads))
    f <- median_time(function() case[[3]](m, threads))
    w <- median_time(function() floor_write(m, threads))
    # A fresh matrix written once, as a kernel's result is: the pages the
    # system must find and clear for it.
    fresh <- median_time(function() floor_matrix(case[[4]], n, threads))
    data.frame(kernel = case[[1]], floor = floor_names[i], threads = threads,
               kernel_s = k, floor_s = f, write_s = w, fresh_s = fresh,
               stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}
one <- measure(1L)
all <- measure(all_cores)

ns <- function(s, rows) sprintf("%.2f", 1e9 * s / (rows * n))
rows_of <- vapply(cases, function(case) case[[4]], 0L)
table <- data.frame(
  kernel = one$kernel, floor = one$floor,
  "1 thread: kernel ns/elt" = ns(one$kernel_s, rows_of),
  "floor ns/elt" = ns(one$floor_s, rows_of),
  "kernel / floor" = sprintf("%.2f", one$kernel_s / one$floor_s),
  "kernel / write" = sprintf("%.1f", one$kernel_s / one$write_s),
  "all cores: kernel ms" = sprintf("%.1f", 1000 * all$kernel_s),
  "floor ms" = sprintf("%.1f", 1000 * all$floor_s),
  "kernel / floor " = sprintf("%.2f", all$kernel_s / all$floor_s),
  "kernel / write " = sprintf("%.1f", all$kernel_s / all$write_s),
  check.names = FALSE, stringsAsFactors = FALSE)
# The floors with the fresh result's pages in place of the warm write.
fresh_floor <- function(m) m$floor_s - m$write_s + m$fresh_s
fresh_table <- data.frame(
  kernel = one$kernel,
  "1 thread: fresh write ns/elt" = ns(one$fresh_s, rows_of),
  "kernel / (floor on fresh pages)" = sprintf("%.2f", one$kernel_s / fresh_floor(one)),
  "all cores: fresh write ms" = sprintf("%.1f", 1000 * all$fresh_s),
  "kernel / (floor on fresh pages) " = sprintf("%.2f", all$kernel_s / fresh_floor(all)),
  check.names = FALSE, stringsAsFactors = FALSE)
width <- .Call(asNamespace("Quorrin")$`_Quorrin_vectorWidth`, 0L)
moments <- floor_normal_moments(1e7)
md <- function(df) {
  c(paste0("| ", paste(names(df), collapse = " | "), " |"),
    paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|"),
    apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
floors_output <- c(
  "## Stream kernels against their floors (bench/floors.R)", "",
  sprintf(paste("121 x %s (shocks 120 x %s), median of %d rounds; %d cores",
                "(parallelly::availableCores()). The warm write alone: %.2f ns an element",
                "on 1 thread, %.1f ms on all cores."),
          format(n, big.mark = ","), format(n, big.mark = ","), rounds, all_cores,
          1e9 * median(one$write_s) / (121 * n), 1000 * median(all$write_s)),
  sprintf(paste("Checks of the floors: 1e7 floor normals have mean %.4f and variance %.4f;",
                "the polynomial exp is within %.1e of exp() on [-700, 700]."),
          moments[1], moments[2], floor_exp_error(-700, 700, 1e6)),
  sprintf("The kernels' vector exp ran %d doubles at a time (%s).", width,
          c(`1` = "scalar", `2` = "SSE2", `4` = "AVX2", `8` = "AVX-512")[[as.character(width)]]),
  "", md(table), "",
  paste("The same kernels against the floors with a fresh result's pages (the floor,",
        "less the warm write, plus one write of a freshly allocated matrix):"), "",
  md(fresh_table), "")
cat("", floors_output, sep = "\n")
if (sys.nframe() == 0) {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) >= 1) writeLines(floors_output, args[[1]])
}
