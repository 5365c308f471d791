# An interrupt during a multi-threaded call under streams stops every
# thread promptly and leaves the session usable.

# Runs in a child process: a long correlated-shocks call of 1000 factors on
# two threads (about fifteen seconds of work, 160 MB), what ended it, how long
# it took, and whether simulating still works afterwards. The file `ready` is
# made as the call starts.
long_stream_call <- function(ready) {
  started <- Sys.time()
  outcome <- tryCatch({
    file.create(ready)
    Quorrin::correlated_shocks(200, 100, 1, cor = diag(1000), rng = Quorrin::streams(1),
                               threads = 2)
    "finished"
  }, interrupt = function(e) "interrupted")
  seconds <- as.numeric(Sys.time() - started, units = "secs")
  a <- Quorrin::sim_gbm(5, 1, 0.5, 100, 0.05, 0.2, rng = Quorrin::streams(3), threads = 2)
  b <- Quorrin::sim_gbm(5, 1, 0.5, 100, 0.05, 0.2, rng = Quorrin::streams(3), threads = 1)
  list(outcome = outcome, seconds = seconds, usable = identical(a, b))
}

test_that("a multi-threaded call answers the user's interrupt with R's interrupt condition", {
  skip_on_os("windows")
  skip_if_not_installed("ps")
  ready <- tempfile()
  child <- callr::r_bg(long_stream_call, list(ready = ready), libpath = .libPaths())
  on.exit(child$kill(), add = TRUE)
  # The child says when it enters the call, and its second thread shows
  # when the threads have started, however slow the machine.
  threads <- function() tryCatch(ps::ps_num_threads(child$as_ps_handle()), error = function(e) 0)
  expect_true(wait_until(function() (file.exists(ready) && threads() > 1) || !child$is_alive(),
                         120))
  expect_true(child$is_alive())
  tools::pskill(child$get_pid(), tools::SIGINT)
  child$wait(30000)
  result <- child$get_result()
  expect_identical(result$outcome, "interrupted")
  expect_true(result$usable)
  expect_lt(result$seconds, 5)
})
