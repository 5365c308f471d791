test_that("hostile calls of every routine end in a result or an R error", {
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
