# The threads of the kernels under streams: any number of them gives the
# same result, and threads the system refuses to start never end R.

# Calls whose scenarios are long enough for a thread each, so that a call
# of n scenarios starts up to n threads.
long_cases <- list(
  ou = function(n, threads) {
    sim_ou(n, 1, 1 / 70000, 0.03, c(0.02, 0.5, 0.01), rng = streams(5), threads = threads)
  },
  gbm_kou = function(n, threads) {
    sim_gbm(n, 1, 1 / 70000, 100, 0.05, 0.2, rng = streams(5), threads = threads,
            jumps = jumps_double_exp(lambda = 50, eta_up = 25, eta_down = 15, p_up = 0.3))
  },
  # Each thread sums in a buffer of its own.
  correlated = function(n, threads) {
    correlated_shocks(n, 1, 1 / 30000, cor = matrix(c(1, 0.6, 0.6, 1), 2), rng = streams(5),
                      threads = threads)
  }
)

test_that("one, two, and more threads than scenarios give the same result", {
  for (name in names(long_cases)) {
    simulate <- long_cases[[name]]
    one <- simulate(9, 1)
    for (threads in c(2, 9, 40, 5000)) {
      expect_identical(simulate(9, threads), one, label = paste(name, threads))
    }
  }
})

# Runs `code` in Rscript under the shell limits `limits` (as given to
# ulimit) and returns the value it leaves in `result`, or NULL with the
# exit status and output when the process did not end normally.
under_limits <- function(limits, code) {
  script <- tempfile(fileext = ".R")
  saved <- tempfile(fileext = ".rds")
  on.exit(unlink(c(script, saved)), add = TRUE)
  writeLines(c("suppressPackageStartupMessages(library(Quorrin))", code,
               sprintf("saveRDS(result, '%s')", saved)), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- processx::run("bash", c("-c", sprintf("ulimit %s && exec '%s' '%s'", limits, rscript,
                                               script)),
                       env = c("current", R_LIBS = paste(.libPaths(), collapse = ":")),
                       error_on_status = FALSE, timeout = 120, stderr_to_stdout = TRUE)
  if (out$status != 0 || !file.exists(saved)) {
    return(list(status = out$status, output = out$stdout))
  }
  readRDS(saved)
}

skip_without_limits <- function() {
  # Address-space limits are enforced on Linux only, and the sanitizers'
  # runtime cannot start under one.
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(nzchar(Sys.getenv("ASAN_OPTIONS")), "address-space limits stop the sanitizers")
  skip_if(Sys.which("bash") == "", "needs bash for ulimit")
}

# The simulation `call` on one thread and then as given, with the warnings
# the second signalled.
compare_to_one_thread <- function(call) {
  c(sprintf("one <- %s", sub("threads = [0-9]+", "threads = 1", call)),
    "warned <- character()",
    sprintf("x <- withCallingHandlers(%s, warning = function(w) {", call),
    "  warned <<- c(warned, class(w)[1]); invokeRestart('muffleWarning')",
    "})",
    "result <- list(same = identical(x, one), warned = warned)")
}

test_that("threads that cannot start leave R running and the result unchanged", {
  skip_without_limits()
  cases <- list(
    # More threads than scenarios, as many as the address space allows.
    list(limits = "-v 2000000",
         call = "sim_ou(100, 1, 0.5, 0.03, c(0.02, 0.5, 0.1), rng = streams(1), threads = 1000)",
         warned = character()),
    # Hundreds of threads of 8 MiB stacks in an 800 MB address space.
    list(limits = "-s 8192 -v 800000",
         call = "sim_ou(8e5, 1, 1/12, 0.03, c(0.02, 0.5, 0.1), rng = streams(1), threads = 1000)",
         warned = "quorrin_threads_reduced"),
    # A result that fits, and 15 threads whose stacks (1 GB each) do not.
    list(limits = "-s 1000000 -v 3000000",
         call = "sim_gbm(1e5, 1, 1/12, 100, 0.05, 0.2, rng = streams(1), threads = 15)",
         warned = "quorrin_threads_reduced")
  )
  for (case in cases) {
    result <- under_limits(case$limits, compare_to_one_thread(case$call))
    expect_identical(result, list(same = TRUE, warned = case$warned), label = case$call)
  }
})

test_that("the warning of refused threads is an error under options(warn = 2)", {
  skip_without_limits()
  result <- under_limits("-s 1000000 -v 3000000", c(
    "options(warn = 2)",
    "e <- tryCatch(shocks(1e5, 1, 1/12, rng = streams(1), threads = 15), error = identity)",
    "after <- sim_ou(5, 1, 0.5, 0.03, c(0.02, 0.5, 0.1), rng = streams(1), threads = 1)",
    "result <- list(error = inherits(e, 'error'), message = grepl('threads', conditionMessage(e)),",
    "               after = nrow(after))"))
  expect_identical(result, list(error = TRUE, message = TRUE, after = 3L))
})

test_that("a threaded call works in forked processes after one in their parent", {
  skip_on_os("windows")
  skip_if_not_installed("callr")
  # A threaded call in the parent and then in two forked children; the
  # children of a parent that had run an OpenMP team would wait forever.
  in_forks <- function() {
    f <- function(i) {
      Quorrin::sim_ou(2e4, 10, 1 / 12, 0.03, c(0.02, 0.5, 0.01), rng = Quorrin::streams(1),
                      threads = 3)
    }
    parent <- f(0)
    children <- parallel::mclapply(1:2, f, mc.cores = 2)
    vapply(children, identical, NA, parent)
  }
  expect_identical(callr::r(in_forks, libpath = .libPaths(), timeout = 60), c(TRUE, TRUE))
})
