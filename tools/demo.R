# The package's main job with default settings: sets up .lib/, installs
# Quorrin there and runs a demonstration simulation.
local({
  file_arg <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  source(file.path(dirname(sub("^--file=", "", file_arg[1])), "setup.R"))
})
quorrin_setup()
library(Quorrin)

# Ten years of monthly steps for 10,000 scenarios of a short rate (CIR,
# exact scheme) and an equity index (GBM with double-exponential jumps),
# driven by shocks with correlation -0.3. The charts go to the directory
# given as the first argument, by default demo-output/ in the checkout.
args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[1] else file.path(quorrin_root(), "demo-output")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)

n <- 10000
horizon <- 10
delta <- 1 / 12
rate <- list(x0 = 0.02, speed = 0.5, level = 0.03, vol = 0.08)
equity <- list(S0 = 100, mu = 0.05, sigma = 0.15, lambda = 1, eta_up = 20, eta_down = 10,
               p_up = 0.4)
rho <- matrix(c(1, -0.3, -0.3, 1), 2, dimnames = list(NULL, c("rate", "equity")))
theta <- c(rate$speed * rate$level, rate$speed, rate$vol)
# With 4 * theta[1] / theta[3]^2 = 9.4 degrees of freedom, above 1, the exact
# CIR scheme reads its normal shocks, so the correlation reaches the rate.

set.seed(2026)
started <- proc.time()[["elapsed"]]
eps <- correlated_shocks(n, horizon, delta, rho)
rates <- sim_cir(n, horizon, delta, rate$x0, theta, eps = eps$rate, method = "exact")
kou <- jumps_double_exp(equity$lambda, equity$eta_up, equity$eta_down, equity$p_up)
index <- sim_gbm(n, horizon, delta, equity$S0, equity$mu, equity$sigma, eps = eps$equity,
                 jumps = kou)
elapsed <- proc.time()[["elapsed"]] - started

cat(sprintf("%d scenarios, %d time points (%g years, monthly steps), simulated in %.2f s\n",
            n, nrow(rates), horizon, elapsed))
cat(sprintf("Correlation of the rate and equity shocks: %.4f (target %.1f)\n\n",
            cor(as.vector(eps$rate), as.vector(eps$equity)), rho[1, 2]))

# Closed-form expectations, from the model parameters alone.
expected_rate <- function(t) {
  decay <- exp(-rate$speed * t)
  rate$x0 * decay + rate$level * (1 - decay)
}
# The jumps add lambda (E[V] - 1) per year to the expected return.
expected_index <- function(t) equity$S0 * exp((equity$mu + jump_compensator(kou)) * t)

years <- c(1, 5, 10)
report_means <- function(label, paths, expected, digits) {
  for (t in years) {
    values <- paths[round(t / delta) + 1, ]
    mean_t <- mean(values)
    half <- qnorm(0.975) * sd(values) / sqrt(length(values))
    inside <- abs(mean_t - expected(t)) <= half
    cat(sprintf("%-22s %5g %14.*f %14.*f   [%.*f, %.*f]  %s\n", label, t, digits, mean_t,
                digits, expected(t), digits, expected(t) - half, digits, expected(t) + half,
                if (inside) "yes" else "NO"))
  }
}
cat(sprintf("%-22s %5s %14s %14s   %-26s %s\n", "model", "years", "sample mean",
            "expectation", "95% interval", "inside"))
report_means("CIR short rate", rates, expected_rate, 5)
report_means("GBM index with jumps", index, expected_index, 3)
cat("(the interval: expectation +/- 1.96 sample standard deviations / sqrt(n))\n\n")

png_file <- function(file, draw) {
  path <- file.path(out_dir, file)
  type <- if (capabilities("cairo")) "cairo" else getOption("bitmapType")
  grDevices::png(path, width = 1000, height = 620, res = 120, type = type)
  draw()
  grDevices::dev.off()
  normalizePath(path)
}
chart <- function(file, paths, main, ylab) {
  png_file(file, function() {
    fan_chart(paths, probs = c(0.01, 0.05, 0.25, 0.5, 0.75, 0.95, 0.99), main = main,
              xlab = "years", ylab = ylab)
  })
}
cat("Fan charts:\n")
cat(" ", chart("fan-rate.png", rates, "CIR short rate, exact scheme", "short rate"), "\n")
cat(" ", chart("fan-equity.png", index, "Equity index, GBM with double-exponential jumps",
               "index level"), "\n")

# Market consistency, declared once: a CIR++ short rate fitted to today's
# regulatory curve, the equity index with its jumps and dividend, and an exchange rate
# against a Vasicek++ foreign rate, correlated, under the risk-neutral
# measure (every drift follows from the measure). The model is simulated
# under R's generators and under per-scenario streams, validated (martingale
# tests, the deflator against the curve, correlations, moments) and
# reported as a self-contained HTML page.
cat("\nMarket consistency: a declared scenario model\n\n")
# Today's curve as an insurance regulator prescribes it: par swap rates to
# a last liquid point of 20 years, less a credit risk adjustment of 10 bp,
# extrapolated by Smith-Wilson to an ultimate forward rate of 3.3%, its
# convergence speed alpha found by the convergence rule.
today <- smith_wilson_curve(c(1, 2, 3, 5, 7, 10, 15, 20),
                            rates = c(0.0210, 0.0230, 0.0245, 0.0265, 0.0280, 0.0295, 0.0310,
                                      0.0315),
                            ufr = 0.033, cra = 0.001)
abroad <- zero_curve(c(1, 5, 10, 30), yields = c(0.0400, 0.0410, 0.0420, 0.0420))
print(today)
drivers <- c("rate", "equity", "fx.spot", "fx.foreign")
market_cor <- matrix(c(1.0, -0.3, 0.2, 0.3,
                       -0.3, 1.0, 0.1, 0.0,
                       0.2, 0.1, 1.0, -0.3,
                       0.3, 0.0, -0.3, 1.0), 4, dimnames = list(drivers, drivers))
model <- scenario_model(
  rate = cir_model(theta, x0 = rate$x0, curve = today, method = "qe"),
  equity = gbm_model(equity$sigma, S0 = equity$S0, jumps = kou, dividend = 0.02),
  fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.04 * 0.2, 0.2, 0.008), x0 = 0.04,
                                                    curve = abroad)),
  cor = market_cor)
cat("\n")
print(model)

market_seed <- 2027
timed <- function(code) {
  started <- proc.time()[["elapsed"]]
  value <- code
  list(value = value, seconds = proc.time()[["elapsed"]] - started)
}
on_r <- timed(simulate(model, n, seed = market_seed, horizon = horizon, delta = delta))
on_streams <- timed(simulate(model, n, horizon = horizon, delta = delta,
                             rng = streams(market_seed)))
cat(sprintf(paste("\n%d scenarios of the model, %d time points: %.2f s under R's generators",
                  "(seed %d), %.2f s under per-scenario streams (streams(%d))\n"),
            n, horizon / delta + 1, on_r$seconds, market_seed, on_streams$seconds,
            market_seed))

checks <- timed(validate(on_streams$value))
cat(sprintf("\nValidation of the set made under streams (%.2f s):\n", checks$seconds))
print(checks$value)
cat("\nValidation of the set made under R's generators:\n")
print(validate(on_r$value))

set <- on_streams$value
maturities <- c(5, 10, 30)
bonds <- bond_prices(set$rate, maturities)
yields <- zero_yields(set$rate, maturities)
swaps <- swap_rates(set$rate, c(5, 10), frequency = 1)
cat(sprintf("\nBond prices at time 0 against the curve: largest relative difference %.1e\n",
            max(abs(bonds[1, 1, ] / discount(today, maturities) - 1))))
cat("Mean par swap rates at 5 and 10 years, by tenor:\n")
print(round(apply(unclass(swaps)[c("5", "10"), , , drop = FALSE], c(1, 3), mean), 5))

report_file <- file.path(out_dir, "validation.html")
report(checks$value, report_file)
cat("\nCharts and report:\n")
cat(" ", normalizePath(report_file), "\n")
cat(" ", png_file("validation.png", function() plot(checks$value)), "\n")
cat(" ", png_file("martingale-bonds.png", function() {
  plot(martingale_test(bonds, set$deflator), main = "Deflated zero-coupon bonds")
}), "\n")
as_years <- function(m) ts(unname(m), start = 0, deltat = delta)
for (tau in maturities) {
  cat(" ", chart(sprintf("fan-yield-%g.png", tau), as_years(yields[, , as.character(tau)]),
                 sprintf("%g-year zero yield, CIR++ fitted to today's curve", tau),
                 "yield"), "\n")
}

# Calibration to market prices: a Hull-White rate (Vasicek++ fitted to the
# curve) to a grid of at-the-money payer swaptions quoted in normal
# volatilities, and a Heston equity to a smile of call options; then the
# calibrated model is simulated under streams and validated with every
# quote: the swaptions against their market prices and the model's closed
# form, the options (which have no closed form under a stochastic rate)
# against their market prices.
cat("\nCalibration to market prices\n\n")
swaption_vols <- matrix(c(84.4, 82.2, 75.9,    # tenor 2: expiries 1, 2, 5
                          77.6, 75.5, 69.8,    # tenor 5
                          68.1, 66.4, 61.4),   # tenor 10
                        3) / 1e4
swaptions <- swaption_quotes(c(1, 2, 5), c(2, 5, 10), vol = swaption_vols, curve = today)
smile <- option_quotes(rep(c(1, 2), each = 5), rep(c(80, 90, 100, 110, 120), 2),
                       vol = c(24.3, 21.2, 18.2, 15.8, 14.5, 22.8, 20.6, 18.7, 17.0, 15.7) / 100,
                       spot = 100, curve = today, dividend = 0.02)
print(swaptions)
print(smile)
rate_fit <- calibrate(ou_model(c(0, 0.1, 0.01), x0 = 0.02, curve = today), swaptions)
equity_fit <- calibrate(heston_model(0.04, 1, 0.04, 0.5, -0.5, S0 = 100, dividend = 0.02),
                        smile)
cat("\n")
print(rate_fit)
cat("\n")
print(equity_fit)

calibrated <- scenario_model(rate = rate_fit$model, equity = equity_fit$model)
calibrated_set <- simulate(calibrated, n, horizon = horizon, delta = delta,
                           rng = streams(market_seed))
cat("\nValidation of the calibrated set, with every swaption and option quote:\n")
print(validate(calibrated_set, quotes = list(swaptions, smile)))
cat("\nCharts:\n")
cat(" ", png_file("calibration-swaptions.png", function() plot(rate_fit)), "\n")
cat(" ", png_file("calibration-smile.png", function() plot(equity_fit)), "\n")
