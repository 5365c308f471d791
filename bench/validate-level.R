# validate()'s level and power: how often its overall verdict fails correct
# sets (at most 1 - level in expectation), and whether it fails sets with a
# known fault. Correct sets: 40 antithetic sets of 50,000 scenarios x 121
# time points (10 years, monthly) of two declared models under streams (one
# seed each): the README's CIR++ (QE) rate with a double-exponential jump
# equity, and a Hull-White rate with an exchange rate and an equity. Faulty
# sets: the first correct set of each model with one fault each.
#
#   Rscript bench/validate-level.R      # from the repository root (a few minutes)
#
# R_LIBS selects the Quorrin build; QUORRIN_BENCH_SETS the number of sets (40).

suppressPackageStartupMessages(library(Quorrin))
sets <- as.integer(Sys.getenv("QUORRIN_BENCH_SETS", "40"))
n <- 50000L
today <- zero_curve(c(1, 2, 5, 10, 30), yields = c(0.030, 0.031, 0.033, 0.035, 0.036))
abroad <- zero_curve(c(1, 5, 10, 30), yields = c(0.035, 0.034, 0.033, 0.033))
named <- function(m, names) {
  dimnames(m) <- list(names, names)
  m
}
readme_model <- function(rho = -0.3) {
  scenario_model(
    rate = cir_model(c(0.015, 0.5, 0.08), x0 = 0.02, curve = today, method = "qe"),
    equity = gbm_model(0.15, S0 = 100, dividend = 0.02,
                       jumps = jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10,
                                                p_up = 0.4)),
    cor = named(matrix(c(1, rho, rho, 1), 2), c("rate", "equity")))
}
three_factor_model <- scenario_model(
  rate = ou_model(c(0.003, 0.1, 0.01), x0 = 0.02, curve = today),
  fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.006, 0.2, 0.008), x0 = 0.035,
                                                  curve = abroad)),
  equity = gbm_model(0.18, S0 = 100, dividend = 0.01),
  cor = named(matrix(c(1, 0.2, 0.3, -0.25,
                       0.2, 1, -0.3, 0.15,
                       0.3, -0.3, 1, 0,
                       -0.25, 0.15, 0, 1), 4), c("rate", "fx.spot", "fx.foreign", "equity")))
models <- list(`CIR++ QE, Kou equity` = readme_model(), `Hull-White, FX, equity` = three_factor_model)
simulated <- function(model, seed) {
  simulate(model, n, horizon = 10, delta = 1/12, rng = streams(seed), antithetic = TRUE)
}

cat(sprintf("%s; %d antithetic sets of %s scenarios x 121 time points per model\n\n",
            R.version.string, sets, format(n, big.mark = ",")))
cat("| model | overall fails | rows | rows failing their own bound (of all sets' rows) |\n")
cat("|---|---|---|---|\n")
first <- list()
for (name in names(models)) {
  verdicts <- character(sets)
  row_fails <- 0
  rows <- 0
  for (k in seq_len(sets)) {
    set <- simulated(models[[name]], 1000 + k)
    if (k == 1) first[[name]] <- set
    v <- validate(set)
    verdicts[k] <- attr(v, "verdict")
    row_fails <- row_fails + sum(v$verdict == "fail")
    rows <- rows + sum(v$verdict != "not tested")
  }
  cat(sprintf("| %s | %d of %d | %d | %d of %d |\n", name, sum(verdicts == "fail"), sets,
              rows / sets, row_fails, rows))
}

# Each fault as a function of a correct set.
scaled <- function(set, name, rows, columns, factor) {
  values <- set[[name]]
  values[rows, columns] <- values[rows, columns] * factor
  set[[name]] <- values
  set
}
last <- function(set) nrow(set[[1]])
faults <- list(
  `equity x 1.01 at every time, t = 0 included` = function(set) {
    scaled(set, "equity", seq_len(last(set)), seq_len(ncol(set$equity)), 1.01)
  },
  `one scenario's equity x 100 at the horizon` = function(set) {
    scaled(set, "equity", last(set), 7, 100)
  },
  `deflator x 1.001 after t = 0` = function(set) {
    scaled(set, "deflator", 2:last(set), seq_len(ncol(set$deflator)), 1.001)
  })
cat("\n| faulty set | overall verdict | rows that fail |\n|---|---|---|\n")
report_fault <- function(label, set) {
  v <- validate(set)
  failing <- v[v$verdict == "fail", ]
  cat(sprintf("| %s | %s | %s |\n", label, attr(v, "verdict"),
              paste(sprintf("%s %s (z = %.1f)", failing$check, failing$factor, failing$z),
                    collapse = "; ")))
}
for (label in names(faults)) {
  report_fault(paste0(label, ", ", names(models)[1]), faults[[label]](first[[1]]))
}
# A CIR++ set whose realised rate-equity correlation is -0.26 while its
# model declares -0.30.
wrong <- simulated(readme_model(-0.26), 1001)
attr(wrong, "scenario_model") <- readme_model(-0.30)
report_fault("CIR++ set simulated at rho = -0.26, declared -0.30", wrong)
