# Recovery study of the estimators: for every model, fits of long series
# simulated by the package's exact schemes over 40 seeds, and the table of
# mean estimates, bias over standard error and coverage of the 95%
# intervals. The test suite runs a smaller version
# (tests/testthat/test-fit-recovery.R). Run from the package root after
# installing Quorrin into .lib: Rscript tools/fit-coverage.R
.libPaths(c(".lib", .libPaths()))
library(Quorrin)
source(file.path("tests", "testthat", "helper-fit.R"))
seeds <- 1:40
for (model in names(fit_cases)) {
  elapsed <- system.time(table <- fit_coverage(fit_cases[[model]], seeds))[["elapsed"]]
  cat(sprintf("\n%s: %d seeds, %.1f s\n", model, length(seeds), elapsed))
  print(table, digits = 3, row.names = FALSE)
}
