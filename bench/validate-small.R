# validate()'s level on small sets: how often its overall verdict fails
# correct sets of few independent scenarios (at most 1 - level = 5% in
# expectation), for three short rates whose moment rows have closed forms
# (Hull-White, CIR++ with the exact scheme, Black-Karasinski), 10 years
# quarterly under R's generators, one seed per set.
#
#   Rscript bench/validate-small.R      # from the repository root
#
# R_LIBS selects the Quorrin build; QUORRIN_BENCH_SETS the sets per case (100).

suppressPackageStartupMessages(library(Quorrin))
sets <- as.integer(Sys.getenv("QUORRIN_BENCH_SETS", "100"))
today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
models <- list(
  "Hull-White" = scenario_model(r = ou_model(c(0.03 * 0.2, 0.2, 0.01), x0 = 0.02, curve = today)),
  "CIR++ exact" = scenario_model(r = cir_model(c(0.015, 0.5, 0.08), x0 = 0.02, curve = today)),
  "Black-Karasinski" = scenario_model(r = bk_model(c(0.5 * log(0.03), 0.5, 0.2), 0.03)))
rows <- list()
for (name in names(models)) {
  for (n in c(30L, 100L, 1000L)) {
    verdicts <- vapply(seq_len(sets), function(k) {
      set <- simulate(models[[name]], n, seed = k, horizon = 10, delta = 1 / 4)
      maturities <- if (name == "Black-Karasinski") NULL else c(1, 10, 30)
      attr(suppressWarnings(validate(set, maturities = maturities)), "verdict")
    }, "")
    rows[[length(rows) + 1]] <- data.frame(model = name, scenarios = n, sets = sets,
                                           failed = sum(verdicts == "fail"))
  }
}
print(do.call(rbind, rows), row.names = FALSE)
