# Recovery studies of the estimators: fits of long series simulated by the
# package's exact schemes, over several seeds. Also used by
# tools/fit-coverage.R, which runs more seeds and prints the table.

# Each case: the true coefficients, the horizon of the series in years and
# the fit of one simulated series.
fit_cases <- list(
  ou = list(truth = c(kappa_mean = 0.5 * 0.03, kappa = 0.5, sigma = 0.01), horizon = 200,
            fit = function(truth, horizon) {
              fit_ou(sim_ou(1, horizon, 1/12, x0 = 0.03, theta = truth))
            }),
  cir = list(truth = c(kappa_mean = 0.5 * 0.04, kappa = 0.5, sigma = 0.1), horizon = 200,
             fit = function(truth, horizon) {
               fit_cir(sim_cir(1, horizon, 1/12, x0 = 0.04, theta = truth))
             }),
  gbm = list(truth = c(mu = 0.08, sigma = 0.2), horizon = 10,
             fit = function(truth, horizon) {
               fit_gbm(sim_gbm(1, horizon, 1/252, S0 = 100, mu = truth[["mu"]],
                               sigma = truth[["sigma"]]))
             }),
  lognormal = list(truth = c(mu = 0.05, sigma = 0.15, lambda = 25, mu_jump = -0.02,
                             sigma_jump = 0.04), horizon = 8,
                   fit = function(truth, horizon) {
                     law <- jumps_lognormal(truth[["lambda"]], truth[["mu_jump"]],
                                            truth[["sigma_jump"]])
                     fit_jumps(sim_gbm(1, horizon, 1/252, S0 = 100, mu = truth[["mu"]],
                                       sigma = truth[["sigma"]], jumps = law))
                   }),
  double_exp = list(truth = c(mu = 0.05, sigma = 0.15, lambda = 25, eta_up = 30,
                              eta_down = 20, p_up = 0.4), horizon = 8,
                    fit = function(truth, horizon) {
                      law <- jumps_double_exp(truth[["lambda"]], truth[["eta_up"]],
                                              truth[["eta_down"]], truth[["p_up"]])
                      fit_jumps(sim_gbm(1, horizon, 1/252, S0 = 100, mu = truth[["mu"]],
                                        sigma = truth[["sigma"]], jumps = law),
                                law = "double_exp")
                    }))

# One row per parameter: the truth, the mean estimate, the bias over the
# mean standard error, and the share of 95% intervals (confint()) that
# cover the truth.
fit_coverage <- function(case, seeds, horizon = case$horizon) {
  fits <- lapply(seeds, function(seed) {
    set.seed(seed)
    fit <- case$fit(case$truth, horizon)
    list(estimate = coef(fit), interval = confint(fit), se = sqrt(diag(vcov(fit))))
  })
  estimate <- do.call(rbind, lapply(fits, `[[`, "estimate"))
  se <- do.call(rbind, lapply(fits, `[[`, "se"))
  covered <- do.call(rbind, lapply(fits, function(f) {
    f$interval[, 1] <= case$truth & case$truth <= f$interval[, 2]
  }))
  data.frame(parameter = names(case$truth), truth = unname(case$truth),
             mean_estimate = unname(colMeans(estimate)),
             bias_over_se = unname((colMeans(estimate) - case$truth) / colMeans(se)),
             coverage = unname(colMeans(covered)))
}
