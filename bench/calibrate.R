# Time of calibrate(): Hull-White (ou_model() with a curve) to a 5 x 5 grid
# of at-the-money swaptions made from known parameters (target: at most
# 0.5 s), and the recovery of those parameters.
#
#   Rscript bench/calibrate.R
#
# Run from the repository root; R_LIBS selects the build of Quorrin.

suppressPackageStartupMessages(library(Quorrin))
today <- zero_curve(c(1, 2, 5, 10, 20, 30), yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))
expiries <- 1:5
tenors <- c(1, 2, 3, 5, 10)
truth <- ou_model(c(0, 0.08, 0.009), x0 = 0.02, curve = today)
template <- swaption_quotes(expiries, tenors, vol = matrix(0.01, 5, 5), curve = today)
quotes <- swaption_quotes(expiries, tenors, price = matrix(model_price(truth, template), 5, 5),
                          curve = today)
start <- ou_model(c(0, 0.3, 0.02), x0 = 0.02, curve = today)
times <- vapply(1:5, function(i) system.time(fit <<- calibrate(start, quotes))[["elapsed"]], 0)
cat(sprintf("Hull-White to 5 x 5 swaptions: median %.3f s (of 5), %d evaluations\n",
            stats::median(times), fit$evaluations))
cat(sprintf("relative recovery error: kappa %.1e, sigma %.1e\n",
            fit$parameters[["kappa"]] / 0.08 - 1, fit$parameters[["sigma"]] / 0.009 - 1))
