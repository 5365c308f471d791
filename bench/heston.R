# Heston QE and Bates under per-scenario streams, in two parts.
#
# 1. Against the floor, for each build given (Rscript bench/heston.R
#    [library ...], each a folder holding an installed Quorrin; none: the
#    library R finds): Heston, Bates with log-normal jumps and Bates with
#    double-exponential jumps at 121 x 100,000 on 1 thread, in ns per
#    path-step (a scenario's step: its price and its variance), beside the
#    floor of bench/floors.cpp measured in the same process: two ziggurat
#    normals per path-step written to a warm matrix of 242 x 100,000 (the
#    two results' elements). Each build runs in an R process of its own
#    (two builds of one package cannot be loaded in one), one after the
#    other; the median of QUORRIN_BENCH_HESTON_FLOOR_ROUNDS (7) rounds.
#    QUORRIN_BENCH_HESTON_FLOOR_N sets the scenarios (100,000).
# 2. With the library R finds: the Heston kernel against the CIR QE kernel
#    of the same size, and the QE scheme's bias (below).
#
# Part 2: Heston QE against the CIR QE stream kernel of the same size in
# the same run: both 1,000,000 x 121 (10 years monthly) on
# QUORRIN_BENCH_HESTON_THREADS threads (all cores by default), the median
# of QUORRIN_BENCH_HESTON_ROUNDS (3) wall times after a full collection
# each, the ratio, and each call's allocation (bench's mem_alloc) over the
# size of its result (Heston's result is two matrices). Then the QE
# scheme's bias against heston_call() at yearly and monthly steps, with
# and without the Feller condition (1e6 scenarios). QUORRIN_BENCH_HESTON_PARTS
# = "1" or "2" runs one part alone.
#
# Measured 2026-12-24 on the shared benchmark machine, busy with other runs,
# on 3 threads: CIR QE 0.85 s, Heston QE 2.03 s, ratio 2.37; allocation 1.00
# of the result (both matrices) for each. The bias at T = 5 (Monte Carlo less
# closed form): yearly steps up to -0.12 (3 SE) with the Feller condition,
# and -0.12 at K = 140 (11 SE, 3.5% of the price) without it (2 kappa theta
# / xi^2 = 0.1); monthly steps within 1.5 SE in every case.

parts <- strsplit(Sys.getenv("QUORRIN_BENCH_HESTON_PARTS", "1,2"), ",")[[1]]
libraries <- commandArgs(trailingOnly = TRUE)

# Part 1 -------------------------------------------------------------------------

floor_run <- function(library_path, out) {
  code <- sprintf('
    if (nzchar("%s")) .libPaths(c("%s", .libPaths()))
    suppressPackageStartupMessages(library(Quorrin))
    rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_HESTON_FLOOR_ROUNDS", "7"))
    n <- as.integer(Sys.getenv("QUORRIN_BENCH_HESTON_FLOOR_N", "100000"))
    Rcpp::sourceCpp(file.path("bench", "floors.cpp"))
    kou <- jumps_double_exp(lambda = 1, eta_up = 25, eta_down = 20, p_up = 0.4)
    merton <- jumps_lognormal(lambda = 1, mu_jump = -0.05, sigma_jump = 0.1)
    kernel <- function(jumps) {
      function() sim_heston(n, 10, 1 / 12, S0 = 100, v0 = 0.04, kappa = 1.5, theta = 0.04,
                            xi = 0.5, rho = -0.7, mu = 0.03, jumps = jumps,
                            rng = streams(1), threads = 1)
    }
    cases <- list(Heston = kernel(NULL), `Bates log-normal` = kernel(merton),
                  `Bates double-exp` = kernel(kou))
    warm <- floor_matrix(242L, n, 1L)
    wall <- function(f) {
      gc(FALSE)
      started <- as.numeric(Sys.time())
      f()
      as.numeric(Sys.time()) - started
    }
    floor_s <- kernel_s <- numeric(0)
    for (name in names(cases)) invisible(cases[[name]]())
    # The floor between the kernels, round by round, so that both see the
    # same load of a shared machine.
    for (r in seq_len(rounds)) {
      floor_s <- c(floor_s, wall(function() floor_normal(warm, 1L)))
      for (name in names(cases)) kernel_s[paste(name, r)] <- wall(cases[[name]])
    }
    kernel_s <- vapply(names(cases), function(name) {
      stats::median(kernel_s[paste(name, seq_len(rounds))])
    }, 0)
    width <- .Call(asNamespace("Quorrin")$`_Quorrin_vectorWidth`, 0L)
    saveRDS(list(n = n, rounds = rounds, floor = stats::median(floor_s), kernels = kernel_s,
                 width = width), "%s")', library_path, library_path, out)
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  status <- system2(file.path(R.home("bin"), "Rscript"), shQuote(script))
  if (status != 0) stop("The run of the build in ", library_path, " failed.")
  readRDS(out)
}

if ("1" %in% parts) {
  builds <- if (length(libraries)) libraries else ""
  for (library_path in builds) {
    r <- floor_run(library_path, tempfile(fileext = ".rds"))
    ns <- function(s) 1e9 * s / (121 * r$n)
    cat(sprintf("%s (vector width %d), 121 x %s on 1 thread, median of %d:\n",
                if (nzchar(library_path)) library_path else "this library", r$width,
                format(r$n, big.mark = ","), r$rounds))
    cat(sprintf("  %-18s %6.2f ns a path-step\n", "floor (2 normals)", ns(r$floor)))
    for (name in names(r$kernels)) {
      cat(sprintf("  %-18s %6.2f ns a path-step, %5.2f x the floor\n", name,
                  ns(r$kernels[[name]]), r$kernels[[name]] / r$floor))
    }
  }
}
if (!"2" %in% parts) quit(save = "no")

# Part 2 -------------------------------------------------------------------------

suppressPackageStartupMessages({
  library(bench)
  library(Quorrin)
})

threads <- as.integer(Sys.getenv("QUORRIN_BENCH_HESTON_THREADS",
                              parallelly::availableCores()))
n <- as.integer(Sys.getenv("QUORRIN_BENCH_HESTON_N", "1000000"))
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_HESTON_ROUNDS", "3"))

wall <- function(expr) {
  f <- function() {
    gc(full = TRUE)
    system.time(force(expr()))[["elapsed"]]
  }
  stats::median(vapply(seq_len(rounds), function(i) f(), 0))
}

cir <- function() sim_cir(n, 10, 1/12, 0.04, c(1.5 * 0.04, 1.5, 0.5), method = "qe",
                          rng = streams(1), threads = threads)
heston <- function() sim_heston(n, 10, 1/12, S0 = 100, v0 = 0.04, kappa = 1.5, theta = 0.04,
                                xi = 0.5, rho = -0.7, mu = 0.03, rng = streams(1),
                                threads = threads)
t_cir <- wall(cir)
t_heston <- wall(heston)
size <- 8 * 121 * n
m_cir <- as.numeric(bench::mark(cir(), iterations = 1, check = FALSE)$mem_alloc) / size
m_heston <- as.numeric(bench::mark(heston(), iterations = 1, check = FALSE)$mem_alloc) /
  (2 * size)
cat(sprintf("%s x 121 on %d threads: CIR QE %.2f s, Heston QE %.2f s, ratio %.2f\n",
            format(n, big.mark = ","), threads, t_cir, t_heston, t_heston / t_cir))
cat(sprintf("allocation over result: CIR QE %.3f, Heston QE %.3f\n", m_cir, m_heston))

# The bias of the scheme: Monte Carlo call price less heston_call(), in
# standard errors and in price, at T = 5.
cases <- list(feller = list(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.3, rho = -0.7),
              no_feller = list(v0 = 0.04, kappa = 0.5, theta = 0.04, xi = sqrt(0.4),
                               rho = -0.7))
for (name in names(cases)) for (delta in c(1, 1/12)) {
  p <- cases[[name]]
  set <- sim_heston(n, 5, delta, 100, p$v0, p$kappa, p$theta, p$xi, p$rho, mu = 0.03,
                    rng = streams(7), threads = threads)
  S <- set$price[nrow(set$price), ]
  for (K in c(70, 100, 140)) {
    x <- exp(-0.15) * pmax(S - K, 0)
    exact <- heston_call(100, K, 5, 0.03, 0, p$v0, p$kappa, p$theta, p$xi, p$rho)
    cat(sprintf("%-9s delta %-6s K %3d: MC %.4f, closed form %.4f, bias %+.4f (%+.1f SE)\n",
                name, format(round(delta, 4)), K, mean(x), exact, mean(x) - exact,
                (mean(x) - exact) / (sd(x) / sqrt(n))))
  }
}
