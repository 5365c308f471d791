# Time of calibrate() of Hull-White (ou_model() with a curve) to a 5 x 5
# grid of normal-volatility swaption quotes on a EUR-like curve below 0
# (zero yields from -0.5% to 0.5%; target: at most 0.5 s), the quotes made
# from known parameters so that the fit's recovery shows too: at the money
# (forwards from about -0.4% to 0.5%), and receivers struck 0.25% below the
# money (every strike of the first expiries below 0, coupons before the
# last negative). Also the time of one pricing of each grid.
#
#   Rscript bench/negative-rates.R
#
# Run from the repository root; R_LIBS selects the build of Quorrin.

suppressPackageStartupMessages(library(Quorrin))
eur <- zero_curve(c(1, 2, 3, 5, 7, 10, 15, 20, 30),
                  yields = c(-0.005, -0.0045, -0.004, -0.003, -0.002, -0.0005, 0.002, 0.004, 0.005))
expiries <- 1:5
tenors <- c(1, 2, 3, 5, 10)
truth <- ou_model(c(0, 0.05, 0.006), x0 = -0.005, curve = eur)
start <- ou_model(c(0, 0.3, 0.02), x0 = -0.005, curve = eur)
grid <- function(...) swaption_quotes(expiries, tenors, curve = eur, ...)
atm <- grid(vol = matrix(0.006, 5, 5))
cases <- list(
  "at the money" = list(),
  "receivers 0.25% below the money" = list(strike = atm$forward - 0.0025, right = "receiver"))
for (name in names(cases)) {
  args <- cases[[name]]
  template <- do.call(grid, c(args, list(vol = matrix(0.006, 5, 5))))
  quotes <- do.call(grid, c(args, list(price = matrix(model_price(truth, template), 5, 5))))
  once <- system.time(for (i in 1:20) model_price(truth, quotes))[["elapsed"]] / 20
  times <- vapply(1:5, function(i) system.time(fit <<- calibrate(start, quotes))[["elapsed"]], 0)
  cat(sprintf(paste("Hull-White to 5 x 5 normal vols, %s (strikes %.2f%% to %.2f%%): median",
                    "%.3f s (of 5), %d evaluations, recovery kappa %.1e, sigma %.1e; one",
                    "pricing %.1f ms\n"),
              name, 100 * min(quotes$strike), 100 * max(quotes$strike), stats::median(times),
              fit$evaluations, fit$parameters[["kappa"]] / 0.05 - 1,
              fit$parameters[["sigma"]] / 0.006 - 1, 1000 * once))
}
