test_that("a long call answers the user's interrupt with R's interrupt condition", {
  skip_on_os("windows")
  # About 10^11 comparisons: minutes of work in a few megabytes, unless the
  # interrupt ends it.
  child <- callr::r_bg(function() {
    x <- seq(0, 1, length.out = 1e5)
    bounds <- seq(0, 1, length.out = 1e6)
    started <- Sys.time()
    outcome <- tryCatch({
      .Call(Quorrin:::`_Quorrin_TAGcorecpp`, x, bounds, bounds + 0.5, 1e5L, 1e6L)
      "finished"
    }, interrupt = function(e) "interrupted")
    # The interrupted call left nothing behind: the process goes on normally.
    set.seed(1)
    after <- .Call(Quorrin:::`_Quorrin_rnormQVRcpp`, 2L, 2L)
    set.seed(1)
    list(outcome = outcome, seconds = as.numeric(Sys.time() - started, units = "secs"),
         stream_intact = identical(after, matrix(rnorm(4), 2)))
  }, libpath = .libPaths())
  on.exit(child$kill(), add = TRUE)
  Sys.sleep(2)
  expect_true(child$is_alive())
  tools::pskill(child$get_pid(), tools::SIGINT)
  child$wait(30000)
  result <- child$get_result()
  expect_identical(result$outcome, "interrupted")
  expect_true(result$stream_intact)
  expect_lt(result$seconds, 20)
})

test_that("a time limit reached during a call ends it with R's time-limit error", {
  # About 2 x 10^10 comparisons: many seconds of work unless the limit ends it.
  result <- callr::r(function() {
    x <- seq(0, 1, length.out = 2e4)
    bounds <- seq(0, 1, length.out = 1e6)
    started <- Sys.time()
    outcome <- tryCatch({
      setTimeLimit(elapsed = 0.5, transient = TRUE)
      .Call(Quorrin:::`_Quorrin_TAGcorecpp`, x, bounds, bounds + 0.5, 2e4L, 1e6L)
      "finished"
    }, error = conditionMessage, interrupt = function(e) "interrupted")
    setTimeLimit()
    set.seed(1)
    after <- .Call(Quorrin:::`_Quorrin_rnormQVRcpp`, 2L, 2L)
    set.seed(1)
    list(outcome = outcome, seconds = as.numeric(Sys.time() - started, units = "secs"),
         stream_intact = identical(after, matrix(rnorm(4), 2)))
  }, libpath = .libPaths())
  expect_match(result$outcome, "reached elapsed time limit")
  expect_true(result$stream_intact)
  expect_lt(result$seconds, 5)
})
