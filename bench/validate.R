# validate() of a scenario set of 3 factors (a short rate fitted to today's
# curve, an exchange rate with its foreign rate, an equity index), 100,000
# scenarios x 361 time points (30 years, monthly), against the time the
# simulation itself takes: the set built as simulate() builds it under R's
# generators (the test fixture), and simulate() itself where it exists, under
# R's generators and under streams on QUORRIN_BENCH_THREADS threads (4); and
# how validate()'s time splits between its pass over the units (start,
# martingale, tail, deflator, bond and moment rows) and the correlation rows.
#
#   Rscript bench/validate.R      # from the repository root (about a minute)
#
# R_LIBS selects the Quorrin build. The figures are the median of three rounds.

suppressPackageStartupMessages(library(Quorrin))
source(file.path("tests", "testthat", "helper-scenario-fixture.R"))
n <- as.integer(Sys.getenv("QUORRIN_BENCH_SCENARIOS", "100000"))
rounds <- 3
seconds <- function(t) sprintf("%.2f s", t)
timed <- function(expr) {
  expr <- substitute(expr)
  times <- vapply(seq_len(rounds), function(i) {
    gc()
    system.time(eval(expr, parent.frame(3)))[["elapsed"]]
  }, 0)
  stats::median(times)
}

cat(sprintf("%s; %d scenarios x 361 time points, 3 factors (4 drivers)\n\n", R.version.string, n))
simulation <- timed(set <- scenario_fixture(n, horizon = 30, delta = 1/12))
validation <- timed(v <- validate(set))
declared <- streamed <- NA_real_
threads <- as.integer(Sys.getenv("QUORRIN_BENCH_THREADS", "4"))
ns <- asNamespace("Quorrin")
if (exists("simulate.quorrin_scenario_model", ns)) {
  model <- attr(set, "scenario_model")
  declared <- timed(stats::simulate(model, n, seed = 1, horizon = 30, delta = 1/12))
  streamed <- timed(streams_set <- stats::simulate(model, n, horizon = 30, delta = 1/12,
                                                   rng = streams(1), threads = threads))
  on_streams <- timed(validate(streams_set))
}
context <- ns$validation_context(set, attr(set, "scenario_model"))
correlations <- timed(ns$correlation_rows(context, 0.95))
report_time <- timed(report(v, file.path(tempdir(), "validation.html")))
cat("| step | time |\n|---|---|\n")
cat(sprintf("| the set built by hand (correlated_shocks + sim_*) | %s |\n", seconds(simulation)))
if (!is.na(declared)) cat(sprintf("| simulate() of the scenario model | %s |\n", seconds(declared)))
cat(sprintf("| validate() | %s (%.2f of the simulation) |\n", seconds(validation),
            validation / if (is.na(declared)) simulation else declared))
cat(sprintf("| of which the correlation rows | %s |\n", seconds(correlations)))
if (!is.na(streamed)) {
  cat(sprintf("| simulate() under streams, %d threads | %s |\n", threads, seconds(streamed)))
  cat(sprintf("| validate() of that set | %s (%.2f of its simulation) |\n", seconds(on_streams),
              on_streams / streamed))
}
cat(sprintf("| report() | %s |\n", seconds(report_time)))
failed <- v[v$verdict == "fail", c("check", "factor", "z", "bound")]
cat(sprintf("\nRows that fail: %d of %d%s\n", nrow(failed), nrow(v),
            if (nrow(failed)) paste0(" (", paste(failed$check, failed$factor, "z =",
                                                 round(failed$z, 2), "against",
                                                 round(failed$bound, 2), collapse = "; "), ")")
            else ""))
