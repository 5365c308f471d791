# Random hostile calls of the native routines, run in child R processes so
# that a crash, a hang or a broken process is seen and reported instead of
# ending the run. Used by the fuzz test and by tools/fuzz.R. The same
# machinery runs the exported R functions of helper-fuzz-functions.R: every
# function below that takes a routine's name takes a function's name too.

# The routines' declarations (src/*/declare.h, through _Quorrin_declarations):
# the .Call arguments of each routine in order, each with the kind it
# converts to, in the order of the registration table.
native_declarations <- function() {
  .Call(get("_Quorrin_declarations", envir = asNamespace("Quorrin")))
}

# Every declared routine that takes arguments; each needs its valid arguments
# in fuzz_valid_arguments() (test-fuzz-coverage.R).
fuzz_signatures <- Filter(length, native_declarations()$routines)

# The hostile values, as expressions evaluated where a call is made, so
# that only the value picked is ever built. `rows`, `cols` and `len` are the
# shape a valid call would have.
fuzz_hostile_any <- expression(
  NULL, list(), list(1), list(1, 2), "1", c("a", "b"), character(0), 1i, c(1i, 2i),
  as.raw(1), raw(0), NA, NA_integer_, NA_real_, NA_character_, NaN, Inf, -Inf, -0, 0,
  -1, 1L, 2.5, TRUE, FALSE, .Machine$integer.max, -.Machine$integer.max, 2147483648,
  -2147483649, 1e308, -1e308, 1e-308, 4.9e-324, numeric(0), integer(0), logical(0),
  c(1, 2), c(2L, 1L), stats::runif(10000), 1:1000000, factor("a"), matrix(1, 1, 1),
  quote(x), quote(f(x)), function(x) x, baseenv(), expression(1), data.frame(a = 1),
  as.pairlist(list(1)), y ~ x, structure(2, class = "odd"),
  # A long vector that takes no memory until someone asks for its values.
  1:2147483648
)

# For the size and grid parameters: the 32-bit limits, zero, negative and
# tiny steps.
fuzz_hostile_grid <- expression(
  .Machine$integer.max, -.Machine$integer.max, .Machine$integer.max - 1L, 100000L,
  0L, -1L, 0, NaN, -0.5, 4.9e-324, 2.2e-308, 1e-300, Inf, -Inf, 1e9
)

# Matrices around the shape `rows` x `cols` that the call needs, and others.
fuzz_hostile_matrices <- expression(
  matrix(numeric(0), 0, 0), matrix(0, 1, 1), near(rows - 1, cols), near(rows, cols - 1),
  near(rows + 1, cols + 1), near(rows - 1, cols - 1), near(0, cols), near(rows, 0),
  matrix(1L, rows, cols), matrix(TRUE, rows, cols), matrix("a", rows, cols),
  matrix(1i, rows, cols), matrix(as.raw(1), rows, cols), matrix(list(1), rows, cols),
  array(0, c(rows, cols, 1)), array(0, max(rows * cols, 1)),
  matrix(rep_len(c(NA, NaN, Inf, -Inf, 0, -0), rows * cols), rows, cols),
  structure(near(rows, cols), dimnames = list(NULL, NULL), class = "odd"),
  near(100000, 1), near(1, 100000), stats::rnorm(max(rows * cols, 1))
)

# For theta and the interval-mean inputs.
fuzz_hostile_vectors <- expression(
  numeric(0), c(NA, 1, 2), rep(NaN, 3), c(Inf, -Inf, 0), c(1, 2), 1,
  stats::runif(max(len - 1, 0)), stats::runif(len + 1), 1:3, c(TRUE, FALSE, NA),
  c(1i, 2i, 3i), as.raw(1:3), letters, list(1, 2, 3), matrix(0, 3, 3),
  stats::runif(100000), c(-0, 0, -0)
)

fuzz_pools <- list(
  int = c(fuzz_hostile_any, fuzz_hostile_grid),
  double = c(fuzz_hostile_any, fuzz_hostile_grid),
  vector = c(fuzz_hostile_any, fuzz_hostile_vectors),
  matrix = c(fuzz_hostile_any, fuzz_hostile_matrices)
)

# A hostile value of a kind for an argument whose valid value is `valid`.
fuzz_hostile <- function(kind, valid, rows, cols) {
  pool <- fuzz_pools[[kind]]
  shape <- list(rows = rows, cols = cols, len = length(valid), near = function(r, c) {
    matrix(stats::rnorm(max(r, 0) * max(c, 0)), max(r, 0), max(c, 0))
  })
  eval(pool[[sample.int(length(pool), 1)]], shape, baseenv())
}

# A call that converts and runs: the shapes agree with n and the grid.
# Some shapes are larger than R's pools of small vectors (up to 16 doubles),
# so that R gives their matrices memory of their own, whose ends the
# sanitizers and valgrind can watch.
fuzz_valid_arguments <- function(routine) {
  n <- sample(c(0:6, 20, 33), 1)
  horizon <- sample(c(0:6, 12, 30), 1)
  delta <- sample(c(1, 0.5, 0.25), 1)
  steps <- as.integer(horizon / delta)
  shocks <- function() matrix(stats::rnorm(steps * n), steps, n)
  stream_scenarios <- function() stream_scenarios_of(n)
  stream_start <- function(value) stream_start_of(value, n)
  # A model's own routines, from its helper-model file.
  registered <- registered_model_cases("routine_arguments")[[routine]]
  if (!is.null(registered)) {
    return(registered(list(n = n, horizon = horizon, delta = delta, steps = steps,
                           shocks = shocks, stream_scenarios = stream_scenarios,
                           stream_start = stream_start)))
  }
  switch(routine,
    rnormQVRcpp = list(n = n, steps = sample(0:6, 1)),
    TAGcorecpp = {
      nx <- sample(c(0:50, 200), 1)
      nout <- sample(c(0:8, 20, 40), 1)
      lower <- sort(stats::rnorm(nout))
      list(x = stats::rnorm(nx), lower = lower, upper = lower + stats::runif(nout),
           nx = nx, nout = nout)
    },
    rOUQVRcpp = , rOUQVRcppexact = , rCIRQVRcpp = , rCIRQVRcppexact = ,
    rCIRtruncatedeuler = , rCIRqe =
      list(n = n, horizon = horizon, delta = delta, x0 = 0.03,
           theta = c(0.02, 0.5, 0.1), eps = shocks()),
    rGBMQVRcpp = list(n = n, horizon = horizon, delta = delta, S0 = 100, mu = shocks(),
                      sigma = abs(shocks()), eps = shocks()),
    rGBMjumpsnormQVRcpp = list(n = n, horizon = horizon, delta = delta, S0 = 100,
                               mu = shocks(), sigma = abs(shocks()), lambda = 0.5,
                               mu_jump = -0.1, sigma_jump = 0.2, eps = shocks()),
    rGBMjumpskouQVRcpp = list(n = n, horizon = horizon, delta = delta, S0 = 100,
                              mu = shocks(), sigma = abs(shocks()), lambda = 0.5,
                              eta_up = 10, eta_down = 5, p_up = 0.4, eps = shocks()),
    rGBMstepparams = , rGBMjumpsnormstepparams = , rGBMjumpskoustepparams = {
      # Drift and volatility as matrices or as one value per step, the start
      # price one for all or one per scenario.
      per_step <- function(values) if (stats::runif(1) < 0.5) values[, 1] else values
      common <- list(n = n, horizon = horizon, delta = delta,
                     S0 = if (stats::runif(1) < 0.5) 100 else 100 + stats::runif(n),
                     mu = if (steps > 0 && n > 0) per_step(shocks()) else shocks(),
                     sigma = if (steps > 0 && n > 0) abs(per_step(shocks())) else abs(shocks()))
      jumps <- switch(routine, rGBMstepparams = list(),
                      rGBMjumpsnormstepparams = list(lambda = 0.5, mu_jump = -0.1,
                                                     sigma_jump = 0.2),
                      rGBMjumpskoustepparams = list(lambda = 0.5, eta_up = 10, eta_down = 5,
                                                    p_up = 0.4))
      c(common, jumps, list(eps = shocks()))
    },
    rnormcorrelated = {
      k <- sample(1:3, 1)
      factor <- t(chol(stats::cor(matrix(stats::rnorm(10 * k), 10, k))))
      list(n = n, steps = sample(c(0:6, 20), 1), factor = factor)
    },
    streamShocks = list(seed = stream_seed(), steps = steps, threads = stream_threads(),
                        scenarios = stream_scenarios()),
    streamCorrelated = {
      k <- sample(1:4, 1)
      list(seed = stream_seed(), steps = steps, threads = stream_threads(),
           factor = t(chol(stats::cov2cor(crossprod(matrix(stats::rnorm(k * (k + 2)), k + 2))))),
           scenarios = stream_scenarios())
    },
    streamOU = list(seed = stream_seed(), steps = steps, delta = delta, method = sample(0:1, 1),
                    threads = stream_threads(), x0 = stream_start(0.03),
                    theta = c(0.02, 0.5, 0.1), scenarios = stream_scenarios()),
    allFinite = list(x = c(stats::rnorm(sample(0:9, 1)),
                           sample(list(NULL, Inf, -Inf, NaN, NA), 1)[[1]])),
    streamOUShifted = list(seed = stream_seed(), steps = steps, delta = delta,
                           method = sample(0:1, 1), threads = stream_threads(),
                           x0 = stream_start(0.03), theta = c(0.02, 0.5, 0.1),
                           shift = stats::rnorm(steps + 1, 0, 0.01),
                           scenarios = stream_scenarios()),
    streamCIR = list(seed = stream_seed(), steps = steps, delta = delta,
                     method = sample(0:2, 1), threads = stream_threads(),
                     x0 = stream_start(0.03),
                     params = sample(list(c(0.02, 0.5, 0.1), c(0.001, 0.5, 0.1),
                                          c(0.9, 0.004, 2.5)), 1)[[1]],
                     scenarios = stream_scenarios()),
    streamGBM = list(seed = stream_seed(), steps = steps, delta = delta,
                     threads = stream_threads(), S0 = stream_start(100),
                     mu = sample(list(0.05, stats::rnorm(steps), shocks()), 1)[[1]],
                     sigma = sample(list(0.2, abs(stats::rnorm(steps)), abs(shocks())), 1)[[1]],
                     jumps = sample(list(numeric(0), c(1, 0.5, -0.1, 0.2), c(2, 0.5, 10, 5, 0.4)),
                                    1)[[1]],
                     scenarios = stream_scenarios()),
    streamScenario = {
      # A short rate (OU, or CIR by any scheme, shifted or not, on driver 1;
      # or G2++ on drivers 1 and 2; or a model's own record), then an asset
      # on it (GBM on the next driver, or Heston on the next two) with or
      # without jumps: the records of R's fused_factor() methods.
      shift <- if (stats::runif(1) < 0.5) numeric(0) else stats::rnorm(steps + 1, 0, 0.001)
      registered <- registered_model_cases("scenario_rates")
      rates <- c(list(c(1, 6 + length(shift), 1, sample(0:1, 1), 0.03, 0.02, 0.5, 0.1, shift),
                      c(2, 6 + length(shift), 1, 0, 0.03,
                        sample(list(c(0.03, 0.5, 0.1), c(0.002, 0.5, 0.1)), 1)[[1]], shift),
                      c(2, 6 + length(shift), 1, sample(1:2, 1), 0.03, 0.02, 0.5, 0.1, shift),
                      c(4, 9 + length(shift), 1, 2, 0.5, 0.01, 0.05, 0.008,
                        stats::runif(1, -0.9, 0.9), 0, 0, shift)),
                 lapply(registered, function(r) r$record(shift)))
      rate_drivers <- c(1, 1, 1, 2, vapply(registered, function(r) r$drivers, 0))
      pick <- sample(length(rates), 1)
      rate <- rates[[pick]]
      law <- sample(list(0, c(1, 0.5, -0.1, 0.2), c(2, 0.5, 10, 5, 0.4)), 1)[[1]]
      first <- rate_drivers[pick] + 1
      asset <- if (stats::runif(1) < 0.5) {
        c(3, 6 + length(law), first, 100, 0.2, 0.01, 1, 0, law)
      } else {
        c(5, 11 + length(law), first, first + 1, 100, 0.04, 1.5, 0.04, 0.5,
          sample(c(-0.7, 0.3, 1), 1), 0, 0.01, 1, law)
      }
      drivers <- if (asset[1] == 5) first + 1 else first
      a <- matrix(stats::rnorm(drivers^2), drivers)
      list(seed = stream_seed(), steps = steps, delta = delta, threads = stream_threads(),
           domestic = 1L, antithetic = sample(0:1, 1),
           factor = t(chol(stats::cov2cor(crossprod(a) + diag(drivers)))),
           factors = c(rate, asset), scenarios = stream_scenarios())
    },
    streamG2 = list(seed = stream_seed(), steps = steps, delta = delta, output = sample(0:3, 1),
                    threads = stream_threads(), params = c(0.5, 0.01, 0.05, 0.008, -0.7),
                    start = c(0, 0), phi = rep(0.02, steps + 1),
                    deflator = c(0.9, 0.95, 0.004, 0.002, 0.001, rep(0.02, steps)),
                    scenarios = stream_scenarios()),
    streamG2Outputs = list(seed = stream_seed(), steps = steps, delta = delta,
                           factors = sample(0:1, 1), deflated = sample(0:1, 1),
                           threads = stream_threads(), params = c(0.5, 0.01, 0.05, 0.008, -0.7),
                           start = c(0, 0), phi = rep(0.02, steps + 1),
                           deflator = c(0.9, 0.95, 0.004, 0.002, 0.001, rep(0.02, steps)),
                           scenarios = stream_scenarios()),
    rHestonQE = list(steps = steps, delta = delta, S0 = stream_start(100),
                     v0 = stream_start(0.04), params = c(1.5, 0.04, 0.5, -0.7, 0),
                     mu = sample(list(0.03, stats::rnorm(steps), shocks()), 1)[[1]],
                     eps_v = shocks(), eps_z = shocks(),
                     jumps = if (stats::runif(1) < 0.5) matrix(0, 0, 0) else shocks() / 10),
    streamHeston = list(seed = stream_seed(), steps = steps, delta = delta,
                        threads = stream_threads(), S0 = stream_start(100),
                        v0 = stream_start(0.04),
                        params = sample(list(c(1.5, 0.04, 0.5, -0.7, 0),
                                             c(0.5, 0.04, 0.632, 0.3, 0.01)), 1)[[1]],
                        mu = sample(list(0.03, stats::rnorm(steps), shocks()), 1)[[1]],
                        jumps = sample(list(numeric(0), c(1, 0.5, -0.1, 0.2),
                                            c(2, 0.5, 10, 5, 0.4)), 1)[[1]],
                        scenarios = stream_scenarios()),
    vectorMath = {
      fn <- sample(0:5, 1)
      list(x = stats::runif(sample(c(0:20, 1000), 1), -800, 800),
           width = if (fn == 2) sample(0:1, 1) else sample(c(0L, 1L, 2L), 1), fn = fn)
    },
    streamNormals = list(seed = stream_seed(), count = sample(c(0:6, 1000), 1),
                         algorithm = sample(0:1, 1), scenarios = stream_scenarios()),
    streamNormalSummary = list(seed = stream_seed(), count = sample(c(0:6, 1000), 1),
                               algorithm = sample(0:1, 1), thresholds = c(1, 2, 3),
                               scenarios = stream_scenarios()),
    # The widest width, or SSE2 or none, which every x86-64 processor has.
    vectorWidth = list(width = sample(c(0L, 1L, 2L), 1)),
    streamVariates = {
      law <- sample(0:3, 1)
      parameters <- switch(law + 1, c(0, 0), c(sample(c(0.3, 1, 2.5, 1e6), 1), 2),
                           c(sample(c(0.1, 5, 50, 1e16), 1), 0),
                           c(sample(c(1, 7, 16, 100, 1e6), 1), stats::runif(1)))
      list(seed = stream_seed(), count = sample(c(0:6, 1000), 1), law = law,
           a = parameters[1], b = parameters[2])
    }
  )
}

# Valid inputs of the routines under streams: a seed, the threads, the
# scenario numbers of a set of n (a subset in any order) and start values
# (one, or one per scenario of the set).
stream_seed <- function() sample(c(0, 1, 12345, 2^53 - 1), 1)
stream_threads <- function() sample(c(1L, 2L, 3L), 1)
stream_scenarios_of <- function(n) as.double(if (n == 0) integer(0) else sample(n, sample(n, 1)))
stream_start_of <- function(value, n) if (n > 0 && stats::runif(1) < 0.5) value * (1 + stats::runif(n)) else value

# Call k of a routine's fuzz run with a given seed, the same in every
# process: valid arguments with about a third replaced by hostile values of
# their kind (one call in ten keeps them all), and the session around it:
# plain, warnings turned into errors, a damaged or a missing seed.
fuzz_call <- function(routine, seed, k) {
  if (!routine %in% names(fuzz_signatures)) return(fuzz_function_call(routine, seed, k))
  routine_number <- match(routine, names(fuzz_signatures))
  set.seed((seed * 1000003 + routine_number * 7919 + k) %% .Machine$integer.max)
  args <- fuzz_valid_arguments(routine)
  kinds <- fuzz_signatures[[routine]]
  cols <- if (is.numeric(args$n)) args$n else 1
  rows <- if (is.matrix(args$eps)) nrow(args$eps) else 1
  if (stats::runif(1) > 0.1) {
    replace <- stats::runif(length(kinds)) < 0.35
    if (!any(replace)) replace[sample.int(length(kinds), 1)] <- TRUE
    for (i in which(replace)) {
      # list(value) keeps a NULL as an element instead of dropping it.
      args[i] <- list(fuzz_hostile(kinds[[i]], args[[i]], rows, cols))
    }
  }
  session <- sample(c("plain", "warn_as_error", "damaged_seed", "no_seed"), 1,
                    prob = c(0.8, 0.12, 0.04, 0.04))
  list(routine = routine, args = unname(args), session = session)
}

# Runs one call in this process and names its outcome: "returned", or
# "error <first class>" for an R error (with the message for R's own), or
# "wrong <what>" for a result that is not what a routine returns.
fuzz_run_call <- function(call, symbol) {
  set.seed(1)
  if (call$session == "damaged_seed") {
    assign(".Random.seed", c(10403L, 700L, 1:3), envir = globalenv())
  } else if (call$session == "no_seed") {
    rm(".Random.seed", envir = globalenv())
  }
  invoke <- function() do.call(.Call, c(list(symbol), call$args), quote = TRUE)
  result <- tryCatch(
    if (call$session == "warn_as_error") {
      withr::with_options(list(warn = 2), invoke())
    } else {
      suppressWarnings(invoke())
    },
    error = function(e) e
  )
  if (inherits(result, "error")) {
    if (inherits(result, "C++Error")) return(paste("error", class(result)[1]))
    # R's own errors (memory refused, a warning turned into an error, a
    # damaged seed) by their message, numbers left out.
    message <- gsub("[0-9.]+", "#", substr(conditionMessage(result), 1, 60))
    return(paste0("error ", class(result)[1], ": ", gsub("\\s+", " ", message)))
  }
  routine_result_outcome(result, call$routine)
}

# A routine's result: a double matrix carrying only its dim, a plain double
# vector for the interval means, a plain list of such matrices for the
# correlated shocks, the fused kernel and G2++'s outputs; for Heston
# list(price, variance) of such matrices; TRUE or FALSE for the test of
# finite values.
routine_result_outcome <- function(result, routine) {
  if (routine %in% c("rHestonQE", "streamHeston")) {
    if (!is.list(result) || !identical(attributes(result), list(names = c("price", "variance")))) {
      return("wrong type")
    }
    result <- unname(result)
    routine <- "rnormcorrelated"
  }
  if (routine %in% c("rnormcorrelated", "streamCorrelated", "streamScenario",
                     "streamG2Outputs")) {
    if (!is.list(result) || !is.null(attributes(result))) return("wrong type")
    for (element in result) {
      outcome <- routine_result_outcome(element, "rnormQVRcpp")
      if (outcome != "returned") return(outcome)
    }
    return("returned")
  }
  if (routine == "allFinite") {
    return(if (isTRUE(result) || isFALSE(result)) "returned" else "wrong type")
  }
  if (routine == "vectorWidth") {
    return(if (is.integer(result) && length(result) == 1 && is.null(attributes(result))) {
      "returned"
    } else {
      "wrong type"
    })
  }
  expected <- if (routine %in% c("TAGcorecpp", "vectorMath", "streamVariates")) NULL else "dim"
  if (!is.double(result)) return("wrong type")
  if (!identical(names(attributes(result)), expected)) return("wrong attributes")
  "returned"
}

# After a call the process must still keep R's seed: a routine loads the
# stored seed and stores its own draws.
fuzz_seed_intact <- function(rnorm_symbol) {
  set.seed(2)
  stored <- get(".Random.seed", envir = globalenv())
  set.seed(1)
  assign(".Random.seed", stored, envir = globalenv())
  drawn <- .Call(rnorm_symbol, 1L, 1L)
  advanced <- !identical(get(".Random.seed", envir = globalenv()), stored)
  set.seed(2)
  advanced && identical(drawn[1, 1], stats::rnorm(1))
}

# The body of a child process: runs calls `from` to `count` of a routine's
# fuzz run, writing "start k" before and "done k <outcome>" after each call
# to `log`, and at the end of a long run how much R's heap and the process's
# resident memory grew after the first 500 calls. A call after which the
# seed is no longer kept is reported as "done k broken" and ends the child,
# whose state is lost.
fuzz_child <- function(routine, count, seed, from, log) {
  namespace <- asNamespace("Quorrin")
  rnorm_symbol <- get("_Quorrin_rnormQVRcpp", envir = namespace)
  run <- if (routine %in% names(fuzz_signatures)) {
    symbol <- get(paste0("_Quorrin_", routine), envir = namespace)
    function(call) fuzz_run_call(call, symbol)
  } else {
    fuzz_run_function_call
  }
  con <- file(log, open = "a")
  on.exit(close(con))
  note <- function(...) {
    writeLines(paste(...), con)
    flush(con)
  }
  bytes_in_use <- function() sum(gc()[, 1] * c(56, 8))
  # R's heap and the process settle at the size of the largest arguments
  # in the first calls; growth after that is what calls keep.
  warm_up <- min(count, from + 499)
  for (k in seq.int(from, length.out = max(0, count - from + 1))) {
    if (k == warm_up) {
      before <- bytes_in_use()
      resident_before <- fuzz_resident_bytes()
    }
    call <- fuzz_call(routine, seed, k)
    note("start", k)
    outcome <- run(call)
    if (!fuzz_seed_intact(rnorm_symbol)) outcome <- "broken"
    note("done", k, outcome)
    if (outcome == "broken") quit(save = "no", status = 3)
  }
  if (count - from < 1000) return(invisible())
  note("memory", format(bytes_in_use() - before, scientific = FALSE),
       format(fuzz_resident_bytes() - resident_before, scientific = FALSE))
}

# The process's resident memory (Linux), NA where /proc does not tell: what
# the calls keep outside R's heap shows here and not in gc().
fuzz_resident_bytes <- function() {
  status <- tryCatch(readLines("/proc/self/status"), error = function(e) character(0))
  line <- grep("^VmRSS:", status, value = TRUE)
  if (!length(line)) return(NA_real_)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}

# Runs `count` calls of `routine` in child R processes, starting a new child
# after a crash, a hang or a broken state, and returns the outcomes and the
# failures. `timeout` is the seconds one call may take; the children get
# `vector_memory` as R's vector heap limit, so that a call asking for more
# fails in R instead of taking the machine's memory.
fuzz_routine <- function(routine, count, seed, timeout = 60, vector_memory = "1Gb",
                         workdir = tempfile("fuzz-")) {
  fuzz_routines(routine, count, seed, timeout, vector_memory, workdir, jobs = 1)[[1]]
}

# fuzz_routine() for each of `routines` (`count` calls of each, or a count
# per routine), with up to `jobs` children running at once (each routine's
# children one after the other); `done(run)` is called with each routine's
# result as it finishes. The results, in the order of `routines`, also hold
# the seconds each routine took.
fuzz_routines <- function(routines, count, seed, timeout = 60, vector_memory = "1Gb",
                          workdir = tempfile("fuzz-"), jobs = 1, done = NULL) {
  dir.create(workdir, showWarnings = FALSE, recursive = TRUE)
  workdir <- normalizePath(workdir)
  # The children work in a directory of their own, where a relative file
  # name that a call writes lands.
  home <- file.path(workdir, "home")
  dir.create(home, showWarnings = FALSE)
  counts <- rep_len(count, length(routines))
  names(counts) <- routines
  settings <- list(seed = seed, timeout = timeout, workdir = workdir,
                   home = home, helpers = normalizePath(fuzz_helper_files()),
                   env = c("current", R_MAX_VSIZE = vector_memory,
                           R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep)))
  waiting <- routines
  running <- list()
  results <- list()
  # No child outlives a run that ends in an error.
  on.exit(for (job in running) if (!is.null(job$child)) job$child$kill(), add = TRUE)
  while (length(waiting) || length(running)) {
    while (length(running) < jobs && length(waiting)) {
      job <- fuzz_job(waiting[1], counts[[waiting[1]]], settings)
      running[[waiting[1]]] <- fuzz_job_start(job, settings)
      waiting <- waiting[-1]
    }
    # The children write their outcomes to files, not to pipes: one child is
    # waited for, several are looked at in turn.
    if (length(running) == 1) running[[1]]$child$wait(200) else Sys.sleep(0.05)
    for (routine in names(running)) {
      job <- fuzz_job_step(running[[routine]], settings)
      if (is.null(job$child)) {
        results[[routine]] <- fuzz_job_result(job)
        running[[routine]] <- NULL
        if (!is.null(done)) done(results[[routine]])
      } else {
        running[[routine]] <- job
      }
    }
  }
  results[routines]
}

# A routine's run: its log, the next call to run and the failures so far.
fuzz_job <- function(routine, count, settings) {
  log <- file.path(settings$workdir, paste0(fuzz_file_name(routine), ".log"))
  unlink(log)
  list(routine = routine, count = count, log = log, from = 1, failures = list(),
       started = Sys.time(), timeout = fuzz_call_timeout(routine, settings$timeout))
}

# The seconds one call of `routine` may take before it counts as a hang:
# `timeout`, or the longer limit of a function's entry in the table of
# helper-fuzz-functions.R (see fuzz_function()).
fuzz_call_timeout <- function(routine, timeout) {
  entry <- if (exists("fuzz_entries")) fuzz_entries()[[routine]]
  max(timeout, entry$timeout)
}

fuzz_file_name <- function(routine) gsub("[^A-Za-z0-9_.-]", "_", routine)

# Starts the child that runs calls `from` to the end.
fuzz_job_start <- function(job, settings) {
  code <- sprintf("for (f in %s) source(f); fuzz_child(%s, %d, %d, %d, %s)",
                  paste(deparse(settings$helpers), collapse = ""), deparse(job$routine),
                  job$count, settings$seed, job$from, deparse(job$log))
  job$output <- file.path(settings$workdir,
                          sprintf("%s-%d.out", fuzz_file_name(job$routine), job$from))
  job$child <- processx::process$new(file.path(R.home("bin"), "Rscript"),
                                     c("--vanilla", "-e", code), env = settings$env,
                                     wd = settings$home, stdout = job$output,
                                     stderr = "2>&1")
  job$current <- NA
  job$clock <- Sys.time()
  job
}

# Looks at a job's child: kills it when one call has run longer than the
# timeout; when the child has ended, records a crash or hang and starts the
# next child, or ends the job (its child NULL) after the last call.
fuzz_job_step <- function(job, settings) {
  alive <- job$child$is_alive()
  lines <- if (file.exists(job$log)) readLines(job$log, warn = FALSE) else character(0)
  open <- fuzz_open_call(lines, job$from)
  killed <- FALSE
  if (alive) {
    if (!identical(open, job$current)) {
      job$current <- open
      job$clock <- Sys.time()
    }
    if (is.na(job$current) ||
        difftime(Sys.time(), job$clock, units = "secs") <= job$timeout) {
      return(job)
    }
    job$child$kill()
    killed <- TRUE
  }
  job$child$wait()
  # A child that failed before its first call wrote no log.
  lines <- if (file.exists(job$log)) readLines(job$log, warn = FALSE) else character(0)
  open <- fuzz_open_call(lines, job$from)
  done <- fuzz_outcomes(lines)$index
  last <- max(c(job$from - 1, done[done >= job$from]))
  if (!is.na(open)) {
    job$failures[[length(job$failures) + 1]] <- list(
      index = open, kind = if (killed) "hang" else "crash",
      output = utils::tail(readLines(job$output, warn = FALSE), 30))
    cat("ended", open, "\n", file = job$log, append = TRUE)
    job$from <- open + 1
  } else if (last < job$count && !job$child$get_exit_status() %in% 3) {
    stop("a fuzz child of ", job$routine, " failed outside any call:\n",
         paste(readLines(job$output, warn = FALSE), collapse = "\n"))
  } else {
    job$from <- last + 1
  }
  job$child <- NULL
  if (job$from <= job$count) job <- fuzz_job_start(job, settings)
  job
}

fuzz_job_result <- function(job) {
  lines <- readLines(job$log, warn = FALSE)
  list(routine = job$routine, outcomes = fuzz_outcomes(lines)$outcome, failures = job$failures,
       memory_growth = fuzz_memory_field(lines, 2), resident_growth = fuzz_memory_field(lines, 3),
       seconds = as.numeric(difftime(Sys.time(), job$started, units = "secs")))
}

# The call that started and neither finished nor was ended, from a log.
fuzz_open_call <- function(lines, from) {
  started <- as.integer(sub("^start ", "", grep("^start ", lines, value = TRUE)))
  ended <- as.integer(sub("^ended ", "", grep("^ended ", lines, value = TRUE)))
  open <- setdiff(started[started >= from], c(fuzz_outcomes(lines)$index, ended))
  if (length(open)) max(open) else NA_integer_
}

# Field k of the children's "memory" lines: what R's heap and the resident
# memory grew by over a child's calls.
fuzz_memory_field <- function(lines, k) {
  fields <- strsplit(grep("^memory ", lines, value = TRUE), " ")
  as.numeric(vapply(fields, `[`, "", k))
}

fuzz_outcomes <- function(lines) {
  done <- grep("^done ", lines, value = TRUE)
  list(index = as.integer(sub("^done (\\d+) .*", "\\1", done)),
       outcome = sub("^done \\d+ ", "", done))
}

# This file, wherever the caller runs from.
fuzz_helper_path <- function() {
  candidates <- c(Sys.getenv("QUORRIN_FUZZ_HELPER"), "helper-fuzz.R",
                  file.path("tests", "testthat", "helper-fuzz.R"))
  found <- candidates[nzchar(candidates) & file.exists(candidates)]
  if (!length(found)) stop("cannot find helper-fuzz.R")
  found[1]
}

# This file and the files beside it that the fuzz reads, in the order they
# are sourced: the table of R functions, the registry of the models' own
# test cases and each model's helper file, which adds to them.
fuzz_helper_files <- function() {
  helper <- fuzz_helper_path()
  c(helper, fuzz_companion_files(dirname(helper)))
}

fuzz_companion_files <- function(dir) {
  shared <- file.path(dir, c("helper-fuzz-functions.R", "helper-case-registry.R"))
  models <- sort(list.files(dir, "^helper-model-.*\\.[rR]$", full.names = TRUE), method = "radix")
  c(shared[file.exists(shared)], models)
}
