# The user's interrupt during work in blocks stays R's interrupt condition,
# whatever the plan, and a call it ends leaves R's seed as it was.

interrupt_condition <- function() {
  structure(class = c("interrupt", "condition"), list(message = "", call = NULL))
}

test_that("an interrupt raised in a block under a sequential plan stays an interrupt", {
  skip_without_blocks()
  with_plan(future::sequential, {
    set.seed(5)
    expected <- map_scenarios(6, 3, function(s) stats::runif(length(s)))
    set.seed(5)
    before <- .Random.seed
    outcome <- tryCatch(map_scenarios(6, 3, function(s) {
      if (4 %in% s) signalCondition(interrupt_condition())
      s
    }), interrupt = function(e) "interrupted", error = function(e) class(e))
    expect_identical(outcome, "interrupted")
    expect_identical(.Random.seed, before)
    # Nothing of the interrupted call is left behind.
    expect_identical(map_scenarios(6, 3, function(s) stats::runif(length(s))), expected)
  })
})

# Runs in a child process: `code` (an expression) under `plan`, after a
# warm-up call that starts the plan's workers; what ended it and whether R's
# seed was kept. The file `ready` is made as the call starts.
interrupted_call <- function(code, plan, ready) {
  library(Quorrin)
  future::plan(plan, workers = 2)
  map_scenarios(2, 1, function(s) s)
  set.seed(4)
  before <- .Random.seed
  outcome <- tryCatch({
    file.create(ready)
    eval(code)
    "finished"
  }, interrupt = function(e) "interrupted",
  error = function(e) paste(class(e)[1], conditionMessage(e)))
  list(outcome = outcome, seed_kept = identical(.Random.seed, before))
}

test_that("the user's interrupt of a call in blocks stays an interrupt under every plan", {
  skip_without_blocks()
  skip_if_not_installed("callr")
  skip_on_os("windows")
  cases <- list(
    list(plan = "sequential",
         code = quote(sim_gbm(1e5, 1, 1 / 12, 100, 0.05, 0.2, chunk_size = 1))),
    list(plan = "sequential",
         code = quote(sim_gbm(2e4, 1, 1 / 12, 100, 0.05, 0.2, chunk_size = 1,
                              rng = streams(1)))),
    list(plan = "multisession",
         code = quote(map_scenarios(4, 1, function(s) {
           Sys.sleep(20)
           s
         })))
  )
  for (case in cases) {
    label <- paste(case$plan, deparse(case$code)[1])
    ready <- tempfile()
    child <- callr::r_bg(interrupted_call, list(code = case$code, plan = case$plan,
                                                ready = ready), libpath = .libPaths())
    expect_true(wait_until(function() file.exists(ready) || !child$is_alive(), 120), label = label)
    Sys.sleep(0.3)
    tools::pskill(child$get_pid(), tools::SIGINT)
    child$wait(30000)
    result <- child$get_result()
    child$kill()
    expect_identical(result$outcome, "interrupted", label = label)
    expect_true(result$seed_kept, label = label)
  }
})
