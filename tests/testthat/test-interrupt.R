# Runs in a child process: a TAGcorecpp call of `values` values and 10^6
# overlapping intervals (10^5 values are minutes of work), under a time limit
# of `time_limit` seconds when one is given; what ended it, how long it took,
# and whether the process's random stream was left intact. The file `ready`,
# where given, is made as the call starts.
long_call <- function(values, time_limit = NULL, ready = NULL) {
  x <- seq(0, 1, length.out = values)
  bounds <- seq(0, 1, length.out = 1e6)
  started <- Sys.time()
  outcome <- tryCatch({
    if (!is.null(time_limit)) setTimeLimit(elapsed = time_limit, transient = TRUE)
    if (!is.null(ready)) file.create(ready)
    .Call(Quorrin:::`_Quorrin_TAGcorecpp`, x, bounds, bounds + 0.5, as.integer(values), 1e6L)
    "finished"
  }, error = conditionMessage, interrupt = function(e) "interrupted")
  setTimeLimit()
  set.seed(1)
  after <- .Call(Quorrin:::`_Quorrin_rnormQVRcpp`, 2L, 2L)
  set.seed(1)
  list(outcome = outcome, seconds = as.numeric(Sys.time() - started, units = "secs"),
       stream_intact = identical(after, matrix(rnorm(4), 2)))
}

test_that("a long call answers the user's interrupt with R's interrupt condition", {
  skip_if_not_installed("callr")
  skip_on_os("windows")
  ready <- tempfile()
  child <- callr::r_bg(long_call, list(values = 1e5, ready = ready), libpath = .libPaths())
  on.exit(child$kill(), add = TRUE)
  # The child says when it enters the call, however slow its start.
  expect_true(wait_until(function() file.exists(ready) || !child$is_alive(), 120))
  expect_true(child$is_alive())
  tools::pskill(child$get_pid(), tools::SIGINT)
  child$wait(30000)
  result <- child$get_result()
  expect_identical(result$outcome, "interrupted")
  # The interrupted call left nothing behind: the process goes on normally.
  expect_true(result$stream_intact)
  expect_lt(result$seconds, 20)
})

test_that("a time limit reached during a call ends it with R's time-limit error", {
  skip_if_not_installed("callr")
  result <- callr::r(long_call, list(values = 2e4, time_limit = 0.5), libpath = .libPaths())
  expect_match(result$outcome, "reached elapsed time limit")
  expect_true(result$stream_intact)
  expect_lt(result$seconds, 5)
})
