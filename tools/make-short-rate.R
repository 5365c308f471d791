# Makes data/short_rate.rda, the simulated short-rate series of the
# estimation examples: 20 years of monthly values of a Cox-Ingersoll-Ross
# process drawn with sim_cir()'s exact scheme. Run from the package root
# with Quorrin installed: Rscript tools/make-short-rate.R
library(Quorrin)
set.seed(20261222)
paths <- sim_cir(1, horizon = 20, delta = 1 / 12, x0 = 0.03, theta = c(0.6 * 0.04, 0.6, 0.08))
short_rate <- stats::ts(round(as.vector(paths), 6), start = 0, frequency = 12)
save(short_rate, file = file.path("data", "short_rate.rda"), compress = "gzip", version = 2)
