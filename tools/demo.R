# The package's main job with default settings: sets up .lib/, installs
# Quorrin there and runs a demonstration simulation.
local({
  file_arg <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  source(file.path(dirname(sub("^--file=", "", file_arg[1])), "setup.R"))
})
quorrin_setup("Rcpp")
library(Quorrin)

set.seed(2026)
scenarios <- 10000L
steps <- 120L
eps <- .Call(Quorrin:::`_Quorrin_rnormQVRcpp`, scenarios, steps)
cat(sprintf("Standard normal shocks: %d steps x %d scenarios\n", nrow(eps), ncol(eps)))
cat(sprintf("mean %.5f, standard deviation %.5f\n", mean(eps), sd(as.vector(eps))))
