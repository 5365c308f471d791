# The runner of per-scenario streams (see streams()): the checks of the
# streams' own arguments, and the runs of shocks(), correlated_shocks() and
# the models' stream kernels (source-streams.R), one fused native kernel per
# call or block, which draws and walks each listed scenario from its own
# stream on `threads` threads. Blocks of `chunk_size` scenarios run as futures through
# lapply_blocks() and are bound in order; since a scenario's column depends
# on the seed and its number alone, the result is the same with or without
# blocks, under any plan.

check_rng <- function(rng, call) {
  if (is_current_streams(rng)) return(rng)
  if (is.null(rng)) {
    bad_argument(paste("`scenarios` selects scenarios of per-scenario streams; give",
                       "`rng = streams()` with it, or leave `scenarios` NULL."), call)
  }
  # The fields read once, unclassed: `$` on a classed list looks for a method.
  fields <- if (inherits(rng, "quorrin_streams") && is.list(rng)) unclass(rng)
  seed <- fields$seed
  if (!(is.list(fields) && is_number(seed) && is.finite(seed) && seed == trunc(seed) &&
        seed >= 0 && seed < 2^53)) {
    refuse("rng", "NULL or per-scenario streams made by streams()", rng, call)
  }
  algorithm <- recorded_stream_algorithm(fields$algorithm)
  if (!(is_number(algorithm) && algorithm == stream_algorithm)) {
    stop(errorCondition(sprintf(paste(
      "`rng` holds streams of stream algorithm %s; this version of Quorrin draws",
      "algorithm %d only, whose numbers differ. Make the streams again with",
      "streams(seed), or simulate with the version that made them."),
      describe(algorithm), stream_algorithm),
      class = c("quorrin_stream_algorithm", "quorrin_bad_argument"), call = call))
  }
  rng
}

# Streams as streams() makes them, in primitives alone (every call under
# streams checks its rng): the checks below accept these as they are.
is_current_streams <- function(rng) {
  if (!(is.list(rng) && inherits(rng, "quorrin_streams"))) return(FALSE)
  seed <- .subset2(rng, "seed")
  algorithm <- .subset2(rng, "algorithm")
  is.double(seed) && length(seed) == 1L && is.null(attributes(seed)) && !is.na(seed) &&
    seed >= 0 && seed < 2^53 && seed == trunc(seed) && is.integer(algorithm) &&
    length(algorithm) == 1L && is.null(attributes(algorithm)) && !is.na(algorithm) &&
    algorithm == stream_algorithm
}

# The number of threads: as given, else the option quorrin.threads, else the
# cores parallelly::availableCores() counts (which honours the limits that
# schedulers, containers and future's workers set; read through
# available_cores(), R/cores-cache.R, which keeps it). The kernels start no
# more than the call can use (planned_threads() in src/engine/parallel.h).
check_threads <- function(threads, call) {
  if (is.null(threads)) threads <- getOption("quorrin.threads", available_cores())
  # is_whole(threads, 1), written out: every call under streams checks it.
  if (!(is.numeric(threads) && length(threads) == 1L && is.null(dim(threads)) &&
        !is.na(threads) && threads >= 1 && threads <= 2147483647 &&
        threads == trunc(threads))) {
    refuse("threads", "a whole number of threads of at least 1", threads, call)
  }
  as.integer(threads)
}

# Signalled by the kernels (src/engine/team.cpp) when the system let fewer
# threads start than the call was to use; the call goes on with those.
threads_reduced <- function(started, wanted, reason) {
  warning(warningCondition(sprintf(paste(
    "Only %s of the %d threads this call was to use could start (the system refused",
    "more: %s); it runs on those, with the same result. Give fewer `threads`, or raise",
    "the limit on processes or memory, to avoid this."), whole_number(started), wanted,
    reason), class = "quorrin_threads_reduced", call = NULL))
}

# The scenarios of the set of n to simulate: all by default, else distinct
# whole numbers from 1 to n, in the order given.
check_scenario_subset <- function(scenarios, n, call) {
  if (is.null(scenarios)) return(as.double(seq_len(n)))
  expected <- sprintf("NULL or distinct whole numbers from 1 to n = %d", n)
  if (!is.numeric(scenarios) || length(scenarios) == 0 || !is.null(dim(scenarios)) ||
      anyNA(scenarios) || any(scenarios != trunc(scenarios)) || any(scenarios < 1) ||
      any(scenarios > n)) {
    refuse("scenarios", expected, scenarios, call)
  }
  if (anyDuplicated(scenarios)) {
    bad_argument(sprintf("`scenarios` must not repeat a scenario; %s appears more than once.",
                         format(scenarios[anyDuplicated(scenarios)])), call)
  }
  as.double(scenarios)
}

refuse_shocks_with_streams <- function(eps, call) {
  if (!is.null(eps)) {
    bad_argument(paste("`eps` and `rng` cannot be given together: under streams the shocks",
                       "are drawn from each scenario's stream. Leave `eps` NULL, or `rng` NULL",
                       "to use the shocks given."), call)
  }
}

# The checked arguments of a run on streams that every simulator shares: the
# streams, the scenarios to simulate, the threads (and whether the caller
# chose them) and the chunk size, which must cut the scenarios listed into
# no more blocks than check_block_count() allows.
check_stream_run <- function(rng, scenarios, n, threads, chunk_size, call) {
  rng <- check_rng(rng, call)
  # Before the scenario numbers are made: all n of them may be many.
  if (!is.null(chunk_size)) {
    chunk_size <- check_chunk_size(chunk_size, if (is.null(scenarios)) n else length(scenarios),
                                   call)
  }
  all_n <- is.null(scenarios)
  list(rng = rng,
       scenarios = if (all_n) as.double(seq_len(n)) else check_scenario_subset(scenarios, n, call),
       threads_given = !is.null(threads), threads = check_threads(threads, call),
       chunk_size = chunk_size, numbers = if (all_n) seq_len(n))
}

# Runs kernel(scenarios, threads) for all scenarios of the run at once, or in
# blocks of chunk_size consecutive positions of its scenarios, each as one
# future; the threads of a block are resolved in its worker unless given.
run_streams <- function(kernel, run) {
  scenarios <- run$scenarios
  threads <- run$threads
  if (is.null(run$chunk_size)) return(kernel(scenarios, threads))
  blocks <- lapply(scenario_blocks(length(scenarios), run$chunk_size),
                   function(at) scenarios[at])
  worker_threads <- if (run$threads_given) threads
  # The blocks need no stream of R's; the one future.apply draws for each
  # block is taken back, so that R's generator is left as it was.
  keeping_seed(bind_blocks(lapply_blocks(blocks, run_stream_block, kernel = kernel,
                                             threads = worker_threads)))
}

run_stream_block <- function(block, kernel, threads) {
  kernel(block, check_threads(threads, NULL))
}

# The paths of a run on streams: the kernel's values with the model's
# record, which also holds the streams and the scenario numbers.
stream_paths <- function(kernel, run, record) {
  streamed_paths(run_streams(kernel, run), run, record)
}

# Values a stream kernel made in `run`, as paths whose record names the
# streams and the scenarios.
streamed_paths <- function(values, run, record) {
  record <- with_streams_record(record, run)
  as_paths(values, .subset2(record, "delta"), record)
}

# The record of paths made in `run`: the streams and the scenario numbers
# added (those of a run of all n scenarios made once, by check_stream_run()),
# on the unclassed record, whose `$<-` looks for no method.
with_streams_record <- function(record, run) {
  classes <- oldClass(record)
  record <- unclass(record)
  record$rng <- run$rng
  numbers <- run$numbers
  record$scenarios <- if (is.null(numbers)) scenario_numbers(run$scenarios) else numbers
  class(record) <- classes
  record
}

engine_shocks <- function(n, horizon, delta, chunk_size, rng, scenarios, threads, call) {
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  check_result_size(grid$steps, n, scenarios, call)
  run <- check_stream_run(rng, scenarios, n, threads, chunk_size, call)
  seed <- run$rng$seed
  steps <- grid$steps
  kernel <- function(scenarios, threads) {
    .Call(`_Quorrin_streamShocks`, seed, steps, threads, scenarios)
  }
  run_streams(kernel, run)
}

engine_correlated <- function(n, horizon, delta, cor, chunk_size, rng, scenarios, threads,
                              call) {
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  factor <- cholesky_factor(cor, call)
  check_result_size(grid$steps, n, scenarios, call)
  run <- check_stream_run(rng, scenarios, n, threads, chunk_size, call)
  seed <- run$rng$seed
  steps <- grid$steps
  kernel <- function(scenarios, threads) {
    .Call(`_Quorrin_streamCorrelated`, seed, steps, threads, factor, scenarios)
  }
  factors <- run_streams(kernel, run)
  names(factors) <- if (!is.null(colnames(cor))) colnames(cor) else rownames(cor)
  factors
}
