# A nested simulation against its bare kernel: 1,000 outer real-world
# scenarios (a Hull-White short rate and an equity, 5 years annual, under
# streams), and 100 risk-neutral inner scenarios of 1 year monthly from each
# at t = 1: simulate(model, 100, horizon = 1, delta = 1/12, from = outer,
# at = 1, rng = streams(2)), 1,000 inner calls, against
# `_Quorrin_streamScenario` called 1,000 times through .Call with the
# records of each started model (made beforehand) and the same scenarios.
#
#   R_LIBS=<library with Quorrin> Rscript bench/nested.R
#
# QUORRIN_BENCH_THREADS threads per call (1 by default: the cost per call is
# the point), QUORRIN_BENCH_ROUNDS interleaved rounds (5); the table gives
# the median round, in total and per inner call, and the ratio to the kernel.

if (dir.exists(".lib")) .libPaths(c(".lib", .libPaths()))
suppressPackageStartupMessages(library(Quorrin))
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_ROUNDS", "5"))
threads <- as.integer(Sys.getenv("QUORRIN_BENCH_THREADS", "1"))
ns <- asNamespace("Quorrin")

today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
cor <- matrix(c(1, -0.3, -0.3, 1), 2, dimnames = rep(list(c("r", "equity")), 2))
rate <- ou_model(c(0.03 * 0.2, 0.2, 0.01), x0 = 0.02, curve = today, premium = 0.3)
real_world <- scenario_model(r = rate, equity = gbm_model(0.2, S0 = 100, premium = 0.04),
                             cor = cor, measure = "real_world")
risk_neutral <- scenario_model(r = rate, equity = gbm_model(0.2, S0 = 100), cor = cor)
outer <- simulate(real_world, 1000, horizon = 5, delta = 1, rng = streams(1))
nsim <- 100L
at <- 1

# The bare kernel's inputs for each outer scenario, made outside the timing.
grid <- ns$grid_of(1, 1 / 12, NULL)
nested <- simulate(risk_neutral, nsim, horizon = 1, delta = 1 / 12, from = outer, at = at,
                   rng = streams(2), threads = threads)
inputs <- lapply(seq_along(nested$sets), function(k) {
  started <- attr(nested$sets[[k]], "scenario_model")
  parts <- ns$fused_parts(started, grid, NULL)
  list(records = as.double(unlist(lapply(parts, `[[`, "record"), use.names = FALSE)),
       scenarios = as.double((nested$outer[k] - 1) * nsim + seq_len(nsim)))
})
factor <- ns$driver_factor(risk_neutral$cor)
kernel <- getNativeSymbolInfo("_Quorrin_streamScenario", "Quorrin")

cases <- list(
  "bare streamScenario, 1,000 x (100 x 13)" = function() {
    for (input in inputs) {
      .Call(kernel, 2, 12L, 1 / 12, threads, 1L, 0L, factor, input$records, input$scenarios)
    }
  },
  "simulate(from = outer, at = 1), 1,000 x 100" = function() {
    simulate(risk_neutral, nsim, horizon = 1, delta = 1 / 12, from = outer, at = at,
             rng = streams(2), threads = threads)
  })

times <- matrix(NA_real_, rounds, length(cases), dimnames = list(NULL, names(cases)))
for (round in seq_len(rounds)) {
  for (name in names(cases)) {
    gc(FALSE)
    times[round, name] <- system.time(cases[[name]]())[["elapsed"]]
  }
}
median_s <- apply(times, 2, stats::median)
table <- data.frame(call = names(cases), total_ms = round(1e3 * median_s, 1),
                    per_inner_call_us = round(1e6 * median_s / length(inputs)),
                    ratio = round(median_s / median_s[1], 1))
cat(sprintf("R %s, %s, threads %d, median of %d rounds\n", getRversion(), R.version$platform,
            threads, rounds))
print(table, row.names = FALSE)
