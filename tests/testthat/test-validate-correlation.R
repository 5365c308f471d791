# The correlation rows of validate(): estimators of each pair's declared
# correlation whose expectation under the model is that correlation, for
# drivers read exactly (Ornstein-Uhlenbeck, GBM) and through their schemes
# (CIR exact, QE and Euler, GBM with jumps, Heston's price and variance).

correlation_parts <- function(set, unit = NULL, level = 0.95) {
  context <- Quorrin:::validation_context(set, attr(set, "scenario_model"))
  if (!is.null(unit)) {
    context$unit <- unit
    context$units <- max(unit)
  }
  Quorrin:::correlation_rows(context, level)
}

correlation_table <- function(set, ...) {
  parts <- correlation_parts(set, ...)
  rows <- do.call(rbind, lapply(parts, `[[`, "row"))
  structure(rows, skipped = attr(parts, "skipped"))
}

pair_cor <- function(a, b, rho) {
  matrix(c(1, rho, rho, 1), 2, dimnames = list(c(a, b), c(a, b)))
}

# A short-rate partner "rate" for assets, an asset partner "equity" for rates.
hard_cir <- c(0.01 * 0.3, 0.3, 0.25)  # d = 0.19: QE's exponential branch, Euler's truncation
correlation_cases <- list(
  ou = list(x = ou_model(c(0.03 * 0.3, 0.3, 0.01), x0 = 0.02), role = "rate"),
  cir_exact = list(x = cir_model(c(0.02 * 0.5, 0.5, 0.12), x0 = 0.01, method = "exact"),
                   role = "rate"),
  cir_qe = list(x = cir_model(hard_cir, x0 = 0.01, method = "qe"), role = "rate"),
  cir_euler = list(x = cir_model(hard_cir, x0 = 0.01, method = "euler"), role = "rate"),
  gbm_jumps = list(x = gbm_model(0.2, S0 = 100, jumps = jumps_lognormal(2, -0.05, 0.1)),
                   role = "asset"),
  heston = list(x = heston_model(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.6, rho = -0.7,
                                 S0 = 100, jumps = jumps_lognormal(1, -0.05, 0.1)),
                role = "asset")
)

case_model <- function(case, rho = -0.4) {
  if (case$role == "rate") {
    return(scenario_model(rate = case$x, equity = gbm_model(0.2, S0 = 100),
                          cor = pair_cor("rate", "equity", rho)))
  }
  drivers <- c("rate", paste0("x", if (inherits(case$x, "quorrin_model_heston"))
                                     c(".price", ".variance")))
  cor <- diag(length(drivers))
  dimnames(cor) <- list(drivers, drivers)
  cor[1, -1] <- cor[-1, 1] <- rho * c(1, 0.5)[seq_len(length(drivers) - 1)]
  if (length(drivers) == 3) cor[2, 3] <- cor[3, 2] <- case$x$parameters$rho
  scenario_model(rate = ou_model(c(0.03 * 0.3, 0.3, 0.01), x0 = 0.02), x = case$x, cor = cor)
}

test_that("correct sets pass every pair's row on both random sources", {
  for (name in names(correlation_cases)) {
    model <- case_model(correlation_cases[[name]])
    for (rng in list(NULL, streams(21))) {
      set <- simulate(model, nsim = 3000, seed = if (is.null(rng)) 21, horizon = 3,
                      delta = 1/12, rng = rng)
      rows <- correlation_table(set)
      info <- paste(name, if (is.null(rng)) "R" else "streams")
      expect_identical(rows$verdict, rep("pass", nrow(rows)), info = info)
      expect_equal(rows$expected, model$cor[cbind(sub(" ~ .*", "", rows$factor),
                                                  sub(".* ~ ", "", rows$factor))], info = info)
      expect_true(all(rows$std_error > 0 & rows$std_error < 0.05), info = info)
      # Each row its own test: the bound of one value, z and its two-sided p-value.
      expect_equal(rows$bound, rep(qnorm(0.975), nrow(rows)))
      expect_equal(rows$z, (rows$estimate - rows$expected) / rows$std_error)
      expect_equal(rows$p_value, 2 * (1 - pnorm(abs(rows$z))))
    }
  }
})

test_that("one large set's estimates are within a few standard errors of every correlation", {
  drivers <- c("rate", "qe", "ex", "eu", "eq.price", "eq.variance", "idx")
  cor <- diag(7)
  cor[lower.tri(cor)] <- c(0.3, 0.2, -0.2, -0.3, 0.2, 0.1, 0.25, 0.1, 0.2, -0.1, -0.2,
                           0.3, -0.1, 0.15, 0.2, 0.2, 0.1, -0.15, -0.6, 0.35, -0.2)
  cor <- cor + t(cor) - diag(7)
  dimnames(cor) <- list(drivers, drivers)
  model <- scenario_model(
    rate = ou_model(c(0.03 * 0.3, 0.3, 0.01), x0 = 0.02),
    qe = cir_model(hard_cir, x0 = 0.01, method = "qe"),
    ex = cir_model(c(0.02 * 0.5, 0.5, 0.12), x0 = 0.01, method = "exact"),
    eu = cir_model(hard_cir, x0 = 0.01, method = "euler"),
    eq = heston_model(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.6, rho = -0.6, S0 = 100),
    idx = gbm_model(0.15, S0 = 10, jumps = jumps_lognormal(2, -0.05, 0.1)), cor = cor)
  set <- simulate(model, nsim = 50000, horizon = 2, delta = 1/12, rng = streams(5))
  rows <- correlation_table(set)
  expect_lt(max(abs(rows$z)), 4)
  expect_true(all(rows$std_error < 0.003))
  # The price of the Heston factor is read with the variance's step: its
  # rows with the CIR rates, whose increments are not linear in their
  # shocks, are not tested and say why.
  untested <- sort(sub("correlation ", "", names(attr(rows, "skipped"))))
  expect_identical(untested, sort(c("qe ~ eq.price", "ex ~ eq.price", "eu ~ eq.price")))
  expect_setequal(c(rows$factor, untested),
                  apply(combn(drivers, 2), 2, paste, collapse = " ~ "))
})

test_that("a CIR++ set simulated at another correlation than declared fails its row", {
  today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
  declared <- function(rho) {
    scenario_model(rate = cir_model(c(0.03 * 0.4, 0.4, 0.06), x0 = 0.02, curve = today,
                                    method = "qe"),
                   equity = gbm_model(0.18, S0 = 100), cor = pair_cor("rate", "equity", rho))
  }
  set <- simulate(declared(-0.26), nsim = 4000, seed = 3, horizon = 10, delta = 1/12)
  right <- correlation_table(set)
  expect_identical(right$verdict, "pass")
  attr(set, "scenario_model") <- declared(-0.30)
  wrong <- correlation_table(set)
  expect_identical(wrong$verdict, "fail")
  expect_lt(abs(wrong$estimate - -0.26), 4 * wrong$std_error)
  expect_gt(wrong$z, 10)
})

test_that("antithetic pairs are one unit each for the standard error", {
  model <- case_model(correlation_cases$ou)
  set <- simulate(model, nsim = 4000, seed = 8, horizon = 2, delta = 1/12, antithetic = TRUE)
  pairs <- (seq_len(4000) + 1) %/% 2
  naive <- correlation_table(set, unit = seq_len(4000))
  paired <- correlation_table(set, unit = pairs)
  expect_equal(paired$estimate, naive$estimate)
  # The two scenarios of a pair give the same products of exact shocks.
  expect_equal(paired$std_error / naive$std_error, sqrt(2), tolerance = 0.1)
  expect_identical(paired$verdict, "pass")
})

test_that("a driver whose scheme hides its shock has no rows, and says why", {
  model <- scenario_model(rate = cir_model(hard_cir, x0 = 0.01, method = "sqrt_euler"),
                          equity = gbm_model(0.2, S0 = 100), cor = pair_cor("rate", "equity", 0.3))
  set <- suppressWarnings(simulate(model, nsim = 50, seed = 1, horizon = 1, delta = 1/12))
  parts <- correlation_parts(set)
  expect_length(parts, 0)
  expect_match(attr(parts, "skipped")[["correlation rate ~ equity"]], "sign of Y")
})

test_that("each scheme's increment has the mean, slope and curvature it declares", {
  # One step from a fixed state under R's generators with given shocks Z:
  # the Monte Carlo means of e, e Z and e (Z^2 - 1) against the closed forms.
  n <- 200000
  set.seed(17)
  z <- matrix(rnorm(n), 1)
  cases <- list(list(method = "exact", x0 = 0.01, theta = c(0.02 * 0.5, 0.5, 0.12)),
                list(method = "qe", x0 = 0.03, theta = c(0.03 * 0.4, 0.4, 0.1)),
                list(method = "qe", x0 = 0.002, theta = hard_cir),
                list(method = "euler", x0 = 0.002, theta = hard_cir))
  for (case in cases) {
    th <- case$theta
    x <- unclass(sim_cir(n, 1, 1, case$x0, th, eps = z, method = case$method))
    reader <- switch(case$method, exact = Quorrin:::cir_exact_increments,
                     qe = Quorrin:::cir_qe_increments, euler = Quorrin:::cir_euler_increments)
    s <- reader(x[1, , drop = FALSE], x[2, , drop = FALSE], th[1], th[2], th[3], 1)
    e <- as.vector(s$values)
    zz <- as.vector(z)
    samples <- list(mean = e, slope = e * zz, curvature = e * (zz^2 - 1))
    for (moment in names(samples)) {
      closed <- unique(as.vector(s[[moment]]))
      expect_length(closed, 1)
      expect_lt(abs(mean(samples[[moment]]) - closed), 4 * sd(samples[[moment]]) / sqrt(n),
                label = paste(case$method, case$x0, moment))
    }
  }
})

test_that("Heston's variance moments are its CIR law's, and a wrong law fails them", {
  heston <- heston_model(v0 = 0.02, kappa = 1.2, theta = 0.05, xi = 0.5, rho = -0.5, S0 = 100)
  model <- scenario_model(rate = ou_model(c(0.03 * 0.3, 0.3, 0.01), x0 = 0.02), eq = heston)
  set <- simulate(model, nsim = 20000, seed = 2, horizon = 3, delta = 1/12)
  times <- seq(0, 3, by = 1/12)
  v <- unclass(set[["eq.variance"]])
  worst_z <- function(m) {
    closed <- Quorrin:::factor_moments(m, times)
    expect_identical(closed$suffix, ".variance")
    mean_z <- (rowMeans(v) - closed$mean) / sqrt(apply(v, 1, var) / ncol(v))
    centred <- v - rowMeans(v)
    var_se <- sqrt((rowMeans(centred^4) - rowMeans(centred^2)^2) / ncol(v))
    var_z <- (apply(v, 1, var) - closed$variance) / var_se
    c(mean = max(abs(mean_z[-1])), variance = max(abs(var_z[-1])))
  }
  expect_true(all(worst_z(heston) < 4))
  # The closed form at time 0 is the start, without spread.
  expect_identical(Quorrin:::factor_moments(heston, 0)[c("mean", "variance")],
                   list(mean = 0.02, variance = 0))
  wrong <- heston
  wrong$parameters$xi <- 0.4
  expect_gt(worst_z(wrong)[["variance"]], 6)
  wrong <- heston
  wrong$parameters$theta <- 0.045
  expect_gt(worst_z(wrong)[["mean"]], 6)
})
