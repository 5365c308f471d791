# Random hostile calls of the exported R functions, run by the machinery of
# helper-fuzz.R (child processes that report crashes, hangs and a seed no
# longer kept). Used by the fuzz test and by tools/fuzz.R.
#
# Every exported function is one entry of `fuzz_functions`, made by
# fuzz_function(): `valid(g)` gives the arguments of a call that works on
# the random grid `g` (see fuzz_grid()), as a named list, and `kinds` names
# for each argument the pool of hostile values it is fuzzed with (the names
# of fuzz_function_pools()). `documented_nan(args, result)`, where given,
# tells which NaN of a result the function's documentation promises (such
# as the mean of an empty interval).

fuzz_function <- function(valid, kinds, documented_nan = NULL) {
  list(valid = valid, kinds = kinds, documented_nan = documented_nan)
}

# A fit whose observed information is not positive definite (its maximum on
# the edge of the parameter space) documents NA standard errors: its vcov.
fuzz_fit_nan <- function(args, result) {
  without <- result
  if (is.matrix(without$vcov)) without$vcov[] <- 0
  is.na(fuzz_doubles(result)) & !is.na(fuzz_doubles(without))
}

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
                     chunk_size = g$chunk_size),
    c(n = "count", horizon = "count", delta = "step", x0 = "number", theta = "theta",
      eps = "matrix", method = "method", chunk_size = "chunk")),
  sim_cir = fuzz_function(
    function(g) list(n = g$n, horizon = g$horizon, delta = g$delta, x0 = 0.03,
                     theta = c(0.02, 0.5, 0.1), eps = g$eps, method = g$method,
                     chunk_size = g$chunk_size),
    c(n = "count", horizon = "count", delta = "step", x0 = "number", theta = "theta",
      eps = "matrix", method = "method", chunk_size = "chunk")),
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
  zero_curve = fuzz_function(
    function(g) {
      maturities <- fuzz_maturities()
      list(maturities = maturities, yields = stats::runif(length(maturities), -0.01, 0.06))
    },
    c(maturities = "vector", yields = "vector")),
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
    c(x = "vector", delta = "step"), documented_nan = fuzz_fit_nan),
  fit_cir = fuzz_function(
    function(g) list(x = fuzz_series("cir"), delta = 1 / 12),
    c(x = "vector", delta = "step"), documented_nan = fuzz_fit_nan),
  fit_gbm = fuzz_function(
    function(g) list(S = fuzz_series("gbm"), delta = 1 / 52),
    c(S = "vector", delta = "step"), documented_nan = fuzz_fit_nan),
  fit_jumps = fuzz_function(
    function(g) list(S = fuzz_series("gbm"), delta = 1 / 52,
                     law = sample(c("lognormal", "double_exp"), 1)),
    c(S = "vector", delta = "step", law = "method"), documented_nan = fuzz_fit_nan)
)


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
    legend = c(any, fuzz_hostile_text), probs = c(any, fuzz_hostile_vectors, fuzz_hostile_text)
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
  number <- match(name, names(fuzz_functions))
  set.seed((seed * 1000003 + (100 + number) * 7919 + k) %% .Machine$integer.max)
  entry <- fuzz_functions[[name]]
  g <- fuzz_grid()
  args <- entry$valid(g)
  kinds <- entry$kinds[names(args)]
  pools <- fuzz_function_pools()
  if (stats::runif(1) > 0.1) {
    # Often a single hostile argument, so that more calls get past the other
    # checks to where the value is used.
    replace <- stats::runif(length(kinds)) < (if (stats::runif(1) < 0.5) 0 else 0.35)
    if (!any(replace)) replace[sample.int(length(kinds), 1)] <- TRUE
    for (i in which(replace)) {
      pool <- pools[[kinds[[i]]]]
      shape <- list(rows = g$steps, cols = g$n, len = length(args[[i]]), near = function(r, c) {
        matrix(stats::rnorm(max(r, 0) * max(c, 0)), max(r, 0), max(c, 0))
      })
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
  if (grDevices::dev.cur() == 1) grDevices::pdf(NULL)
  warnings <- character(0)
  result <- tryCatch(
    withCallingHandlers(
      do.call(getExportedValue("Quorrin", call$routine), call$args, quote = TRUE),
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
      drew <- !is.null(before) && !identical(before, get0(".Random.seed", globalenv()))
      paste0("refused ", class(result)[1], if (drew) " | drew")
    } else if (fuzz_own_error(result, call$session)) {
      paste("own", gsub("[0-9.]+", "#", substr(conditionMessage(result), 1, 60)))
    } else {
      paste("error", fuzz_condition_text(result))
    }
  } else {
    # Inspecting a result near the heap limit can itself run out of memory,
    # after the call has returned.
    tryCatch(fuzz_result_outcome(call, result), error = function(e) {
      if (!fuzz_own_error(e, call$session)) stop(e)
      paste("own", gsub("[0-9.]+", "#", substr(conditionMessage(e), 1, 60)))
    })
  }
  if (length(warnings)) outcome <- paste(outcome, "| warning", warnings[1])
  outcome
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
  documented <- call$routine %in% names(fuzz_functions) &&
    !is.null(fuzz_functions[[call$routine]]$documented_nan)
  if (documented) {
    promised <- fuzz_functions[[call$routine]]$documented_nan(call$args, result)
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
