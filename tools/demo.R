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
report <- function(label, paths, expected, digits) {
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
report("CIR short rate", rates, expected_rate, 5)
report("GBM index with jumps", index, expected_index, 3)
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

# Market consistency: a CIR++ short rate fitted to today's curve, the equity
# index under the risk-neutral drift (the simulated rate less the jump
# compensator), the martingale test of the deflated index, and the bonds'
# deflated prices at 10 years against today's curve.
cat("\nMarket consistency\n\n")
today <- zero_curve(c(1, 2, 3, 5, 7, 10, 15, 20, 30),
                    yields = c(0.0200, 0.0220, 0.0235, 0.0255, 0.0270, 0.0285, 0.0300, 0.0305,
                               0.0300))
print(today)

market_seed <- 2027
set.seed(market_seed)
started <- proc.time()[["elapsed"]]
eps <- correlated_shocks(n, horizon, delta, rho)
rn_rates <- sim_cir(n, horizon, delta, rate$x0, theta, eps = eps$rate, curve = today)
# Each step's drift is the rate at its start, so the left-point deflator
# makes the deflated index a martingale exactly, with no error from the rule.
risk_neutral_drift <- rn_rates[-nrow(rn_rates), ] - jump_compensator(kou)
rn_index <- sim_gbm(n, horizon, delta, equity$S0, risk_neutral_drift, equity$sigma,
                    eps = eps$equity, jumps = kou)
index_test <- martingale_test(rn_index, discount_factors(rn_rates, rule = "left"))
deflators <- discount_factors(rn_rates)
maturities <- c(5, 10, 30)
bonds <- bond_prices(rn_rates, maturities)
yields <- zero_yields(rn_rates, maturities)
bond_test <- martingale_test(bonds, deflators)
elapsed <- proc.time()[["elapsed"]] - started
cat(sprintf(paste("\nSeed %d: %d scenarios of a CIR++ short rate fitted to the curve and of",
                  "the index under the risk-neutral drift mu = r - jump_compensator(kou)",
                  "(the compensator is %.5f per year), with bond prices, yields and tests,",
                  "in %.2f s\n"), market_seed, n, jump_compensator(kou), elapsed))
cat(sprintf("Bond prices at time 0 against the curve: largest relative difference %.1e\n\n",
            max(abs(bonds[1, 1, ] / discount(today, maturities) - 1))))

cat("Equity index, deflated by the left-point discount factor:\n")
print(index_test, max_rows = 11)
cat("\nZero-coupon bonds, deflated by the trapezoid discount factor:\n")
print(bond_test, max_rows = 9)

cat(paste("\nDeflated bond prices at 10 years, E[D(10) P(10, 10 + tau)], against today's",
          "P(0, 10 + tau)\n"))
cat(sprintf("%-12s %14s %14s   %-22s %s\n", "pays at", "Monte Carlo", "curve", "95% interval",
            "inside"))
row <- round(10 / delta) + 1
bond_line <- function(label, deflated, expected) {
  half <- qnorm(0.975) * sd(deflated) / sqrt(length(deflated))
  inside <- abs(mean(deflated) - expected) <= half
  cat(sprintf("%-12s %14.6f %14.6f   [%.6f, %.6f]  %s\n", label, mean(deflated), expected,
              expected - half, expected + half, if (inside) "yes" else "NO"))
}
bond_line("10 years", deflators[row, ], discount(today, 10))
for (tau in maturities) {
  bond_line(sprintf("10 + %g years", tau), deflators[row, ] * bonds[row, , as.character(tau)],
            discount(today, 10 + tau))
}
cat("(the interval: curve price +/- 1.96 sample standard deviations / sqrt(n))\n\n")

as_years <- function(m) ts(unname(m), start = 0, deltat = delta)
cat("Charts:\n")
cat(" ", png_file("martingale-equity.png", function() {
  plot(index_test, main = "Martingale test of the deflated equity index", xlab = "years")
}), "\n")
for (tau in maturities) {
  cat(" ", chart(sprintf("fan-yield-%g.png", tau), as_years(yields[, , as.character(tau)]),
                 sprintf("%g-year zero yield, CIR++ fitted to today's curve", tau),
                 "yield"), "\n")
}
