# The mean deflator of a declared short rate against today's curve, the
# first test a reviewer makes of a market-consistent set: E[D(t)] / P(0, t)
# - 1 in bp and its z (the difference over its standard error) at t = 1..5,
# annual steps, for Hull-White (ou_model(curve = ), exact scheme), CIR++
# (exact, QE and Euler schemes) and G2++ declared in scenario_model(), from
# 200,000 scenarios on per-scenario streams: plain, and in antithetic pairs
# (whose standard error is that of the pairs' means), which show a bias
# below the plain run's sampling error. Run it under a build of this
# checkout and of another (R_LIBS selects the library) to compare:
#   R_LIBS=/tmp/quorrin-lib Rscript bench/deflator.R
# QUORRIN_BENCH_DEFLATOR_N sets the number of scenarios.

suppressPackageStartupMessages(library(Quorrin))

n <- as.integer(Sys.getenv("QUORRIN_BENCH_DEFLATOR_N", "200000"))
threads <- min(4L, parallel::detectCores())
today <- zero_curve(c(1, 2, 5, 10, 30), yields = c(0.030, 0.031, 0.033, 0.035, 0.036))
cir <- c(0.015, 0.5, 0.08)
models <- list(
  "Hull-White" = ou_model(c(0.03 * 0.1, 0.1, 0.01), x0 = 0.02, curve = today),
  "CIR++ exact" = cir_model(cir, x0 = 0.02, curve = today),
  "CIR++ QE" = cir_model(cir, x0 = 0.02, curve = today, method = "qe"),
  "CIR++ Euler" = cir_model(cir, x0 = 0.02, curve = today, method = "euler"),
  "G2++" = g2_model(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7, curve = today))
times <- 1:5

# bp and z of the mean deflator at `times`; with pairs, the pairs' means
# are the independent draws.
deflator_error <- function(set, paired) {
  d <- unclass(set$deflator)[times + 1, , drop = FALSE]
  if (paired) d <- (d[, c(TRUE, FALSE), drop = FALSE] + d[, c(FALSE, TRUE), drop = FALSE]) / 2
  m <- rowMeans(d)
  se <- apply(d, 1, stats::sd) / sqrt(ncol(d))
  p <- discount(today, times)
  c(bp = (m / p - 1) * 1e4, z = (m - p) / se)
}

rows <- list()
for (name in names(models)) {
  model <- scenario_model(rate = models[[name]])
  for (paired in c(FALSE, TRUE)) {
    set <- simulate(model, n, horizon = max(times), delta = 1, rng = streams(1),
                    threads = threads, antithetic = paired)
    e <- deflator_error(set, paired)
    cells <- sprintf("%.3f (%.1f)", e[paste0("bp", seq_along(times))],
                     e[paste0("z", seq_along(times))])
    rows[[length(rows) + 1]] <- c(model = name, sampling = if (paired) "antithetic" else "plain",
                                  stats::setNames(cells, paste0("t=", times)))
  }
}
cat(sprintf("E[D(t)] / P(0, t) - 1 in bp (z), %s scenarios on streams, annual steps\n",
            format(n, big.mark = ",")))
print(as.data.frame(do.call(rbind, rows)), row.names = FALSE, right = FALSE)
