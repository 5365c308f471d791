test_that("hostile calls of every routine end in a result or an R error", {
  skip_if_not_installed("withr")
  skip_if_not_installed("processx")
  # A seeded sample of the fuzz run of tools/fuzz.R: each call in a child
  # process that reports a crash, a hang or a seed no longer kept.
  for (routine in names(fuzz_signatures)) {
    run <- fuzz_routine(routine, count = 40, seed = 20261222, timeout = 120)
    failed <- vapply(run$failures, function(f) paste0("call ", f$index, ": ", f$kind), "")
    expect_identical(failed, character(0), label = paste(routine, "failures"))
    expect_length(run$outcomes, 40)
    expect_true(all(run$outcomes == "returned" | startsWith(run$outcomes, "error ")),
                label = paste(routine, "outcomes"))
  }
})

test_that("hostile calls of every exported function end in a result, a classed refusal or R's own error", {
  skip_if_not_installed("withr")
  skip_if_not_installed("processx")
  # A seeded sample of the function fuzz of tools/fuzz.R. Every call must
  # return (without a NaN where every input was finite and none is
  # documented) or end in a classed refusal that drew nothing, or in R's
  # own refusal of memory or of a damaged seed.
  for (name in names(fuzz_functions)) {
    run <- fuzz_routine(name, count = 25, seed = 20261222, timeout = 120)
    failed <- vapply(run$failures, function(f) paste0("call ", f$index, ": ", f$kind), "")
    expect_identical(failed, character(0), label = paste(name, "failures"))
    expect_length(run$outcomes, 25)
    main <- sub(" \\| warning .*", "", run$outcomes)
    sound <- main %in% c("returned", "returned overflow") | startsWith(main, "own ") |
      (startsWith(main, "refused ") & !endsWith(main, " | drew"))
    expect_identical(run$outcomes[!sound], character(0), label = paste(name, "outcomes"))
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
})

