# G2++ swaption prices of a 5 x 5 grid (expiries 1-5, tenors 1, 2, 3, 5,
# 10, at the money) and calibrate() of G2++ to that grid from the start of
# bench/calibrate.R (target: at most 1 s), for each build given: one
# pricing's median of `rounds`, the calibration's median of 3 and its
# evaluations and largest relative parameter error, and the largest
# relative difference of the prices of 300 random parameter sets (speeds
# 0.01 to 3, volatilities 0.001 to 0.05, correlations within 0.99, on the
# grid and on 18 quotes off the money) from the first build's.
#
#   Rscript bench/g2-swaptions.R <library of the build before> <library after>
#
# Each build runs in its own R process, one after the other.

libraries <- commandArgs(TRUE)
if (length(libraries) == 0) libraries <- ""
run <- function(library_path, out) {
  code <- sprintf('
    if (nzchar("%s")) .libPaths(c("%s", .libPaths()))
    suppressPackageStartupMessages(library(Quorrin))
    today <- zero_curve(c(1, 2, 5, 10, 20, 30), yields = c(0.02, 0.022, 0.025, 0.027, 0.028, 0.03))
    grid <- function(...) swaption_quotes(1:5, c(1, 2, 3, 5, 10), ..., curve = today)
    truth <- g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = today)
    quotes <- grid(price = matrix(model_price(truth, grid(vol = matrix(0.01, 5, 5))), 5, 5))
    start <- g2_model(0.3, 0.015, 0.1, 0.005, -0.3, curve = today)
    one <- median(vapply(1:20, function(i) system.time(model_price(truth, quotes))[["elapsed"]], 0))
    times <- vapply(1:3, function(i) system.time(fit <<- calibrate(start, quotes))[["elapsed"]], 0)
    off <- swaption_quotes(rep(c(0.5, 2, 10), 6), rep(rep(c(1, 5, 20), each = 3), 2), vol = 0.01,
                           curve = today)
    off <- swaption_quotes(off$expiry, off$tenor, vol = 0.01, curve = today,
                           strike = off$strike + rep(c(-0.01, 0, 0.005, 0.015, 0.01, -0.005), 3))
    set.seed(7)
    draws <- replicate(300, c(exp(runif(1, log(0.01), log(3))), exp(runif(1, log(0.001), log(0.05))),
                              exp(runif(1, log(0.01), log(3))), exp(runif(1, log(0.001), log(0.05))),
                              runif(1, -0.99, 0.99)))
    prices <- apply(draws, 2, function(p) {
      m <- g2_model(p[1], p[2], p[3], p[4], p[5], curve = today)
      c(model_price(m, quotes), model_price(m, off))
    })
    saveRDS(list(one = one, calibration = median(times), evaluations = fit$evaluations,
                 recovery = max(abs(fit$parameters / c(0.5, 0.01, 0.05, 0.008, -0.7) - 1)),
                 prices = prices), "%s")', library_path, library_path, out)
  system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)))
  readRDS(out)
}
results <- lapply(libraries, function(library_path) run(library_path, tempfile(fileext = ".rds")))
first <- results[[1]]$prices
for (i in seq_along(results)) {
  r <- results[[i]]
  sized <- first > 1e-8
  cat(sprintf(paste("%s: one pricing of the grid %.1f ms; calibration %.3f s, %d evaluations,",
                    "largest relative parameter error %.1e; prices above 1e-8 against the first",
                    "build's: largest relative difference %.1e, 99.9%% within %.1e\n"),
              if (nzchar(libraries[i])) libraries[i] else "this library", 1000 * r$one,
              r$calibration, r$evaluations, r$recovery, max(abs(r$prices[sized] / first[sized] - 1)),
              stats::quantile(abs(r$prices[sized] / first[sized] - 1), 0.999)))
}
