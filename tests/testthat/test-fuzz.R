# A fresh seed each run, so that every run tries calls no run tried before;
# QUORRIN_FUZZ_SEED=<seed> replays a run. The seed goes to the log first.
fuzz_seed <- local({
  given <- Sys.getenv("QUORRIN_FUZZ_SEED")
  if (nzchar(given)) {
    as.integer(given)
  } else {
    as.integer((floor(as.numeric(Sys.time()) * 1000) + Sys.getpid()) %% .Machine$integer.max)
  }
})
# A few children at a time, as many as the cores allow (QUORRIN_FUZZ_JOBS
# overrides).
fuzz_jobs <- local({
  given <- Sys.getenv("QUORRIN_FUZZ_JOBS")
  if (nzchar(given)) as.integer(given) else max(1L, min(4L, parallelly::availableCores()))
})
cat(sprintf("\nFuzz seed %d (QUORRIN_FUZZ_SEED=%d replays it), %d children at a time\n",
            fuzz_seed, fuzz_seed, fuzz_jobs), file = stderr())

# The sample of the fuzz run of tools/fuzz.R, routines and functions in one
# pool of children, so that a slow call of one overlaps the others' calls.
fuzz_sample <- function() {
  functions <- names(fuzz_entries())
  calls <- c(rep(25, length(functions)), rep(40, length(fuzz_signatures)))
  runs <- fuzz_routines(c(functions, names(fuzz_signatures)), calls, fuzz_seed,
                        timeout = 120, jobs = fuzz_jobs)
  list(functions = runs[functions], routines = runs[names(fuzz_signatures)])
}
fuzz_runs <- NULL

test_that("hostile calls of every routine end in a result or an R error", {
  skip_if_not_installed("withr")
  skip_if_not_installed("processx")
  # Each call in a child process that reports a crash, a hang or a seed no
  # longer kept.
  fuzz_runs <<- fuzz_sample()
  for (run in fuzz_runs$routines) {
    label <- sprintf("%s (fuzz seed %d)", run$routine, fuzz_seed)
    failed <- vapply(run$failures, function(f) paste0("call ", f$index, ": ", f$kind), "")
    expect_identical(failed, character(0), label = paste(label, "failures"))
    expect_length(run$outcomes, 40)
    expect_true(all(run$outcomes == "returned" | startsWith(run$outcomes, "error ")),
                label = paste(label, "outcomes"))
  }
})

test_that("hostile calls of every exported function end in a result, a classed refusal or R's own error", {
  skip_if(is.null(fuzz_runs), "the fuzz sample did not run")
  # Every call must return (without a NaN where every input was finite and
  # none is documented, and under streams without moving R's seed) or end
  # in a classed refusal that drew nothing, or in R's own refusal of memory
  # or of a damaged seed.
  for (run in fuzz_runs$functions) {
    label <- sprintf("%s (fuzz seed %d)", run$routine, fuzz_seed)
    failed <- vapply(run$failures, function(f) paste0("call ", f$index, ": ", f$kind), "")
    expect_identical(failed, character(0), label = paste(label, "failures"))
    expect_length(run$outcomes, 25)
    main <- sub(" \\| warning .*", "", run$outcomes)
    sound <- main %in% c("returned", "returned overflow") | startsWith(main, "own ") |
      (startsWith(main, "refused ") & !endsWith(main, " | drew"))
    expect_identical(run$outcomes[!sound], character(0), label = paste(label, "outcomes"))
  }
})

test_that("the function fuzz tells sound outcomes from faults", {
  # Calls made by hand through the same runner.
  outcome <- function(routine, args, session = "plain") {
    fuzz_run_function_call(list(routine = routine, args = args, session = session,
                                rng = c("default", "default", "default")))
  }
  expect_identical(outcome("time_grid", list(1, 0.5)), "returned")
  expect_identical(outcome("time_grid", list(1, -1)), "refused quorrin_bad_argument")
  expect_identical(outcome("shocks", list(2, 1, 1), "damaged_seed"),
                   "own '#Random#seed' has wrong length")
  # Empty intervals have the documented NaN; an interval with values not.
  expect_identical(outcome("interval_means", list(x = c(1, 2), lower = c(0, 5), upper = c(3, 6))),
                   "returned")
  expect_identical(fuzz_result_outcome(list(routine = "interval_means",
                                            args = list(x = 1, lower = 0, upper = 2)), NaN),
                   "returned nan")
  expect_identical(fuzz_result_outcome(list(routine = "sim_gbm", args = list(1)), c(Inf, NaN)),
                   "returned overflow")
  expect_identical(fuzz_result_outcome(list(routine = "sim_gbm", args = list(NA)), NaN),
                   "returned")
  # A method through its generic, an argument left out; a call under
  # streams that moves R's seed is a fault even when it returns.
  x <- Quorrin::sim_ou(3, 1, 0.5, 0.03, c(0.02, 0.5, 0.1))
  set <- Quorrin::scenario_set(a = x, b = x)
  expect_identical(outcome("[.quorrin_set", list(x = set, i = fuzz_missing, j = 2)), "returned")
  expect_identical(fuzz_invoke(list(routine = "[.quorrin_set",
                                    args = list(x = set, i = fuzz_missing, j = 2:3))),
                   set[, 2:3])
  expect_identical(outcome("summary.quorrin_paths", list(object = x[, 1])), "returned")
  # A fit may take longer than the run's limit; the others keep it.
  expect_identical(fuzz_call_timeout("fit_jumps", 60), fuzz_fit_timeout)
  expect_identical(fuzz_call_timeout("sim_ou", 60), 60)
  expect_identical(fuzz_call_timeout("rOUQVRcpp", 60), 60)
  home <- environment(fuzz_run_function_call)
  entries <- get("fuzz_functions", envir = home)
  withr::defer(assign("fuzz_functions", entries, envir = home))
  drawing <- entries
  for (name in c("sim_ou", "sim_ou/streams")) {
    drawing[[name]]$fun <- function() function(...) stats::runif(1)
  }
  assign("fuzz_functions", drawing, envir = home)
  expect_identical(outcome("sim_ou/streams", list(rng = Quorrin::streams(1))), "returned | drew")
  expect_identical(outcome("sim_ou", list(rng = NULL)), "returned")
})
