# The trapezoid deflator's mean under the README's CIR++ model,
# cir_model(c(0.015, 0.5, 0.08), x0 = 0.02), on annual steps (run alone:
# Rscript bench/discrete-deflator.R). Prints
#   the closed form L_k = log E[exp(-S_k)] of the exact law against the
#   continuous log bond price log P(0, k), as the trapezoid's bias in bp of
#   yield, -(L_k - log P(0, k)) / k, at k = 1..30;
#   for the schemes "exact" (a control), "qe" and "euler", the yield of a
#   Monte Carlo of the deflator, -log(mean(D_k)) / k, minus that of the
#   exact law's L_k, in bp with its standard error (delta method,
#   sd(D_k) / (sqrt(n) mean(D_k) k)), at k = 1..5, from 200,000 scenarios on
#   per-scenario streams.
# QUORRIN_BENCH_DEFLATOR_N sets the number of scenarios.

suppressPackageStartupMessages(library(Quorrin))

theta <- c(0.015, 0.5, 0.08)
x0 <- 0.02
bp <- 1e4
record <- cir_model(theta, x0)
log_mean <- Quorrin:::cir_trapezoid_log_mean(x0, theta, 1, 30)
k <- 1:30
continuous <- Quorrin:::model_log_discount(record, k)
bias <- -(log_mean[k + 1] - continuous) / k * bp
cat("Trapezoid deflator of the exact law, annual steps: yields in %, bias in bp of yield\n")
print(data.frame(t = k, continuous = round(-continuous / k * 100, 4),
                 trapezoid = round(-log_mean[k + 1] / k * 100, 4), bias_bp = round(bias, 3)),
      row.names = FALSE)

n <- as.integer(Sys.getenv("QUORRIN_BENCH_DEFLATOR_N", "200000"))
horizon <- 5
k <- seq_len(horizon)
cat(sprintf(paste("\nMonte Carlo yield of the trapezoid deflator minus the exact law's, bp",
                  "(%s scenarios, streams(1), annual steps)\n"),
            format(n, big.mark = ",")))
rows <- lapply(c("exact", "qe", "euler"), function(method) {
  rates <- sim_cir(n, horizon, 1, x0, theta, method = method, rng = streams(1), threads = 4)
  deflators <- unclass(discount_factors(rates, "trapezoid"))[k + 1, , drop = FALSE]
  means <- rowMeans(deflators)
  se <- apply(deflators, 1, stats::sd) / (sqrt(n) * means) / k * bp
  deviation <- -(log(means) - log_mean[k + 1]) / k * bp
  data.frame(scheme = method, t = k, deviation_bp = round(deviation, 3), se_bp = round(se, 3),
             z = round(deviation / se, 1))
})
print(do.call(rbind, rows), row.names = FALSE)
