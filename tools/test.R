# Runs the test suite: sets up .lib/, installs Quorrin there, runs tests/testthat.
local({
  file_arg <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  source(file.path(dirname(sub("^--file=", "", file_arg[1])), "setup.R"))
})
root <- quorrin_root()
quorrin_setup(c("testthat", "callr", "processx", "ps", "withr", "future", "future.apply", "progressr",
                "data.table", "nanoparquet"), root)

library(testthat)
results <- as.data.frame(test_dir(file.path(root, "tests", "testthat"), package = "Quorrin",
                                  load_package = "installed", stop_on_failure = FALSE))
failed <- sum(results$failed) + sum(results$error)
cat(sprintf("%d passed, %d failed, %d skipped\n", sum(results$passed), failed,
            sum(results$skipped)))
if (failed > 0) quit(status = 1)
