# Heston QE under per-scenario streams against the CIR QE stream kernel of
# the same size in the same run (Rscript bench/heston.R [threads]): both
# 1,000,000 x 121 (10 years monthly) on all cores unless threads are
# given, the median of QUORRIN_BENCH_HESTON_ROUNDS (3) wall times after a
# full collection each, the ratio, and each call's allocation (bench's
# mem_alloc) over the size of its result (Heston's result is two matrices).
# Then the QE scheme's bias against heston_call() at yearly and monthly
# steps, with and without the Feller condition (1e6 scenarios).
#
# Measured 2026-12-24 on the shared benchmark machine, busy with other runs,
# on 3 threads: CIR QE 0.85 s, Heston QE 2.03 s, ratio 2.37; allocation 1.00
# of the result (both matrices) for each. The bias at T = 5 (Monte Carlo less
# closed form): yearly steps up to -0.12 (3 SE) with the Feller condition,
# and -0.12 at K = 140 (11 SE, 3.5% of the price) without it (2 kappa theta
# / xi^2 = 0.1); monthly steps within 1.5 SE in every case.

suppressPackageStartupMessages({
  library(bench)
  library(Quorrin)
})

args <- commandArgs(trailingOnly = TRUE)
threads <- if (length(args)) as.integer(args[1]) else parallelly::availableCores()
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
