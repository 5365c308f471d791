# Random hostile calls of the exported R functions, run by the machinery of
# helper-fuzz.R (child processes that report crashes, hangs and a seed no
# longer kept). Used by the fuzz test and by tools/fuzz.R.
#
# Every exported function is one entry of `fuzz_functions`, or of a
# model's helper file (fuzz_function_entries(); fuzz_entries() reads both),
# made by fuzz_function(): `valid(g)` gives the arguments of a call that works on
# the random grid `g` (see fuzz_grid()), as a named list, and `kinds` names
# for each argument the pool of hostile values it is fuzzed with (the names
# of fuzz_function_pools()). `documented_nan(args, result)`, where given,
# tells which NaN of a result the function's documentation promises (such
# as the mean of an empty interval). An argument of kind "fixed" keeps its
# valid value (the object a method is called on). `fun()`, where given,
# returns what is called in place of the exported function of the entry's
# name: a generic, for the methods, reached as users reach it. `keeps_seed`
# marks the calls under streams, which must leave R's seed as it was also
# when they return. `timeout`, where given, is the seconds one call may take
# when that is more than the run's limit (see fuzz_fit_timeout).

fuzz_function <- function(valid, kinds, documented_nan = NULL, fun = NULL, keeps_seed = FALSE,
                          timeout = NULL) {
  list(valid = valid, kinds = kinds, documented_nan = documented_nan, fun = fun,
       keeps_seed = keeps_seed, timeout = timeout)
}

# The fits are given longer than the run's limit: a hostile series of a
# million points (1:1000000, and runif(100000) as prices, are among the
# hostile values) is legitimate work, not a hang. Measured on this kind of
# machine, busy with other runs: fit_cir() about 40 s on a million points,
# fit_jumps() about 100 s with log-normal jumps and, with double-exponential
# jumps (whose density takes a backward recurrence of some 150 to 350 steps
# per point and evaluation), 280 s on runif(100000) and 1,030 s on
# 1:1000000 (ending in a classed fit failure). Each is a thousand or more
# evaluations of a likelihood that is already vectorised over the points;
# fewer evaluations (an analytic gradient, a better start) or a shorter
# recurrence would change the last bits of every fit, which stay as they
# are, so the limit is raised instead: an hour, for a machine of 2 cores
# busy with the other children. A fit that loops still counts as a hang.
fuzz_fit_timeout <- 3600

# An argument left out of a call, such as the `i` of x[, j].
fuzz_missing <- structure(list(), class = "fuzz_missing")

# A fit whose observed information is not positive definite (its maximum on
# the edge of the parameter space) documents NA standard errors: its vcov.
fuzz_fit_nan <- function(args, result) {
  without <- result
  if (is.matrix(without$vcov)) without$vcov[] <- 0
  is.na(fuzz_doubles(result)) & !is.na(fuzz_doubles(without))
}

# x[k] beyond the values is NA, as for a matrix.
fuzz_index_nan <- function(args, result) {
  if (!identical(names(args), c("x", "i"))) return(FALSE)
  tryCatch(is.na(.subset(args$x, args$i)), error = function(e) FALSE)
}

# The standard deviation across one scenario is NA, as for sd().
fuzz_summary_nan <- function(args, result) {
  unlist(lapply(names(result), function(name) {
    if (is.double(result[[name]])) rep(name == "sd", length(result[[name]]))
  }), use.names = FALSE)
}

# print(), through the generic, its output kept from the log.
fuzz_printed <- function() function(...) utils::capture.output(print(...))

# As validate() documents: a correlation row has no time point, a tail row
# no standard error (nor an interval), a "not tested" row no numbers at all.
fuzz_validation_nan <- function(args, result) {
  unlist(lapply(names(result), function(name) {
    if (is.double(result[[name]])) {
      (name == "time" & result$check == "correlation") |
        (name %in% c("std_error", "lower", "upper") & result$check == "tail") |
        (name != "time" & result$verdict == "not tested")
    }
  }), use.names = FALSE)
}

# A reduction report's yield difference is NA but for the deflator after 0.
fuzz_reduction_nan <- function(args, result) {
  unlist(lapply(names(result), function(name) {
    if (is.double(result[[name]])) {
      name == "yield_bp" & !(result$check == "deflator" & result$time > 0)
    }
  }), use.names = FALSE)
}

# x[i], x[i, ] and the like of a data frame, called with unnamed indices as
# users write them (`[.data.frame` warns of named ones): x[i] when no `j`
# is given.
fuzz_frame_subset <- function() {
  function(x, i, j) {
    if (nargs() == 2) x[i] else if (missing(i)) x[, j] else if (missing(j)) x[i, ] else x[i, j]
  }
}

# A martingale test of a short simulation, of prices or of bond prices.
fuzz_martingale_test <- function(g) {
  n <- max(g$n, 2)
  rates <- Quorrin::sim_ou(n, g$horizon, g$delta, 0.03, c(0.015, 0.5, 0.01))
  prices <- if (stats::runif(1) < 0.7) {
    Quorrin::sim_gbm(n, g$horizon, g$delta, 100, 0.03, 0.2)
  } else {
    Quorrin::bond_prices(rates, fuzz_maturities())
  }
  Quorrin::martingale_test(prices, Quorrin::discount_factors(rates))
}

# The arithmetic and comparison operators of the Ops group, and the call
# of one of them on `x` and `other` (unary where `other` is missing, `x`
# then on the left; else on either side). `operator` and `swap` name the
# call: they have no kind and keep their values.
fuzz_operators <- c("+", "-", "*", "/", "^", "%%", "%/%", "==", "!=", "<", ">", "<=", ">=",
                    "&", "|")
fuzz_operation <- function(x, other) {
  unary <- inherits(other, "fuzz_missing")
  list(e1 = x, e2 = other,
       operator = sample(if (unary) c("-", "+", "!") else fuzz_operators, 1),
       swap = !unary && stats::runif(1) < 0.4)
}
fuzz_operated <- function() {
  function(e1, e2, operator, swap = FALSE) {
    operate <- get(operator, envir = baseenv())
    # R dispatches a data frame or factor beside paths to neither method (it
    # warns of incompatible methods and runs the internal operator), so no
    # method of the package sees it: its values are given instead.
    if (!missing(e2) && (is.data.frame(e2) || is.factor(e2))) e2 <- unclass(e2)
    # `!` is unary only: a value given for e2 is left out.
    if (missing(e2) || operator == "!") operate(e1) else if (swap) operate(e2, e1) else operate(e1, e2)
  }
}

# A function of the Math group on `x`, with the digits of round() and
# signif() and the base of log().
fuzz_math_functions <- c("abs", "sign", "sqrt", "floor", "ceiling", "trunc", "round", "signif",
                         "exp", "log", "expm1", "log1p", "cos", "sin", "tan", "acos", "atanh",
                         "cospi", "lgamma", "gamma", "digamma", "cumsum", "cumprod", "cummax",
                         "cummin")
fuzz_math <- function(x) {
  fun <- sample(fuzz_math_functions, 1)
  c(list(x = x, fun = fun),
    switch(fun, round = , signif = list(digits = sample(0:6, 1)),
           log = list(base = sample(c(exp(1), 2, 10), 1))))
}
fuzz_mathed <- function() function(x, ..., fun) get(fun, envir = baseenv())(x, ...)

# The NaN of arithmetic on paths and term arrays is R's: documented where
# the same call on the plain values gives NaN too (log of a negative value,
# 0 %% 0).
fuzz_plain_nan <- function(args, result) {
  plain <- lapply(args, function(value) {
    if (inherits(value, c("quorrin_paths", "quorrin_term_array")) && is.atomic(value)) {
      attributes(value) <- list(dim = dim(value))
    }
    value
  })
  plain <- plain[!vapply(plain, inherits, NA, "fuzz_missing")]
  fun <- if (is.null(args$operator)) fuzz_mathed() else fuzz_operated()
  expected <- tryCatch(suppressWarnings(do.call(fun, plain)), error = function(e) NULL)
  values <- fuzz_doubles(result)
  if (length(fuzz_doubles(expected)) != length(values)) return(FALSE)
  is.na(fuzz_doubles(expected))
}

# A fit of one of the four kinds to a short series. A jumps fit of a
# series without jumps may fail to converge (a classed failure of its own
# entry); GBM is fitted to it instead.
fuzz_fit <- function() {
  switch(sample(4, 1),
         fuzz_fitted(Quorrin::fit_ou, "ou", delta = 1 / 12),
         fuzz_fitted(Quorrin::fit_cir, "cir", delta = 1 / 12),
         Quorrin::fit_gbm(fuzz_series("gbm"), delta = 1 / 52), {
           series <- fuzz_series("gbm")
           tryCatch(suppressWarnings(
             Quorrin::fit_jumps(series, delta = 1 / 52, law = sample(c("lognormal", "double_exp"), 1))),
             error = function(e) Quorrin::fit_gbm(series, delta = 1 / 52))
         })
}

# A fit of a fresh series of `model`, drawn again where the series admits
# no fit (10 years of monthly OU values show no mean reversion, a slope
# beyond 1, about once in twenty series).
fuzz_fitted <- function(fit, model, ...) {
  for (k in 1:20) {
    result <- tryCatch(fit(fuzz_series(model), ...), quorrin_fit_failure = function(e) e)
    if (!inherits(result, "error")) return(result)
  }
  stop(result)
}

# A fit whose observed information is not positive definite documents NA
# standard errors (see fuzz_fit_nan): NA in its vcov and in what is made of
# it (the summary's standard errors, z values and p-values).
fuzz_fit_se_nan <- function(args, result) {
  rep(anyNA(args$object$vcov), length(fuzz_doubles(result)))
}

# A calibration of as many quotes as free parameters has no standard errors.
fuzz_calibration_se_nan <- function(args, result) {
  rep(anyNA(args$object$covariance), length(fuzz_doubles(result)))
}

# A calibration documents NA in its covariance (no residual degree of
# freedom, or an undetermined direction) and in the volatilities of model
# prices that no volatility gives.
fuzz_calibration_nan <- function(args, result) {
  without <- result
  if (is.list(without)) {
    if (is.matrix(without$covariance)) without$covariance[] <- 0
    if (is.double(without$fitted_vol)) without$fitted_vol[] <- 0
  }
  is.na(fuzz_doubles(result)) & !is.na(fuzz_doubles(without))
}

# A model price that no volatility gives has no fitted volatility.
fuzz_calibration_vol_nan <- function(args, result) {
  rep(anyNA(args$object$fitted_vol), length(fuzz_doubles(result)))
}

fuzz_stream_kinds <- c(rng = "rng", scenarios = "subset", threads = "threads")
# The arguments of the short-rate simulators, sim_ou() and sim_cir().
fuzz_rate_kinds <- c(n = "count", horizon = "count", delta = "step", x0 = "number",
                     theta = "theta", eps = "matrix", method = "method", chunk_size = "chunk",
                     curve = "curve")

# The entries of this table and those the models' helper files add
# (fuzz_function_entries()), read when the fuzz runs.
fuzz_entries <- function() c(fuzz_functions, registered_model_cases("function_entries"))

fuzz_functions <- list(
  time_grid = fuzz_function(
    function(g) list(horizon = g$horizon, delta = g$delta),
    c(horizon = "count", delta = "step")),
  shocks = fuzz_function(
    function(g) list(n = g$n, horizon = g$horizon, delta = g$delta, chunk_size = g$chunk_size),
    c(n = "count", horizon = "count", delta = "step", chunk_size = "chunk")),
  correlated_shocks = fuzz_function(
    function(g) {
      rho <- stats::runif(1, -0.9, 0.9)
      list(n = g$n, horizon = g$horizon, delta = g$delta,
           cor = matrix(c(1, rho, rho, 1), 2, dimnames = list(NULL, c("a", "b"))),
           chunk_size = g$chunk_size)
    },
    c(n = "count", horizon = "count", delta = "step", cor = "cor", chunk_size = "chunk")),
  sim_ou = fuzz_function(
    function(g) list(n = g$n, horizon = g$horizon, delta = g$delta, x0 = 0.03,
                     theta = c(0.02, 0.5, 0.1), eps = g$eps, method = g$method,
                     chunk_size = g$chunk_size, curve = fuzz_some_curve()),
    fuzz_rate_kinds),
  sim_cir = fuzz_function(
    function(g) list(n = g$n, horizon = g$horizon, delta = g$delta, x0 = 0.03,
                     theta = c(0.02, 0.5, 0.1), eps = g$eps, method = g$method,
                     chunk_size = g$chunk_size, curve = fuzz_some_curve()),
    fuzz_rate_kinds),
  sim_gbm = fuzz_function(
    function(g) {
      form <- function(value) {
        switch(sample(3, 1), value,
               rep(value, g$steps),
               matrix(value * stats::runif(g$steps * g$n), g$steps, g$n))
      }
      jumps <- switch(sample(3, 1), NULL,
                      structure(list(model = "lognormal", lambda = 0.5, mu_jump = -0.1,
                                     sigma_jump = 0.2), class = "quorrin_jumps"),
                      structure(list(model = "double_exp", lambda = 0.5, eta_up = 10,
                                     eta_down = 5, p_up = 0.4), class = "quorrin_jumps"))
      list(n = g$n, horizon = g$horizon, delta = g$delta, S0 = 100, mu = form(0.05),
           sigma = form(0.2), eps = g$eps, jumps = jumps, chunk_size = g$chunk_size)
    },
    c(n = "count", horizon = "count", delta = "step", S0 = "number", mu = "step_values",
      sigma = "step_values", eps = "matrix", jumps = "jumps", chunk_size = "chunk")),
  sim_heston = fuzz_function(
    function(g) {
      jumps <- switch(sample(3, 1), NULL,
                      structure(list(model = "lognormal", lambda = 0.5, mu_jump = -0.1,
                                     sigma_jump = 0.2), class = "quorrin_jumps"),
                      structure(list(model = "double_exp", lambda = 0.5, eta_up = 10,
                                     eta_down = 5, p_up = 0.4), class = "quorrin_jumps"))
      eps <- if (!is.null(g$eps)) list(variance = g$eps, price = g$eps[rev(seq_len(g$steps)), , drop = FALSE])
      list(n = g$n, horizon = g$horizon, delta = g$delta, S0 = 100, v0 = 0.04, kappa = 1.5,
           theta = 0.04, xi = 0.5, rho = -0.7, mu = 0.03, jumps = jumps, eps = eps,
           chunk_size = g$chunk_size)
    },
    c(n = "count", horizon = "count", delta = "step", S0 = "number", v0 = "number",
      kappa = "number", theta = "number", xi = "number", rho = "number", mu = "step_values",
      jumps = "jumps", eps = "any", chunk_size = "chunk")),
  heston_call = fuzz_function(
    function(g) list(S0 = 100, K = c(80, 100, 120), T = 1, r = 0.03, q = 0, v0 = 0.04,
                     kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.7),
    c(S0 = "number", K = "vector", T = "number", r = "number", q = "number", v0 = "number",
      kappa = "number", theta = "number", xi = "number", rho = "number")),
  jumps_lognormal = fuzz_function(
    function(g) list(lambda = 0.5, mu_jump = -0.1, sigma_jump = 0.2),
    c(lambda = "number", mu_jump = "number", sigma_jump = "number")),
  jumps_double_exp = fuzz_function(
    function(g) list(lambda = 0.5, eta_up = 10, eta_down = 5, p_up = 0.4),
    c(lambda = "number", eta_up = "number", eta_down = "number", p_up = "number")),
  interval_means = fuzz_function(
    function(g) {
      nout <- sample(c(0:8, 20, 40), 1)
      lower <- sort(stats::rnorm(nout))
      list(x = stats::rnorm(sample(c(0:50, 200), 1)), lower = lower,
           upper = lower + stats::runif(nout))
    },
    c(x = "vector", lower = "vector", upper = "vector"),
    documented_nan = function(args, result) {
      x <- as.vector(args$x)
      vapply(seq_along(args$lower), function(i) {
        !any(!is.na(x) & x >= args$lower[i] & x < args$upper[i])
      }, logical(1))
    }),
  fan_chart = fuzz_function(
    function(g) list(x = matrix(stats::rnorm((g$steps + 1) * g$n), g$steps + 1, g$n),
                     probs = sort(stats::runif(sample(1:5, 1))), col = "#2B6CB0",
                     xlab = "Time", ylab = "x", main = NULL, ylim = NULL, legend = "topleft"),
    c(x = "matrix", probs = "probs", col = "colour", xlab = "label", ylab = "label",
      main = "label", ylim = "ylim", legend = "legend")),
  path_model = fuzz_function(
    function(g) list(x = Quorrin::sim_ou(g$n, g$horizon, g$delta, 0.03, c(0.02, 0.5, 0.1))),
    c(x = "any")),
  discount_factors = fuzz_function(
    function(g) list(rates = fuzz_rates(g), rule = sample(c("trapezoid", "left"), 1)),
    c(rates = "matrix", rule = "method")),
  bond_prices = fuzz_function(
    function(g) list(rates = fuzz_rates(g), maturities = fuzz_maturities()),
    c(rates = "matrix", maturities = "vector")),
  zero_yields = fuzz_function(
    function(g) list(rates = fuzz_rates(g), maturities = fuzz_maturities()),
    c(rates = "matrix", maturities = "vector")),
  swap_rates = fuzz_function(
    function(g) c(list(rates = fuzz_rates(g)), fuzz_schedule("tenors")),
    c(rates = "matrix", tenors = "vector", frequency = "step")),
  swap_annuities = fuzz_function(
    function(g) c(list(rates = fuzz_rates(g)), fuzz_schedule("tenors")),
    c(rates = "matrix", tenors = "vector", frequency = "step")),
  coupon_bond_prices = fuzz_function(
    function(g) {
      schedule <- fuzz_schedule("maturities")
      c(list(rates = fuzz_rates(g), maturities = schedule$maturities,
             coupon = stats::runif(1, -0.01, 0.08)), schedule["frequency"])
    },
    c(rates = "matrix", maturities = "vector", coupon = "vector", frequency = "step")),
  total_return_index = fuzz_function(
    function(g) list(prices = Quorrin::sim_gbm(g$n, g$horizon, g$delta, 100, 0.01, 0.2),
                     dividend = stats::runif(1, 0, 0.05)),
    c(prices = "matrix", dividend = "vector")),
  zero_curve = fuzz_function(
    function(g) {
      maturities <- fuzz_maturities()
      list(maturities = maturities, yields = stats::runif(length(maturities), -0.01, 0.06))
    },
    c(maturities = "vector", yields = "vector")),
  smith_wilson_curve = fuzz_function(
    function(g) {
      schedule <- fuzz_schedule("maturities")
      list(maturities = schedule$maturities,
           rates = stats::runif(length(schedule$maturities), 0, 0.05),
           frequency = schedule$frequency, ufr = stats::runif(1, 0.02, 0.045),
           alpha = sample(list(NULL, 0.1, 0.3), 1)[[1]], cra = 0.001,
           va = sample(c(0, 0.002), 1))
    },
    c(maturities = "vector", rates = "vector", frequency = "step", ufr = "number",
      alpha = "number", cra = "number", va = "number")),
  discount = fuzz_function(
    function(g) list(curve = fuzz_curve(), t = stats::runif(sample(0:5, 1), 0, 40)),
    c(curve = "any", t = "vector")),
  forward = fuzz_function(
    function(g) list(curve = fuzz_curve(), t = stats::runif(sample(0:5, 1), 0, 40)),
    c(curve = "any", t = "vector")),
  jump_compensator = fuzz_function(
    function(g) list(jumps = fuzz_jump_law()),
    c(jumps = "jumps")),
  martingale_test = fuzz_function(
    function(g) {
      rates <- Quorrin::sim_ou(g$n, g$horizon, g$delta, 0.03, c(0.015, 0.5, 0.01))
      list(prices = Quorrin::sim_gbm(g$n, g$horizon, g$delta, 100, 0.03, 0.2),
           deflators = Quorrin::discount_factors(rates))
    },
    c(prices = "matrix", deflators = "matrix")),
  scenario_set = fuzz_function(
    function(g) list(rate = fuzz_rates(g),
                     equity = Quorrin::sim_gbm(g$n, g$horizon, g$delta, 100, 0.05, 0.2)),
    c(rate = "matrix", equity = "matrix")),
  map_scenarios = fuzz_function(
    function(g) list(n = g$n, chunk_size = if (stats::runif(1) < 0.5) NULL else g$n,
                     fun = function(scenarios) scenarios * 2),
    c(n = "count", chunk_size = "chunk", fun = "any")),
  fit_ou = fuzz_function(
    function(g) list(x = fuzz_series("ou"), delta = 1 / 12),
    c(x = "vector", delta = "step"), documented_nan = fuzz_fit_nan, timeout = fuzz_fit_timeout),
  fit_cir = fuzz_function(
    function(g) list(x = fuzz_series("cir"), delta = 1 / 12),
    c(x = "vector", delta = "step"), documented_nan = fuzz_fit_nan, timeout = fuzz_fit_timeout),
  fit_gbm = fuzz_function(
    function(g) list(S = fuzz_series("gbm"), delta = 1 / 52),
    c(S = "vector", delta = "step"), documented_nan = fuzz_fit_nan, timeout = fuzz_fit_timeout),
  fit_jumps = fuzz_function(
    function(g) list(S = fuzz_series("gbm"), delta = 1 / 52,
                     law = sample(c("lognormal", "double_exp"), 1)),
    c(S = "vector", delta = "step", law = "method"), documented_nan = fuzz_fit_nan,
    timeout = fuzz_fit_timeout),
  streams = fuzz_function(
    function(g) list(seed = sample(list(NULL, 0, 42, 2^53 - 1), 1)[[1]]),
    c(seed = "seed")),
  write_scenarios = fuzz_function(
    function(g) {
      format <- sample(c("csv", "parquet"), 1)
      directory <- tempfile("out-")
      dir.create(directory)
      path <- file.path(directory, paste0("scenarios.", format))
      # A file already there, which the call replaces.
      if (stats::runif(1) < 0.2) writeLines("old", path)
      args <- list(x = if (stats::runif(1) < 0.7) fuzz_set(g) else fuzz_paths(g), path = path,
                   format = format, layout = sample(c("long", "wide"), 1),
                   scenarios = if (stats::runif(1) < 0.3) 1000 + seq_len(g$n),
                   seed = sample(list(NULL, 1, "run 7", c(10403L, 624L, 1:5)), 1)[[1]],
                   chunk_size = if (stats::runif(1) < 0.4) sample(c(1, 2, g$n), 1),
                   exact = stats::runif(1) < 0.7)
      # The argument that lets the call replace a file, where there is one.
      if ("overwrite" %in% names(formals(Quorrin::write_scenarios))) args$overwrite <- TRUE
      args
    },
    c(x = "any", path = "path", format = "method", layout = "method", scenarios = "vector",
      seed = "seed", chunk_size = "chunk", exact = "flag", overwrite = "flag")),
  # The simulators under per-scenario streams.
  `shocks/streams` = fuzz_function(
    function(g) c(list(n = g$n, horizon = g$horizon, delta = g$delta, chunk_size = g$chunk_size),
                  fuzz_stream_arguments(g)),
    c(n = "count", horizon = "count", delta = "step", chunk_size = "chunk",
      fuzz_stream_kinds), fun = function() Quorrin::shocks, keeps_seed = TRUE),
  `correlated_shocks/streams` = fuzz_function(
    function(g) {
      k <- sample(1:4, 1)
      cor <- stats::cov2cor(crossprod(matrix(stats::rnorm(k * (k + 2)), k + 2)))
      c(list(n = g$n, horizon = g$horizon, delta = g$delta, cor = cor, chunk_size = g$chunk_size),
        fuzz_stream_arguments(g))
    },
    c(n = "count", horizon = "count", delta = "step", cor = "cor", chunk_size = "chunk",
      fuzz_stream_kinds), fun = function() Quorrin::correlated_shocks, keeps_seed = TRUE),
  `sim_ou/streams` = fuzz_function(
    function(g) c(list(n = g$n, horizon = g$horizon, delta = g$delta, x0 = fuzz_start(0.03, g),
                       theta = c(0.02, 0.5, 0.1), eps = NULL, method = g$method,
                       chunk_size = g$chunk_size, curve = fuzz_some_curve()),
                  fuzz_stream_arguments(g)),
    c(fuzz_rate_kinds, fuzz_stream_kinds), fun = function() Quorrin::sim_ou, keeps_seed = TRUE),
  `sim_cir/streams` = fuzz_function(
    function(g) c(list(n = g$n, horizon = g$horizon, delta = g$delta, x0 = fuzz_start(0.03, g),
                       theta = sample(list(c(0.02, 0.5, 0.1), c(0.001, 0.5, 0.1),
                                           c(0.9, 0.004, 2.5)), 1)[[1]],
                       eps = NULL, method = sample(c("exact", "qe", "euler"), 1),
                       chunk_size = g$chunk_size, curve = fuzz_some_curve()),
                  fuzz_stream_arguments(g)),
    c(fuzz_rate_kinds, fuzz_stream_kinds), fun = function() Quorrin::sim_cir, keeps_seed = TRUE),
  `sim_gbm/streams` = fuzz_function(
    function(g) {
      form <- function(value) {
        switch(sample(3, 1), value, rep(value, g$steps),
               matrix(value * stats::runif(g$steps * g$n), g$steps, g$n))
      }
      c(list(n = g$n, horizon = g$horizon, delta = g$delta, S0 = fuzz_start(100, g),
             mu = form(0.05), sigma = form(0.2), eps = NULL, jumps = fuzz_some_jumps(),
             chunk_size = g$chunk_size),
        fuzz_stream_arguments(g))
    },
    c(n = "count", horizon = "count", delta = "step", S0 = "number", mu = "step_values",
      sigma = "step_values", eps = "matrix", jumps = "jumps", chunk_size = "chunk",
      fuzz_stream_kinds), fun = function() Quorrin::sim_gbm, keeps_seed = TRUE),
  # The methods of scenario sets and paths, through their generics.
  `[.quorrin_set` = fuzz_function(
    function(g) {
      x <- fuzz_set(g)
      switch(sample(3, 1),
             list(x = x, i = sample(list(names(x)[1], seq_along(x), rev(names(x))), 1)[[1]]),
             list(x = x, i = fuzz_rows(g), j = fuzz_columns(g)),
             list(x = x, i = fuzz_missing, j = fuzz_columns(g)))
    },
    c(x = "fixed", i = "index", j = "index"), fun = function() base::`[`),
  `[.quorrin_paths` = fuzz_function(
    function(g) {
      x <- fuzz_paths(g)
      switch(sample(3, 1),
             list(x = x, i = sample.int(length(x), min(length(x), sample(0:3, 1)))),
             list(x = x, i = fuzz_rows(g), j = fuzz_columns(g)),
             list(x = x, i = fuzz_rows(g), j = fuzz_columns(g), drop = stats::runif(1) < 0.5))
    },
    c(x = "fixed", i = "index", j = "index", drop = "flag"), documented_nan = fuzz_index_nan,
    fun = function() base::`[`),
  window.quorrin_set = fuzz_function(
    function(g) c(list(x = fuzz_set(g)), fuzz_window(g)),
    c(x = "fixed", start = "time", end = "time", frequency = "step", deltat = "step",
      extend = "flag"), fun = function() stats::window),
  window.quorrin_paths = fuzz_function(
    function(g) c(list(x = fuzz_paths(g)), fuzz_window(g)),
    c(x = "fixed", start = "time", end = "time", frequency = "step", deltat = "step",
      extend = "flag"), fun = function() stats::window),
  summary.quorrin_set = fuzz_function(
    function(g) list(object = fuzz_set(g), times = fuzz_times(g),
                     probs = sort(stats::runif(sample(1:5, 1)))),
    c(object = "fixed", times = "times", probs = "probs"), documented_nan = fuzz_summary_nan,
    fun = function() base::summary),
  summary.quorrin_paths = fuzz_function(
    function(g) list(object = fuzz_paths(g), times = fuzz_times(g),
                     probs = sort(stats::runif(sample(1:5, 1)))),
    c(object = "fixed", times = "times", probs = "probs"), documented_nan = fuzz_summary_nan,
    fun = function() base::summary),
  as.data.frame.quorrin_set = fuzz_function(
    function(g) list(x = fuzz_set(g), layout = sample(c("long", "wide"), 1),
                     scenarios = if (stats::runif(1) < 0.5) sample(1e6, g$n)),
    c(x = "fixed", layout = "method", scenarios = "vector"),
    fun = function() base::as.data.frame),
  as.data.frame.quorrin_paths = fuzz_function(
    function(g) list(x = fuzz_paths(g), layout = sample(c("long", "wide"), 1),
                     scenarios = if (stats::runif(1) < 0.5) sample(1e6, g$n)),
    c(x = "fixed", layout = "method", scenarios = "vector"),
    fun = function() base::as.data.frame),
  plot.quorrin_set = fuzz_function(
    function(g) {
      x <- fuzz_set(g)
      fan <- stats::runif(1) < 0.7
      list(x = x, paths = sample(if (fan) 0:3 else 1:3, 1), fan = fan,
           mfrow = if (stats::runif(1) < 0.3) c(length(x), 1))
    },
    c(x = "fixed", paths = "count", fan = "flag", mfrow = "vector"),
    fun = function() graphics::plot),
  plot.quorrin_paths = fuzz_function(
    function(g) {
      fan <- stats::runif(1) < 0.7
      list(x = fuzz_paths(g), paths = sample(if (fan) 0:3 else 1:3, 1), fan = fan,
           probs = sort(stats::runif(sample(1:5, 1))), col = "#2B6CB0", path_col = NULL,
           xlab = "Time", ylab = "x", main = NULL, ylim = NULL, legend = "topleft")
    },
    c(x = "fixed", paths = "count", fan = "flag", probs = "probs", col = "colour",
      path_col = "colour", xlab = "label", ylab = "label", main = "label", ylim = "ylim",
      legend = "legend"),
    fun = function() graphics::plot),
  plot.quorrin_term_array = fuzz_function(
    function(g) {
      x <- Quorrin::bond_prices(fuzz_rates(g), fuzz_maturities())
      list(x = x, maturities = if (stats::runif(1) < 0.5) as.numeric(dimnames(x)[[3]][1]),
           probs = sort(stats::runif(sample(1:5, 1))), col = "#2B6CB0", xlab = "Time",
           ylab = NULL, main = NULL, ylim = NULL, legend = "topleft")
    },
    c(x = "fixed", maturities = "vector", probs = "probs", col = "colour", xlab = "label",
      ylab = "label", main = "label", ylim = "ylim", legend = "legend"),
    fun = function() graphics::plot),
  # The declared models, scenario models and their simulation.
  ou_model = fuzz_function(
    function(g) list(theta = c(0.02, 0.5, 0.1), x0 = 0.03, curve = fuzz_some_curve(),
                     method = g$method, premium = sample(c(0, 0.01), 1)),
    c(theta = "theta", x0 = "number", curve = "curve", method = "method", premium = "number")),
  cir_model = fuzz_function(
    function(g) list(theta = c(0.02, 0.5, 0.1), x0 = 0.03, curve = fuzz_some_curve(),
                     method = sample(c("exact", "qe", "euler", "sqrt_euler"), 1),
                     premium = sample(c(0, 0.01), 1)),
    c(theta = "theta", x0 = "number", curve = "curve", method = "method", premium = "number")),
  gbm_model = fuzz_function(
    function(g) list(sigma = 0.2, S0 = 100, jumps = fuzz_some_jumps(),
                     dividend = stats::runif(1, 0, 0.05), premium = sample(c(0, 0.03), 1),
                     currency = NULL),
    c(sigma = "number", S0 = "number", jumps = "jumps", dividend = "number", premium = "number",
      currency = "label")),
  fx_model = fuzz_function(
    function(g) list(sigma = 0.1, x0 = 1.1, foreign = Quorrin::ou_model(c(0.006, 0.2, 0.008), 0.03),
                     premium = 0),
    c(sigma = "number", x0 = "number", foreign = "model", premium = "number")),
  g2_model = fuzz_function(
    function(g) list(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7, curve = fuzz_curve(),
                     x0 = 0, y0 = 0),
    c(a = "number", sigma = "number", b = "number", eta = "number", rho = "number",
      curve = "curve", x0 = "number", y0 = "number")),
  heston_model = fuzz_function(
    function(g) list(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.7, S0 = 100,
                     jumps = fuzz_some_jumps(), dividend = stats::runif(1, 0, 0.05),
                     premium = 0, currency = NULL),
    c(v0 = "number", kappa = "number", theta = "number", xi = "number", rho = "number",
      S0 = "number", jumps = "jumps", dividend = "number", premium = "number",
      currency = "label")),
  scenario_model = fuzz_function(
    function(g) fuzz_scenario_factors(),
    c(rate = "model", equity = "model", usd = "model", cor = "cor", measure = "method")),
  scenario_model_from = fuzz_function(
    function(g) {
      file <- tempfile("scenarios-", fileext = ".csv")
      # Without data.table (suggested) no CSV is written: a header alone,
      # which is refused.
      if (requireNamespace("data.table", quietly = TRUE)) {
        Quorrin::write_scenarios(fuzz_scenario_set(g), file)
      } else {
        writeLines(c("# content: Quorrin scenarios", "scenario,time,factor,value"), file)
      }
      list(file = file)
    },
    c(file = "path")),
  read_scenarios = fuzz_function(
    function(g) {
      format <- sample(c("csv", "parquet"), 1)
      file <- tempfile("scenarios-", fileext = paste0(".", format))
      package <- if (format == "csv") "data.table" else "nanoparquet"
      # Without the suggested reader no file is written: a header alone,
      # which is refused.
      if (requireNamespace(package, quietly = TRUE)) {
        set <- if (stats::runif(1) < 0.5) fuzz_scenario_set(g) else fuzz_set(g)
        Quorrin::write_scenarios(set, file, format = format,
                                 layout = sample(c("long", "wide"), 1))
      } else {
        writeLines(c("# content: Quorrin scenarios", "scenario,time,factor,value"), file)
      }
      list(file = file)
    },
    c(file = "path")),
  sim_g2 = fuzz_function(
    function(g) c(list(n = g$n, horizon = g$horizon, delta = g$delta), fuzz_g2_parameters(),
                  list(eps = NULL, factors = stats::runif(1) < 0.3,
                       deflator = stats::runif(1) < 0.3, chunk_size = g$chunk_size)),
    c(n = "count", horizon = "count", delta = "step", a = "number", sigma = "number",
      b = "number", eta = "number", rho = "number", curve = "curve", x0 = "number",
      y0 = "number", eps = "any", factors = "flag", deflator = "flag", chunk_size = "chunk")),
  `sim_g2/streams` = fuzz_function(
    function(g) c(list(n = g$n, horizon = g$horizon, delta = g$delta), fuzz_g2_parameters(),
                  list(factors = stats::runif(1) < 0.3, deflator = stats::runif(1) < 0.3,
                       chunk_size = g$chunk_size),
                  fuzz_stream_arguments(g)),
    c(n = "count", horizon = "count", delta = "step", a = "number", sigma = "number",
      b = "number", eta = "number", rho = "number", curve = "curve", x0 = "number",
      y0 = "number", factors = "flag", deflator = "flag", chunk_size = "chunk",
      fuzz_stream_kinds), fun = function() Quorrin::sim_g2, keeps_seed = TRUE),
  `sim_heston/streams` = fuzz_function(
    function(g) c(list(n = g$n, horizon = g$horizon, delta = g$delta, S0 = fuzz_start(100, g),
                       v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.7, mu = 0.03,
                       jumps = fuzz_some_jumps(), chunk_size = g$chunk_size),
                  fuzz_stream_arguments(g)),
    c(n = "count", horizon = "count", delta = "step", S0 = "number", v0 = "number",
      kappa = "number", theta = "number", xi = "number", rho = "number", mu = "step_values",
      jumps = "jumps", chunk_size = "chunk", fuzz_stream_kinds),
    fun = function() Quorrin::sim_heston, keeps_seed = TRUE),
  simulate.quorrin_scenario_model = fuzz_function(
    function(g) list(object = do.call(Quorrin::scenario_model, fuzz_scenario_factors()),
                     nsim = g$n, seed = sample(list(NULL, 1, 2^31 - 1), 1)[[1]],
                     horizon = g$horizon, delta = g$delta, chunk_size = g$chunk_size,
                     antithetic = FALSE),
    c(object = "fixed", nsim = "count", seed = "seed", horizon = "count", delta = "step",
      chunk_size = "chunk", antithetic = "flag"),
    fun = function() stats::simulate),
  `simulate.quorrin_scenario_model/streams` = fuzz_function(
    function(g) c(list(object = do.call(Quorrin::scenario_model, fuzz_scenario_factors()),
                       nsim = g$n, horizon = g$horizon, delta = g$delta,
                       chunk_size = g$chunk_size, antithetic = stats::runif(1) < 0.3 && g$n %% 2 == 0),
                  fuzz_stream_arguments(g)),
    c(object = "fixed", nsim = "count", horizon = "count", delta = "step", chunk_size = "chunk",
      antithetic = "flag", fuzz_stream_kinds),
    fun = function() stats::simulate, keeps_seed = TRUE),
  # Validation, quotes, calibration and repricing, and their methods.
  validate = fuzz_function(
    function(g) {
      set <- fuzz_scenario_set(g)
      list(set = set, level = 0.95, tolerance = 0.05,
           quotes = if (stats::runif(1) < 0.4) fuzz_option_quotes(), factor = NULL)
    },
    c(set = "any", level = "number", tolerance = "number", quotes = "any", factor = "label"),
    documented_nan = fuzz_validation_nan),
  report = fuzz_function(
    function(g) {
      directory <- tempfile("report-")
      dir.create(directory)
      file <- file.path(directory, "validation.html")
      if (stats::runif(1) < 0.2) writeLines("old", file)
      list(validation = fuzz_validation(g), file = file, overwrite = TRUE,
           title = "Scenario set validation")
    },
    c(validation = "any", file = "path", overwrite = "flag", title = "label")),
  swaption_quotes = fuzz_function(
    function(g) {
      expiry <- sort(sample(1:5, sample(1:3, 1)))
      tenor <- sort(sample(c(1, 2, 5), sample(1:2, 1)))
      quoted <- fuzz_quoted(length(expiry) * length(tenor), 0.01, matrix = c(length(expiry), length(tenor)))
      c(list(expiry = expiry, tenor = tenor), quoted,
        list(curve = fuzz_curve(), frequency = sample(c(1, 2), 1), strike = NULL))
    },
    c(expiry = "vector", tenor = "vector", vol = "vector", price = "vector", type = "method",
      curve = "curve", frequency = "step", strike = "vector")),
  cap_quotes = fuzz_function(
    function(g) {
      maturity <- sort(sample(2:10, sample(1:4, 1)))
      c(list(maturity = maturity), fuzz_quoted(length(maturity), 0.01),
        list(curve = fuzz_curve(), frequency = sample(c(1, 2, 4), 1), strike = NULL))
    },
    c(maturity = "vector", vol = "vector", price = "vector", type = "method", curve = "curve",
      frequency = "step", strike = "vector")),
  option_quotes = fuzz_function(
    function(g) {
      expiry <- sort(sample(c(0.5, 1, 2), sample(1:2, 1)))
      strike <- sort(sample(c(80, 100, 120), sample(c(1, length(expiry)), 1)))
      list(expiry = expiry, strike = strike, vol = 0.2, spot = 100, curve = fuzz_curve(),
           dividend = sample(c(0, 0.02), 1), right = sample(c("call", "put"), 1))
    },
    c(expiry = "vector", strike = "vector", price = "vector", vol = "vector", spot = "number",
      curve = "curve", dividend = "number", right = "method")),
  model_price = fuzz_function(
    function(g) fuzz_model_and_quotes(),
    c(model = "model", quotes = "any")),
  calibrate = fuzz_function(
    function(g) c(fuzz_model_and_quotes(), list(weights = NULL, fixed = NULL, start = NULL,
                                                tolerance = NULL, objective = "vol",
                                                spread = NULL, free = NULL,
                                                vol_tolerance = NULL)),
    c(model = "model", quotes = "any", weights = "vector", fixed = "vector", start = "vector",
      tolerance = "number", objective = "method", spread = "vector", free = "label",
      vol_tolerance = "number"), documented_nan = fuzz_calibration_nan,
    timeout = fuzz_fit_timeout),
  price_mc = fuzz_function(
    function(g) list(set = fuzz_scenario_set(g), quotes = fuzz_option_quotes(), level = 0.95,
                     factor = NULL),
    c(set = "fixed", quotes = "any", level = "number", factor = "label")),
  reduce_scenarios = fuzz_function(
    function(g) {
      set <- fuzz_scenario_set(g)
      list(set = set, n = max(1, ncol(set[[1]]) %/% 2),
           method = "clusters",
           maturities = NULL, seed = 1)
    },
    # Each maturity is a row of bonds at every time point, as in validate(): a
    # hostile vector of 100,000 is legitimate work of that size, not a hang.
    c(set = "any", n = "count", method = "method", maturities = "fixed", seed = "seed")),
  reduction_report = fuzz_function(
    function(g) {
      set <- fuzz_scenario_set(g)
      list(reduced = Quorrin::reduce_scenarios(set, max(1, ncol(set[[1]]) %/% 2), "clusters"),
           whole = set, times = NULL, probs = c(0.05, 0.5), maturities = NULL)
    },
    c(reduced = "fixed", whole = "any", times = "times", probs = "probs",
      maturities = "fixed"), documented_nan = fuzz_reduction_nan),
  print.quorrin_scenario_model = fuzz_function(
    function(g) list(x = do.call(Quorrin::scenario_model, fuzz_scenario_factors()), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  print.quorrin_validation = fuzz_function(
    function(g) list(x = fuzz_validation(g), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  plot.quorrin_validation = fuzz_function(
    function(g) list(x = fuzz_validation(g), mfrow = if (stats::runif(1) < 0.3) c(2, 2)),
    c(x = "fixed", mfrow = "vector"), documented_nan = fuzz_validation_nan,
    fun = function() graphics::plot),
  print.quorrin_calibration = fuzz_function(
    function(g) list(x = fuzz_calibration(), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  summary.quorrin_calibration = fuzz_function(
    function(g) list(object = fuzz_calibration(), extra = NULL),
    c(object = "fixed", extra = "any"), fun = function() base::summary),
  print.summary.quorrin_calibration = fuzz_function(
    function(g) list(x = summary(fuzz_calibration()), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  coef.quorrin_calibration = fuzz_function(
    function(g) list(object = fuzz_calibration(), extra = NULL),
    c(object = "fixed", extra = "any"), fun = function() stats::coef),
  vcov.quorrin_calibration = fuzz_function(
    function(g) list(object = fuzz_calibration(), extra = NULL),
    c(object = "fixed", extra = "any"), documented_nan = fuzz_calibration_se_nan,
    fun = function() stats::vcov),
  confint.quorrin_calibration = fuzz_function(
    function(g) list(object = fuzz_calibration(), parm = fuzz_missing, level = 0.9),
    c(object = "fixed", parm = "label", level = "number"),
    documented_nan = fuzz_calibration_se_nan, fun = function() stats::confint),
  fitted.quorrin_calibration = fuzz_function(
    function(g) {
      list(object = fuzz_calibration(), type = sample(list(NULL, "vol", "price"), 1)[[1]])
    },
    c(object = "fixed", type = "method"), documented_nan = fuzz_calibration_vol_nan,
    fun = function() stats::fitted),
  residuals.quorrin_calibration = fuzz_function(
    function(g) list(object = fuzz_calibration(), type = NULL),
    c(object = "fixed", type = "method"), fun = function() stats::residuals),
  plot.quorrin_calibration = fuzz_function(
    function(g) list(x = fuzz_calibration(), main = "Calibration"),
    c(x = "fixed", main = "label"), fun = function() graphics::plot),
  print.quorrin_repricing = fuzz_function(
    function(g) list(x = Quorrin::price_mc(fuzz_scenario_set(g), fuzz_option_quotes()),
                     digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  print.quorrin_quotes = fuzz_function(
    function(g) list(x = fuzz_option_quotes(), what = sample(c("vol", "price"), 1), digits = 4),
    c(x = "fixed", what = "method", digits = "count"), fun = fuzz_printed),
  # The print methods of the classes of paths, sets, curves, jumps, streams,
  # tests and fits.
  print.quorrin_paths = fuzz_function(
    function(g) list(x = fuzz_paths(g), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  print.quorrin_set = fuzz_function(
    function(g) list(x = fuzz_set(g), digits = 3),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  print.quorrin_summary = fuzz_function(
    function(g) list(x = summary(fuzz_set(g)), n = sample(c(1, 20, Inf), 1), digits = 4),
    c(x = "fixed", n = "count", digits = "count"), fun = fuzz_printed),
  print.quorrin_term_array = fuzz_function(
    function(g) list(x = Quorrin::bond_prices(fuzz_rates(g), fuzz_maturities()), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  print.quorrin_curve = fuzz_function(
    function(g) list(x = fuzz_curve(), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  print.quorrin_smith_wilson_curve = fuzz_function(
    function(g) list(x = Quorrin::smith_wilson_curve(c(1, 5, 10), c(0.02, 0.025, 0.03),
                                                     ufr = 0.036), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  print.quorrin_jumps = fuzz_function(
    function(g) list(x = fuzz_jump_law(), extra = NULL),
    c(x = "fixed", extra = "any"), fun = fuzz_printed),
  print.quorrin_streams = fuzz_function(
    function(g) list(x = Quorrin::streams(sample(c(0, 7, 2^53 - 1), 1)), extra = NULL),
    c(x = "fixed", extra = "any"), fun = fuzz_printed),
  print.quorrin_nested_set = fuzz_function(
    function(g) {
      model <- Quorrin::scenario_model(r = Quorrin::ou_model(c(0.015, 0.5, 0.01), x0 = 0.03),
                                       equity = Quorrin::gbm_model(0.2, S0 = 100))
      outer <- simulate(model, 2, horizon = 1, delta = 1/2, rng = Quorrin::streams(1))
      list(x = simulate(model, 3, horizon = 1, delta = 1/4, from = outer, at = 1/2,
                        rng = Quorrin::streams(2)), extra = NULL)
    },
    c(x = "fixed", extra = "any"), fun = fuzz_printed),
  print.quorrin_martingale_test = fuzz_function(
    function(g) {
      rates <- Quorrin::sim_ou(max(g$n, 2), g$horizon, g$delta, 0.03, c(0.015, 0.5, 0.01))
      test <- Quorrin::martingale_test(
        Quorrin::sim_gbm(max(g$n, 2), g$horizon, g$delta, 100, 0.03, 0.2),
        Quorrin::discount_factors(rates))
      list(x = test, digits = 4, max_rows = sample(c(1, 24), 1))
    },
    c(x = "fixed", digits = "count", max_rows = "count"), fun = fuzz_printed),
  `[.quorrin_martingale_test` = fuzz_function(
    function(g) {
      x <- fuzz_martingale_test(g)
      rows <- sample(nrow(x), sample(nrow(x), 1))
      switch(sample(3, 1),
             list(x = x, i = x$time %in% sample(x$time, 1), j = fuzz_missing),
             list(x = x, i = sort(rows), j = sample(list(fuzz_missing, c("time", "z"), 1:3), 1)[[1]]),
             list(x = x, i = sample(list(names(x)[-1], "z", 2:4), 1)[[1]]))
    },
    c(x = "fixed", i = "index", j = "index"), fun = fuzz_frame_subset),
  plot.quorrin_martingale_test = fuzz_function(
    function(g) list(x = fuzz_martingale_test(g), col = "#2B6CB0", xlab = "Time",
                     ylab = "mean deflated price / start", main = "Martingale test"),
    c(x = "fixed", col = "colour", xlab = "label", ylab = "label", main = "label"),
    fun = function() graphics::plot),
  # Arithmetic, math functions, binding and transposing of paths, sets and
  # term arrays, through their generics.
  Ops.quorrin_paths = fuzz_function(
    function(g) {
      x <- fuzz_paths(g)
      fuzz_operation(x, sample(list(2, fuzz_paths(g), unclass(fuzz_paths(g)),
                                    stats::runif(nrow(x)), fuzz_missing), 1)[[1]])
    },
    c(e1 = "fixed", e2 = "matrix"), documented_nan = fuzz_plain_nan, fun = fuzz_operated),
  Ops.quorrin_term_array = fuzz_function(
    function(g) {
      x <- Quorrin::bond_prices(fuzz_rates(g), fuzz_maturities())
      fuzz_operation(x, sample(list(2, x, unclass(x), fuzz_missing), 1)[[1]])
    },
    c(e1 = "fixed", e2 = "matrix"), documented_nan = fuzz_plain_nan, fun = fuzz_operated),
  Math.quorrin_paths = fuzz_function(
    function(g) fuzz_math(fuzz_paths(g)),
    c(x = "path_object", digits = "count", base = "number"), documented_nan = fuzz_plain_nan,
    fun = fuzz_mathed),
  Math.quorrin_term_array = fuzz_function(
    function(g) fuzz_math(Quorrin::bond_prices(fuzz_rates(g), fuzz_maturities())),
    c(x = "term_object", digits = "count", base = "number"), documented_nan = fuzz_plain_nan,
    fun = fuzz_mathed),
  cbind.quorrin_paths = fuzz_function(
    function(g) {
      x <- fuzz_paths(g)
      # At least one scenario first: no scenarios give a plain matrix, and
      # cbind() of one is R's own.
      cut <- sample(ncol(x), 1)
      list(first = x[, seq_len(cut), drop = FALSE], second = x[, seq_len(ncol(x) - cut) + cut,
                                                              drop = FALSE],
           third = sample(list(NULL, fuzz_paths(g)), 1)[[1]])
    },
    c(first = "fixed", second = "any", third = "matrix"), fun = function() base::cbind),
  cbind.quorrin_set = fuzz_function(
    function(g) {
      x <- fuzz_set(g)
      cut <- sample(ncol(x[[1]]), 1)
      list(first = x[, seq_len(cut)], second = if (cut < ncol(x[[1]])) x[, -seq_len(cut)],
           third = NULL)
    },
    c(first = "fixed", second = "any", third = "any"), fun = function() base::cbind),
  t.quorrin_paths = fuzz_function(
    function(g) list(x = fuzz_paths(g)),
    c(x = "path_object"), fun = function() base::t),
  time.quorrin_set = fuzz_function(
    function(g) list(x = fuzz_set(g), extra = NULL),
    c(x = "fixed", extra = "any"), fun = function() stats::time),
  # The methods of the fits.
  coef.quorrin_fit = fuzz_function(
    function(g) list(object = fuzz_fit(), extra = NULL),
    c(object = "fixed", extra = "any"), fun = function() stats::coef),
  vcov.quorrin_fit = fuzz_function(
    function(g) list(object = fuzz_fit(), extra = NULL),
    c(object = "fixed", extra = "any"), documented_nan = fuzz_fit_se_nan,
    fun = function() stats::vcov),
  logLik.quorrin_fit = fuzz_function(
    function(g) list(object = fuzz_fit(), extra = NULL),
    c(object = "fixed", extra = "any"), fun = function() stats::logLik),
  nobs.quorrin_fit = fuzz_function(
    function(g) list(object = fuzz_fit(), extra = NULL),
    c(object = "fixed", extra = "any"), fun = function() stats::nobs),
  print.quorrin_fit = fuzz_function(
    function(g) list(x = fuzz_fit(), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  summary.quorrin_fit = fuzz_function(
    function(g) list(object = fuzz_fit(), extra = NULL),
    c(object = "fixed", extra = "any"), documented_nan = fuzz_fit_se_nan,
    fun = function() base::summary),
  print.summary.quorrin_fit = fuzz_function(
    function(g) list(x = summary(fuzz_fit()), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  simulate.quorrin_fit = fuzz_function(
    function(g) {
      fit <- fuzz_fit()
      rates <- fit$model %in% c("ou", "cir")
      list(object = fit, n = g$n, seed = sample(list(NULL, 1, 2^31 - 1), 1)[[1]],
           horizon = g$horizon, delta = g$delta, x0 = if (rates) sample(list(NULL, 0.03), 1)[[1]],
           S0 = if (!rates) sample(list(NULL, 100), 1)[[1]])
    },
    c(object = "fixed", nsim = "count", n = "count", seed = "seed", horizon = "count",
      delta = "step", x0 = "number", S0 = "number"),
    fun = function() stats::simulate)
)

# A short rate, an equity and, at times, a foreign exchange rate, with their
# drivers' correlation or none, as the arguments of scenario_model().
fuzz_scenario_factors <- function() {
  curve <- fuzz_some_curve()
  rate <- if (stats::runif(1) < 0.5) {
    Quorrin::ou_model(c(0.006, 0.3, 0.01), x0 = 0.02, curve = curve)
  } else {
    Quorrin::cir_model(c(0.006, 0.3, 0.05), x0 = 0.02, curve = curve,
                       method = sample(c("exact", "qe"), 1))
  }
  equity <- if (stats::runif(1) < 0.7) {
    Quorrin::gbm_model(0.18, S0 = 100, jumps = fuzz_some_jumps(), dividend = 0.01)
  } else {
    Quorrin::heston_model(0.04, 1.5, 0.04, 0.5, -0.7, S0 = 100)
  }
  factors <- list(rate = rate, equity = equity)
  if (stats::runif(1) < 0.3) {
    factors$usd <- Quorrin::fx_model(0.1, x0 = 1.1,
                                     foreign = Quorrin::ou_model(c(0.006, 0.2, 0.008), 0.03))
  }
  drivers <- c("rate", if (inherits(equity, "quorrin_model_heston")) c("equity.variance", "equity.price") else "equity",
               if (!is.null(factors$usd)) c("usd.spot", "usd.foreign"))
  cor <- if (stats::runif(1) < 0.5) {
    k <- length(drivers)
    cor <- diag(k)
    cor[1, k] <- cor[k, 1] <- -0.2
    # Heston's own pair is fixed by the model.
    if (inherits(equity, "quorrin_model_heston")) cor[2, 3] <- cor[3, 2] <- -0.7
    dimnames(cor) <- list(drivers, drivers)
    cor
  }
  c(factors, list(cor = cor, measure = sample(c("risk_neutral", "real_world"), 1, prob = c(3, 1))))
}

# A small risk-neutral set simulated from a scenario model.
fuzz_scenario_set <- function(g) {
  model <- Quorrin::scenario_model(
    rate = Quorrin::ou_model(c(0.006, 0.3, 0.01), x0 = 0.02, curve = fuzz_curve()),
    equity = Quorrin::gbm_model(0.18, S0 = 100))
  # As many scenarios as validate() needs at the least.
  stats::simulate(model, max(g$n, 30), seed = 1, horizon = 2, delta = sample(c(0.5, 1), 1))
}

fuzz_validation <- function(g) Quorrin::validate(fuzz_scenario_set(g))

fuzz_option_quotes <- function() {
  Quorrin::option_quotes(c(1, 2)[seq_len(sample(2, 1))], 100, vol = 0.2, spot = 100,
                         curve = fuzz_curve())
}

# Quoted volatilities or prices (the prices of those volatilities), `count`
# of them, as a matrix of `matrix` dimensions where given.
fuzz_quoted <- function(count, vol, matrix = NULL) {
  type <- sample(c("normal", "lognormal"), 1)
  values <- rep(if (type == "lognormal") 0.3 else vol, count)
  if (!is.null(matrix)) values <- array(values, matrix)
  list(vol = values, type = type)
}

# The parameters of a G2++ model fitted to the curve.
fuzz_g2_parameters <- function() {
  list(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = sample(c(-0.7, 0, 0.5), 1),
       curve = fuzz_curve(), x0 = 0, y0 = 0)
}

# A declared model and three to six quotes it prices.
fuzz_model_and_quotes <- function() {
  curve <- fuzz_curve()
  switch(sample(4, 1),
         list(model = Quorrin::ou_model(c(0, 0.3, 0.01), x0 = 0.02, curve = curve),
              quotes = Quorrin::swaption_quotes(1:2, c(2, 5), vol = matrix(0.01, 2, 2),
                                                curve = curve)),
         list(model = Quorrin::cir_model(c(0.006, 0.3, 0.05), x0 = 0.02, curve = curve),
              quotes = Quorrin::cap_quotes(c(2, 3, 5), vol = 0.3, type = "lognormal",
                                           curve = curve)),
         list(model = Quorrin::gbm_model(0.25, S0 = 100),
              quotes = Quorrin::option_quotes(1, c(80, 100, 120), vol = 0.2, spot = 100,
                                              curve = curve)),
         list(model = Quorrin::heston_model(0.04, 1.5, 0.04, 0.5, -0.7, S0 = 100),
              # As many quotes as the five parameters a calibration frees, and one more.
              quotes = Quorrin::option_quotes(rep(c(0.5, 1), each = 3), rep(c(90, 100, 110), 2),
                                              vol = 0.2, spot = 100, curve = curve)))
}

fuzz_calibration <- function() {
  fit <- fuzz_model_and_quotes()
  suppressWarnings(Quorrin::calibrate(fit$model, fit$quotes))
}

# The arguments of a run under streams: the seed, a subset of the scenarios
# or all, and the threads (NULL takes the cores).
fuzz_stream_arguments <- function(g) {
  list(rng = Quorrin::streams(sample(c(0, 1, 12345, 2^53 - 1), 1)),
       scenarios = if (stats::runif(1) < 0.4) sample(g$n, sample(g$n, 1)),
       threads = sample(list(NULL, 1, 2, 3), 1)[[1]])
}

# A start value for all scenarios, or one per scenario.
fuzz_start <- function(value, g) {
  if (stats::runif(1) < 0.3) value * (1 + stats::runif(g$n)) else value
}

fuzz_some_curve <- function() if (stats::runif(1) < 0.3) fuzz_curve()

fuzz_some_jumps <- function() {
  switch(sample(3, 1), NULL, Quorrin::jumps_lognormal(0.5, -0.1, 0.2),
         Quorrin::jumps_double_exp(0.5, 10, 5, 0.4))
}

# Paths of one of the models, and a set of one to four factors of them.
fuzz_paths <- function(g) {
  switch(sample(4, 1),
         Quorrin::sim_ou(g$n, g$horizon, g$delta, 0.03, c(0.02, 0.5, 0.1)),
         Quorrin::sim_cir(g$n, g$horizon, g$delta, 0.03, c(0.02, 0.5, 0.1)),
         Quorrin::sim_gbm(g$n, g$horizon, g$delta, 100, 0.05, 0.2),
         Quorrin::sim_gbm(g$n, g$horizon, g$delta, 100, 0.05, 0.2, rng = Quorrin::streams(7),
                          threads = 1))
}

fuzz_set <- function(g) {
  factors <- lapply(seq_len(sample(4, 1)), function(k) fuzz_paths(g))
  names(factors) <- sample(c("rate", "equity", "credit", "inflation"), length(factors))
  do.call(Quorrin::scenario_set, factors)
}

# Evenly spaced increasing rows of the grid, and some scenarios in any order.
fuzz_rows <- function(g) {
  if (stats::runif(1) < 0.2) return(fuzz_missing)
  points <- g$steps + 1
  seq(sample(points, 1), points, by = sample(3, 1))
}

fuzz_columns <- function(g) {
  if (stats::runif(1) < 0.2) return(fuzz_missing)
  sample(g$n, sample(g$n, 1))
}

# Time points of the grid, or NULL.
fuzz_times <- function(g) {
  if (stats::runif(1) < 0.4) return(NULL)
  times <- (seq_len(g$steps + 1) - 1) * g$delta
  sort(times[sample.int(length(times), sample.int(length(times), 1))])
}

# The arguments of window(): a stretch of the grid, and a step a multiple of
# the grid's.
fuzz_window <- function(g) {
  times <- (seq_len(g$steps + 1) - 1) * g$delta
  first <- sample.int(length(times), 1)
  last <- first - 1 + sample.int(length(times) - first + 1, 1)
  list(start = if (stats::runif(1) < 0.5) times[first],
       end = if (stats::runif(1) < 0.5) times[last],
       frequency = NULL,
       deltat = if (stats::runif(1) < 0.3) g$delta * sample(3, 1),
       extend = FALSE)
}



# Valid inputs of the functions that work on simulated paths and curves.
fuzz_rates <- function(g) {
  theta <- c(0.015, 0.5, 0.05)
  if (stats::runif(1) < 0.5) {
    Quorrin::sim_ou(g$n, g$horizon, g$delta, 0.03, theta)
  } else {
    Quorrin::sim_cir(g$n, g$horizon, g$delta, 0.03, theta)
  }
}

fuzz_maturities <- function() sort(unique(stats::runif(sample(1:4, 1), 0.1, 30)))

# Whole numbers of payment periods at a payment frequency, named `name`.
fuzz_schedule <- function(name) {
  frequency <- sample(c(1, 2, 4, 12), 1)
  ends <- sort(unique(sample(1:(30 * frequency), sample(1:4, 1)))) / frequency
  stats::setNames(list(ends, frequency), c(name, "frequency"))
}

fuzz_curve <- function() Quorrin::zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))

fuzz_jump_law <- function() {
  if (stats::runif(1) < 0.5) {
    Quorrin::jumps_lognormal(0.5, -0.1, 0.2)
  } else {
    Quorrin::jumps_double_exp(0.5, 10, 5, 0.4)
  }
}

# A short series of one model (a few years), as a plain vector.
fuzz_series <- function(model) {
  values <- switch(model,
    ou = Quorrin::sim_ou(1, 10, 1 / 12, 0.03, c(0.015, 0.5, 0.01)),
    cir = Quorrin::sim_cir(1, 10, 1 / 12, 0.03, c(0.015, 0.5, 0.05)),
    gbm = Quorrin::sim_gbm(1, 3, 1 / 52, 100, 0.05, 0.2))
  as.vector(values)
}

# A random valid grid and the shapes around it: at least one scenario, as
# every simulator needs.
fuzz_grid <- function() {
  n <- sample(c(1:6, 20, 33), 1)
  horizon <- sample(c(0:6, 12, 30), 1)
  delta <- sample(c(1, 0.5, 0.25, 1 / 12), 1)
  steps <- as.integer(trunc(horizon / delta + 1)) - 1L
  list(n = n, horizon = horizon, delta = delta, steps = steps,
       eps = if (stats::runif(1) < 0.3) matrix(stats::rnorm(steps * n), steps, n),
       method = sample(c("exact", "euler"), 1),
       chunk_size = if (stats::runif(1) < 0.25) sample(c(1, 2, 3, n, n + 1), 1))
}

# The 32-bit and long-vector limits, and numbers at the ends of the doubles.
fuzz_hostile_limits <- expression(
  2147483648, -2147483648, 2147483647, 2147483646, 4294967296, 2^53, 2^53 + 2, 1e10, -1e10,
  .Machine$double.xmax, -.Machine$double.xmax, 5e-324, -5e-324, 1e200, -1e200, 1e-200,
  1:2147483647, 1:2^31, seq_len(2^31 + 5)
)

fuzz_hostile_theta <- expression(
  c(0.02, 1e-16, 0.1), c(0.02, 1e-15, 0.1), c(0.02, -1e-17, 0.1), c(0.02, 0, 0.1),
  c(0.02, 0.5, 1e-200), c(0.02, 0.5, 1e200), c(1e308, 1, 1), c(0.02, 1e300, 0.1),
  c(0.02, -0.5, 0.1), c(0, 0, 0), c(-0.02, 0.5, 0.1), c(0.005, 0.5, 0.095), c(0.02, 0.5, 0),
  c(5e-324, 5e-324, 5e-324)
)

fuzz_hostile_step_values <- expression(
  array(0.1, max(rows, 1)), tapply(stats::runif(max(rows, 1)), seq_len(max(rows, 1)), identity),
  rep(c(1e308, -1e308), length.out = max(rows, 1)), rep(1e200, max(rows, 1)),
  array(0.1, c(rows, cols, 1)), c(0.1, NA), rep(-0.1, max(rows, 1)),
  matrix(0.1, rows, cols + 1), 5e-324, -1e-300
)

fuzz_hostile_jumps <- expression(
  structure(list(model = "lognormal", lambda = 1, mu_jump = NA, sigma_jump = 1),
            class = "quorrin_jumps"),
  structure(list(model = "lognormal", lambda = 1, mu_jump = 0, sigma_jump = 1e200),
            class = "quorrin_jumps"),
  structure(list(model = "lognormal", lambda = 1e300, mu_jump = 0, sigma_jump = 0.1),
            class = "quorrin_jumps"),
  structure(list(model = "double_exp", lambda = 1, eta_up = 5e-324, eta_down = 1, p_up = 0.5),
            class = "quorrin_jumps"),
  structure(list(model = "double_exp", lambda = 1, eta_up = Inf, eta_down = Inf, p_up = 1),
            class = "quorrin_jumps"),
  structure(list(model = "poisson", lambda = 1), class = "quorrin_jumps"),
  list(model = "lognormal", lambda = 1, mu_jump = 0, sigma_jump = 0.1),
  structure(list(), class = "quorrin_jumps")
)

fuzz_hostile_cor <- expression(
  matrix(c(1, 2, 2, 1), 2), diag(3), matrix(c(1, 0.5, 0.4, 1), 2), matrix(1, 2, 2),
  matrix(c(1, NA, NA, 1), 2), matrix(1), diag(60), matrix(c(1, 1 - 1e-15, 1 - 1e-15, 1), 2),
  matrix(c(1, 0.9, 0.9, 0.9, 1, -0.9, 0.9, -0.9, 1), 3), matrix(1L, 1, 1),
  matrix(c(1, 0.5, 0.5, 1), 2, dimnames = list(c("r", "s"), NULL))
)

fuzz_hostile_text <- expression(
  "exact", "euler", "sqrt_euler", "qe", "EXACT", "", c("exact", "euler"), NA_character_,
  "red", "#12", "not a colour", c("red", "blue"), 0L, -1, "x", c("a", "b"),
  expression(alpha), quote(alpha^2), "topleft", "nowhere", c(0, 1), c(NA, 1), c(1, 0),
  c(-Inf, Inf), c(1e308, -1e308), c(0, 0.5, 1), 0.5, c(-0.1, 0.5), 1.1
)

fuzz_hostile_curves <- expression(
  structure(list(), class = "quorrin_curve"),
  structure(list(maturities = c(1, 5), yields = c(NA, 0.02), discounts = c(1, 1)),
            class = "quorrin_curve"),
  Quorrin::zero_curve(c(1, 2), yields = c(5, -5)),
  Quorrin::zero_curve(c(1e-10, 1e10), yields = c(0.02, 0.03)),
  Quorrin::zero_curve(1, yields = 0.02),
  list(maturities = 1, yields = 0.02)
)

# Declared models, damaged ones and others in their place.
fuzz_hostile_models <- expression(
  Quorrin::ou_model(c(0.006, 0.2, 0.008), 0.03), Quorrin::cir_model(c(0.006, 0.2, 0.05), 0.03),
  Quorrin::gbm_model(0.2, S0 = 100), Quorrin::heston_model(0.04, 1.5, 0.04, 0.5, -0.7),
  Quorrin::g2_model(0.5, 0.01, 0.05, 0.008, -0.7, curve = Quorrin::zero_curve(1, yields = 0.02)),
  structure(list(), class = c("quorrin_model_ou", "quorrin_model")),
  structure(list(parameters = list(theta = c(NA, 1, 1), x0 = 0)),
            class = c("quorrin_model_ou", "quorrin_model")),
  Quorrin::scenario_model(r = Quorrin::ou_model(c(0.006, 0.2, 0.008), 0.03)),
  Quorrin::sim_ou(2, 1, 0.5, 0.03, c(0.02, 0.5, 0.1))
)

# File names in this process's temporary directory, or relative ones (the
# fuzz children work in a temporary directory of their own).
fuzz_hostile_paths <- expression(
  file.path(tempdir(), "no-such-directory", "scenarios.csv"), tempdir(), "", "scenarios.csv",
  file.path(tempdir(), strrep("x", 300)), file.path(tempdir(), "a b #1.csv"),
  file.path(tempdir(), "."), c("one.csv", "two.csv"), NA_character_,
  file.path(tempdir(), "no-such-directory", ""), file.path(tempdir(), strrep("y", 255)),
  # Private special files and links, which are never read or replaced: a
  # FIFO, a loop of symbolic links, a dangling link and a million zero bytes
  # without a line break, made in this process's temporary directory (a
  # plain missing name where the system cannot make them).
  local({
    f <- file.path(tempdir(), "special-fifo.csv")
    if (!file.exists(f)) {
      suppressWarnings(system2("mkfifo", shQuote(f), stdout = FALSE, stderr = FALSE))
    }
    f
  }),
  local({
    f <- file.path(tempdir(), "special-loop.csv")
    if (!nzchar(Sys.readlink(f))) file.symlink(basename(f), f)
    f
  }),
  local({
    f <- file.path(tempdir(), "special-dangling.csv")
    if (!nzchar(Sys.readlink(f))) file.symlink("no-such-file.csv", f)
    f
  }),
  local({
    f <- file.path(tempdir(), "special-zeros.csv")
    if (!file.exists(f)) writeBin(raw(1e6), f)
    f
  })
)

fuzz_hostile_seeds <- expression(
  2^53, 2^53 - 1, -1, 0.5, -0, 1e308, c(1, 2), "", character(0), NA_character_, 1:626,
  c(1.5, NA), 2147483648, -2147483649
)

fuzz_hostile_flags <- expression(TRUE, FALSE, NA, "TRUE", 1, 0, c(TRUE, FALSE), logical(0))

fuzz_hostile_streams <- expression(
  structure(list(seed = -1), class = "quorrin_streams"),
  structure(list(seed = NA_real_), class = "quorrin_streams"),
  structure(list(seed = 2^53), class = "quorrin_streams"),
  structure(list(seed = 0.5), class = "quorrin_streams"),
  structure(list(seed = "1"), class = "quorrin_streams"),
  structure(list(), class = "quorrin_streams"),
  structure(1, class = "quorrin_streams"),
  list(seed = 1), Quorrin::streams
)

# Scenario numbers of a set of `cols` scenarios, and around them.
fuzz_hostile_subsets <- expression(
  c(1, 1), cols + 1, 0, -1, cols, 2.5, c(cols, 1), seq_len(cols), rev(seq_len(cols)),
  matrix(1, 1, 1), c(1, NA), 2^31, 1e300, -cols
)

# Thread counts, modest ones among them: a call asks for as many threads as
# it is given (up to its scenarios).
fuzz_hostile_threads <- expression(
  NULL, 0, -1, 0L, 1L, 2L, 3, 64, 1000, 2.5, NA, NA_integer_, NaN, Inf, "2", c(1, 2),
  TRUE, list(2), numeric(0), 1i, 2147483648, -2147483648, 1e10, 1e308, factor("2")
)

# Rows, scenarios and factors of a set or paths, and around them.
fuzz_hostile_indices <- expression(
  0, -1, c(-1, 2), 1e10, NA, TRUE, FALSE, "zz", "rate", c("rate", "rate"), c(3, 1), c(1, 1),
  rows + 5, cols + 5, -cols, 0.5, c(2, NA), matrix(TRUE, rows, cols), seq_len(rows + 1),
  c(TRUE, FALSE), -seq_len(cols), 2147483648, fuzz_missing
)

# Time points of a grid `rows` steps long, and around them.
fuzz_hostile_times <- expression(
  0, -1, 0.5, 1e-7, rows, rows + 1, c(0, 0), c(1, 0), c(0, NA), c(2000, 1), 1e308, "1",
  c(0, 1e-12)
)

# Objects of the classes of paths and of term arrays, of odd shapes or
# values and damaged, for the methods that take nothing else (t(), the
# one-argument math functions).
fuzz_hostile_path_objects <- expression(
  structure(near(rows + 1, cols), tsp = c(0, rows, 1), class = c("quorrin_paths", "mts", "ts", "matrix")),
  structure(matrix(1:4, 2), tsp = c(0, 1, 1), class = c("quorrin_paths", "mts", "ts", "matrix")),
  structure(matrix(c(NA, NaN, Inf, -1), 2), tsp = c(0, 1, 1),
            class = c("quorrin_paths", "mts", "ts", "matrix")),
  structure(matrix(1i, 2, 2), tsp = c(0, 1, 1), class = c("quorrin_paths", "mts", "ts", "matrix")),
  structure(matrix("a", 2, 2), tsp = c(0, 1, 1), class = c("quorrin_paths", "mts", "ts", "matrix")),
  structure(matrix(list(1), 2, 2), tsp = c(0, 1, 1), class = c("quorrin_paths", "mts", "ts", "matrix")),
  structure(matrix(0.5, 2, 2), tsp = c(0, 1, 1), quorrin_model = "odd",
            class = c("quorrin_paths", "mts", "ts", "matrix")),
  structure(numeric(0), class = c("quorrin_paths", "mts", "ts", "matrix")),
  structure(list(), class = "quorrin_paths")
)
fuzz_hostile_term_objects <- expression(
  structure(array(0.9, c(rows + 1, cols, 2)), class = c("quorrin_bond_prices", "quorrin_term_array", "array")),
  structure(array(-1, c(2, 2, 1)), class = c("quorrin_zero_yields", "quorrin_term_array", "array")),
  structure(array("a", c(2, 2, 2)), class = c("quorrin_bond_prices", "quorrin_term_array", "array")),
  structure(list(), class = c("quorrin_bond_prices", "quorrin_term_array", "array"))
)

# The hostile values of every kind of argument, as expressions evaluated
# where a call is made (see fuzz_hostile()); `rows`, `cols` and `len` are the
# shape a valid call would have.
fuzz_function_pools <- function() {
  any <- c(fuzz_hostile_any, fuzz_hostile_limits)
  sizes <- c(any, fuzz_hostile_grid)
  list(
    any = any, count = sizes, step = sizes, number = sizes,
    chunk = c(sizes, expression(1, 2, 3, 2147483647, 2^31, 1e10, 2^53)),
    theta = c(any, fuzz_hostile_vectors, fuzz_hostile_theta),
    step_values = c(any, fuzz_hostile_vectors, fuzz_hostile_matrices, fuzz_hostile_step_values),
    matrix = c(any, fuzz_hostile_matrices),
    cor = c(any, fuzz_hostile_matrices, fuzz_hostile_cor),
    vector = c(any, fuzz_hostile_vectors),
    jumps = c(any, fuzz_hostile_jumps),
    method = c(any, fuzz_hostile_text), colour = c(any, fuzz_hostile_text),
    label = c(any, fuzz_hostile_text), ylim = c(any, fuzz_hostile_text),
    legend = c(any, fuzz_hostile_text), probs = c(any, fuzz_hostile_vectors, fuzz_hostile_text),
    curve = c(any, fuzz_hostile_curves), path = c(any, fuzz_hostile_paths),
    model = c(any, fuzz_hostile_models, as.expression(registered_model_cases("declared_examples"))),
    seed = c(sizes, fuzz_hostile_seeds), flag = c(any, fuzz_hostile_flags),
    rng = c(any, fuzz_hostile_streams), subset = c(any, fuzz_hostile_vectors, fuzz_hostile_subsets),
    threads = fuzz_hostile_threads, index = c(any, fuzz_hostile_vectors, fuzz_hostile_indices),
    time = c(any, fuzz_hostile_times), times = c(any, fuzz_hostile_vectors, fuzz_hostile_times),
    path_object = fuzz_hostile_path_objects, term_object = fuzz_hostile_term_objects
  )
}

# Every kind of R's generator that needs no user code, and how often the
# calls use one other than the default.
fuzz_rng_kinds <- list(
  kind = c("Wichmann-Hill", "Marsaglia-Multicarry", "Super-Duper", "Mersenne-Twister",
           "Knuth-TAOCP", "Knuth-TAOCP-2002", "L'Ecuyer-CMRG"),
  normal = c("Buggy Kinderman-Ramage", "Ahrens-Dieter", "Box-Muller", "Inversion",
             "Kinderman-Ramage"),
  sample = c("Rounding", "Rejection")
)

# Call k of a function's fuzz run with a given seed, the same in every
# process: valid arguments with one, or about a third, replaced by hostile
# values of their kind (one call in ten keeps them all), a generator kind, and the
# session around it: plain, a damaged or a missing seed.
fuzz_function_call <- function(name, seed, k) {
  entries <- fuzz_entries()
  number <- match(name, names(entries))
  set.seed((seed * 1000003 + (100 + number) * 7919 + k) %% .Machine$integer.max)
  entry <- entries[[name]]
  g <- fuzz_grid()
  args <- entry$valid(g)
  kinds <- entry$kinds[names(args)]
  pools <- fuzz_function_pools()
  open <- which(kinds != "fixed")
  if (stats::runif(1) > 0.1) {
    # Often a single hostile argument, so that more calls get past the other
    # checks to where the value is used.
    replace <- stats::runif(length(kinds)) < (if (stats::runif(1) < 0.5) 0 else 0.35)
    replace[-open] <- FALSE
    if (!any(replace)) replace[open[sample.int(length(open), 1)]] <- TRUE
    for (i in which(replace)) {
      pool <- pools[[kinds[[i]]]]
      shape <- list(rows = g$steps, cols = g$n, len = length(args[[i]]), near = function(r, c) {
        matrix(stats::rnorm(max(r, 0) * max(c, 0)), max(r, 0), max(c, 0))
      }, fuzz_missing = fuzz_missing)
      # list(value) keeps a NULL as an element instead of dropping it.
      args[i] <- list(eval(pool[[sample.int(length(pool), 1)]], shape, baseenv()))
    }
  }
  rng <- if (stats::runif(1) < 0.5) {
    c(sample(fuzz_rng_kinds$kind, 1), sample(fuzz_rng_kinds$normal, 1),
      sample(fuzz_rng_kinds$sample, 1))
  } else {
    c("default", "default", "default")
  }
  session <- sample(c("plain", "damaged_seed", "no_seed"), 1, prob = c(0.9, 0.05, 0.05))
  list(routine = name, args = args, rng = rng, session = session)
}

# Runs one call of a function in this process and names its outcome:
# "returned", "returned overflow" (a NaN or infinite value where every
# input was finite, after a value overflowed to Inf), "returned nan" (a NaN
# or NA where every input was finite, with no overflow and none that the
# function documents), "refused <class>" for a classed Quorrin error, "own
# <message>" for R's own errors (memory refused, a damaged seed), "error
# <class>: <message>" for any other error. " | warning <class>: <message>"
# follows for a warning of no Quorrin class, " | drew" for a refusal that
# moved the seed.
fuzz_run_function_call <- function(call) {
  suppressWarnings(RNGkind(call$rng[1], call$rng[2], call$rng[3]))
  on.exit({
    # A seed the call left damaged would make RNGkind() fail.
    set.seed(1)
    suppressWarnings(RNGkind("default", "default", "default"))
  }, add = TRUE)
  set.seed(1)
  if (call$session == "damaged_seed") {
    assign(".Random.seed", c(10403L, 700L, 1:3), envir = globalenv())
  } else if (call$session == "no_seed") {
    rm(".Random.seed", envir = globalenv())
  }
  before <- if (call$session == "plain") get(".Random.seed", envir = globalenv())
  drew <- function() !is.null(before) && !identical(before, get0(".Random.seed", globalenv()))
  if (grDevices::dev.cur() == 1) grDevices::pdf(NULL)
  warnings <- character(0)
  result <- tryCatch(
    withCallingHandlers(
      fuzz_invoke(call),
      warning = function(w) {
        if (!any(startsWith(class(w), "quorrin")) && !fuzz_kind_warning(w)) {
          warnings <<- c(warnings, fuzz_condition_text(w))
        }
        invokeRestart("muffleWarning")
      }),
    error = function(e) e
  )
  outcome <- if (inherits(result, "error")) {
    if (any(startsWith(class(result), "quorrin"))) {
      paste0("refused ", class(result)[1], if (drew()) " | drew")
    } else if (fuzz_own_error(result, call$session)) {
      paste("own", gsub("[0-9.]+", "#", substr(conditionMessage(result), 1, 60)))
    } else {
      paste("error", fuzz_condition_text(result))
    }
  } else {
    # Inspecting a result near the heap limit can itself run out of memory,
    # after the call has returned.
    outcome <- tryCatch(fuzz_result_outcome(call, result), error = function(e) {
      if (!fuzz_own_error(e, call$session)) stop(e)
      paste("own", gsub("[0-9.]+", "#", substr(conditionMessage(e), 1, 60)))
    })
    # A simulation under streams draws nothing from R's generator.
    streamed <- isTRUE(fuzz_entries()[[call$routine]]$keeps_seed) &&
      inherits(call$args$rng, "quorrin_streams")
    if (streamed && drew()) paste(outcome, "| drew") else outcome
  }
  if (length(warnings)) outcome <- paste(outcome, "| warning", warnings[1])
  outcome
}

# Calls the entry's function with the call's arguments, each passed as
# its value, an argument marked missing left out.
fuzz_invoke <- function(call) {
  entry <- fuzz_entries()[[call$routine]]
  fun <- if (is.null(entry$fun)) getExportedValue("Quorrin", call$routine) else entry$fun()
  args <- lapply(call$args, function(value) {
    if (inherits(value, "fuzz_missing")) return(quote(expr = ))
    if (is.language(value)) call("quote", value) else value
  })
  do.call(fun, args)
}

# R's warnings about a generator kind the session chose, which R repeats
# whenever a kind is set again (future does when it restores the caller's).
fuzz_kind_warning <- function(condition) {
  grepl("Marsaglia-Multicarry has poor|buggy version of Kinderman-Ramage|'Rounding' sampler",
        conditionMessage(condition))
}

fuzz_condition_text <- function(condition) {
  message <- gsub("\\s+", " ", gsub("[0-9.]+", "#", substr(conditionMessage(condition), 1, 70)))
  paste0(class(condition)[1], ": ", message)
}

# R's refusal of memory, and the errors of a seed the session damaged.
fuzz_own_error <- function(condition, session) {
  message <- conditionMessage(condition)
  memory <- grepl("cannot allocate|vector memory (exhausted|limit)|memory limit", message)
  seed <- session == "damaged_seed" && grepl("Random.seed", message, fixed = TRUE)
  memory || seed
}

fuzz_result_outcome <- function(call, result) {
  if (!fuzz_all_finite(call$args)) return("returned")
  values <- fuzz_doubles(result)
  missing <- is.na(values)
  if (!any(missing)) return("returned")
  entry <- fuzz_entries()[[call$routine]]
  if (!is.null(entry$documented_nan)) {
    promised <- entry$documented_nan(call$args, result)
    if (identical(length(promised), length(values))) missing <- missing & !promised
    if (!any(missing)) return("returned")
  }
  if (any(is.infinite(values))) "returned overflow" else "returned nan"
}

# Every number among the arguments (through lists) finite; long vectors
# count as not checked.
fuzz_all_finite <- function(args) {
  for (value in args) {
    if (is.list(value) && !is.data.frame(value)) {
      if (!fuzz_all_finite(value)) return(FALSE)
    } else if (is.numeric(value) || is.complex(value) || is.logical(value)) {
      if (length(value) > 1e7 || anyNA(value)) return(FALSE)
      if (is.numeric(value) && length(value) && !all(is.finite(range(value)))) return(FALSE)
      if (is.complex(value) && !all(is.finite(value))) return(FALSE)
    }
  }
  TRUE
}

# The double values of a result, through lists.
fuzz_doubles <- function(result) {
  if (is.list(result)) return(unlist(lapply(result, fuzz_doubles), use.names = FALSE))
  if (is.double(result)) as.vector(result) else numeric(0)
}
