# Time of calibrate(), errors in the quotes' own volatilities (the
# default): Hull-White (ou_model() with a curve) to a 5 x 5 grid of
# at-the-money normal-vol swaptions made from known parameters, exact and
# with 1 bp of noise (target: at most 0.5 s), and the recovery of those
# parameters; G2++ to the same grid; Heston to 50 option quotes, 5
# maturities x 10 strikes, exact and with 0.5 vol points of noise (target:
# at most 2 s on one thread; every parameter recovered to 1e-3 relative,
# prices to 1e-8 of the spot), the time of one pricing of those quotes and Andersen's
# case I; and the repricing of options, caps and swaptions from 100,000
# streams scenarios of Hull-White + Black-Scholes (target: every
# instrument within its joint 95% bound).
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

set.seed(1)
noisy <- swaption_quotes(expiries, tenors, vol = matrix(quotes$vol + 1e-4 * rnorm(25), 5, 5),
                         curve = today)
times <- vapply(1:5, function(i) system.time(fit <<- calibrate(start, noisy))[["elapsed"]], 0)
cat(sprintf(paste("Hull-White to 5 x 5 swaptions with 1 bp noise: median %.3f s (of 5), %d",
                  "evaluations, largest error %.2f bp, standard errors kappa %.1e, sigma %.1e\n"),
            stats::median(times), fit$evaluations, 1e4 * max(abs(fit$vol_errors)),
            sqrt(vcov(fit)[1, 1]), sqrt(vcov(fit)[2, 2])))

recovery <- function(fit, truth) max(abs(fit$parameters / truth - 1))

g2_truth <- g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = today)
g2_quotes <- swaption_quotes(expiries, tenors, curve = today,
                             price = matrix(model_price(g2_truth, template), 5, 5))
g2_start <- g2_model(0.3, 0.015, 0.1, 0.005, -0.3, curve = today)
times <- vapply(1:3, function(i) system.time(fit <<- calibrate(g2_start, g2_quotes))[["elapsed"]], 0)
cat(sprintf("G2++ to 5 x 5 swaptions: median %.3f s (of 3), %d evaluations, largest relative parameter error %.1e\n",
            stats::median(times), fit$evaluations,
            recovery(fit, c(0.5, 0.01, 0.05, 0.008, -0.7))))

maturities <- c(0.25, 0.5, 1, 2, 3)
strikes <- seq(70, 135, length.out = 10)
options <- function(...) option_quotes(maturities, strikes, ..., spot = 100, curve = today,
                                       dividend = 0.01)
h_truth <- heston_model(0.04, 1.5, 0.05, 0.6, -0.7, S0 = 100, dividend = 0.01)
h_quotes <- options(price = matrix(model_price(h_truth, options(vol = matrix(0.2, 5, 10))), 5, 10))
h_start <- heston_model(0.02, 1, 0.03, 0.4, -0.3, S0 = 100, dividend = 0.01)
times <- vapply(1:5, function(i) system.time(fit <<- calibrate(h_start, h_quotes))[["elapsed"]], 0)
cat(sprintf(paste("Heston to 50 options: median %.3f s (of 5), %d evaluations, largest relative",
                  "parameter error %.1e, largest price error %.1e of the spot\n"),
            stats::median(times), fit$evaluations, recovery(fit, c(0.04, 1.5, 0.05, 0.6, -0.7)),
            max(abs(fit$fitted - h_quotes$price)) / 100))

set.seed(1)
h_noisy <- options(vol = matrix(h_quotes$vol + 0.005 * rnorm(50), 5, 10))
times <- vapply(1:5, function(i) system.time(fit <<- calibrate(h_start, h_noisy))[["elapsed"]], 0)
cat(sprintf(paste("Heston to 50 options with 0.5 vol point noise: median %.3f s (of 5), %d",
                  "evaluations, largest distance to the true vols %.2f vol points\n"),
            stats::median(times), fit$evaluations, 100 * max(abs(fit$fitted_vol - h_quotes$vol))))

# One pricing of the 50 quotes (each strike to its own tolerance), and
# Andersen's (2008) case I against its published prices and a fine
# fixed-panel quadrature of Lewis's integral.
one <- system.time(for (i in 1:20) model_price(h_truth, h_quotes))[["elapsed"]] / 20
andersen <- heston_call(100, c(60, 70, 100, 140), 10, 0, 0, 0.04, 0.5, 0.04, 1, -0.9)
published <- c(44.32997507, 35.8497697, 13.08467014, 0.29577444)
cat(sprintf(paste("Heston prices of the 50 options: %.1f ms a call; Andersen's case I less",
                  "the published prices: %s\n"),
            1000 * one, paste(format(andersen - published, digits = 2), collapse = ", ")))

scenarios <- scenario_model(
  r = ou_model(c(0, 0.08, 0.009), x0 = 0, curve = today),
  eq = gbm_model(0.2, S0 = 100, dividend = 0.01),
  cor = matrix(c(1, 0.3, 0.3, 1), 2, dimnames = rep(list(c("r", "eq")), 2)))
elapsed <- system.time(set <- simulate(scenarios, 1e5, horizon = 10, delta = 1 / 12,
                                       rng = streams(1)))[["elapsed"]]
instruments <- list(
  options = option_quotes(rep(c(1, 5, 10), each = 3), rep(c(80, 100, 125), 3), vol = 0.2,
                        spot = 100, curve = today, dividend = 0.01),
  caps = cap_quotes(c(2, 5, 10), vol = 0.01, curve = today),
  swaptions = swaption_quotes(expiries, tenors, vol = matrix(0.01, 5, 5), curve = today))
cat(sprintf("repricing from 100,000 streams scenarios (simulated in %.2f s):\n", elapsed))
for (name in names(instruments)) {
  took <- system.time(check <- price_mc(set, instruments[[name]]))[["elapsed"]]
  cat(sprintf("  %s: %d of %d within the joint 95%% bound (|z| <= %.2f), largest |z| %.2f, %.2f s\n",
              name, sum(check$verdict == "within"), nrow(check), attr(check, "critical"),
              max(abs(check$z)), took))
}
