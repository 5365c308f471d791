# The package's main job with default settings: sets up .lib/, installs
# Quorrin there and runs a demonstration simulation.
local({
  file_arg <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  source(file.path(dirname(sub("^--file=", "", file_arg[1])), "setup.R"))
})
quorrin_setup("Rcpp")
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
jump_factor <- with(equity, p_up * eta_up / (eta_up - 1) + (1 - p_up) * eta_down / (eta_down + 1))
expected_index <- function(t) {
  with(equity, S0 * exp(mu * t + lambda * t * (jump_factor - 1)))
}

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

chart <- function(file, paths, main, ylab) {
  path <- file.path(out_dir, file)
  type <- if (capabilities("cairo")) "cairo" else getOption("bitmapType")
  grDevices::png(path, width = 1000, height = 620, res = 120, type = type)
  fan_chart(paths, probs = c(0.01, 0.05, 0.25, 0.5, 0.75, 0.95, 0.99), main = main,
            xlab = "years", ylab = ylab)
  grDevices::dev.off()
  normalizePath(path)
}
cat("Fan charts:\n")
cat(" ", chart("fan-rate.png", rates, "CIR short rate, exact scheme", "short rate"), "\n")
cat(" ", chart("fan-equity.png", index, "Equity index, GBM with double-exponential jumps",
               "index level"), "\n")
