# Calls each of the routines with thousands of hostile argument lists
# and reports how many calls returned, raised an R error, crashed, hung or
# left the process broken (R's seed no longer kept). Exits non-zero on any
# call that did not end in a result or an R error.
#
#   Rscript tools/fuzz.R [--calls=10000] [--seed=1] [--routines=rOUQVRcpp,...]
#                        [--timeout=60] [--memory=1Gb]
#
# Every call runs in a child R process with R's vector heap limited to
# --memory, so calls that ask for huge matrices fail in R; a call that runs
# longer than --timeout seconds counts as a hang. This checkout is installed
# into .lib/ first, unless QUORRIN_LIB names a library to use as it is.
local({
  file_arg <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  source(file.path(dirname(sub("^--file=", "", file_arg[1])), "setup.R"))
})
root <- quorrin_root()
quorrin_setup(c("Rcpp", "processx", "withr"), root)
options(width = 120)
source(file.path(root, "tests", "testthat", "helper-fuzz.R"))

option <- function(name, default) {
  args <- commandArgs(trailingOnly = TRUE)
  given <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(given)) sub(paste0("^--", name, "="), "", given[length(given)]) else default
}
calls <- as.integer(option("calls", "10000"))
seed <- as.integer(option("seed", "1"))
timeout <- as.numeric(option("timeout", "60"))
memory <- option("memory", "1Gb")
routines <- strsplit(option("routines", paste(names(fuzz_signatures), collapse = ",")), ",")[[1]]
unknown <- setdiff(routines, names(fuzz_signatures))
if (length(unknown)) stop("unknown routines: ", paste(unknown, collapse = ", "))

Sys.setenv(QUORRIN_FUZZ_HELPER = file.path(root, "tests", "testthat", "helper-fuzz.R"))
workdir <- tempfile("quorrin-fuzz-")
cat(sprintf("%d calls per routine, seed %d, logs in %s\n\n", calls, seed, workdir))

# The largest growth of the children that measured it (runs of 1,000 calls
# and more); NA when none did.
megabytes <- function(bytes) {
  bytes <- bytes[!is.na(bytes)]
  if (length(bytes)) round(max(bytes) / 2^20, 1) else NA
}

rows <- list()
error_classes <- character(0)
failures <- list()
for (routine in routines) {
  started <- Sys.time()
  run <- fuzz_routine(routine, calls, seed, timeout = timeout, vector_memory = memory,
                      workdir = workdir)
  kinds <- vapply(run$failures, `[[`, "", "kind")
  outcome <- run$outcomes
  rows[[routine]] <- data.frame(
    routine = routine,
    calls = length(outcome) + length(kinds),
    returned = sum(outcome == "returned"),
    error = sum(startsWith(outcome, "error ")),
    crashed = sum(kinds == "crash"),
    hung = sum(kinds == "hang"),
    broken = sum(outcome == "broken"),
    wrong = sum(startsWith(outcome, "wrong")),
    `R heap growth (MB)` = megabytes(run$memory_growth),
    `resident growth (MB)` = megabytes(run$resident_growth),
    seconds = round(as.numeric(difftime(Sys.time(), started, units = "secs"))),
    check.names = FALSE
  )
  error_classes <- c(error_classes, sub("^error ", "", outcome[startsWith(outcome, "error ")]))
  for (failure in run$failures) {
    failures[[length(failures) + 1]] <- c(failure, routine = routine)
  }
  for (k in which(outcome == "broken" | startsWith(outcome, "wrong"))) {
    failures[[length(failures) + 1]] <- list(routine = routine, index = k, kind = outcome[k],
                                             output = character(0))
  }
  print(rows[[routine]], row.names = FALSE)
}

cat("\nAll routines:\n")
table_all <- do.call(rbind, rows)
print(table_all, row.names = FALSE)
cat("\nErrors by class:\n")
print(sort(table(sub(": .*", "", error_classes)), decreasing = TRUE))
cat("\nR's own errors by message:\n")
print(sort(table(grep(": ", error_classes, value = TRUE)), decreasing = TRUE))

if (length(failures)) {
  cat("\nFailures:\n")
  for (failure in failures) {
    call <- fuzz_call(failure$routine, seed, failure$index)
    cat(sprintf("\n%s, call %d: %s (session: %s)\n", failure$routine, failure$index,
                failure$kind, call$session))
    utils::str(call$args, vec.len = 3, list.len = 12)
    if (length(failure$output)) cat(failure$output, sep = "\n")
  }
  quit(status = 1)
}
cat("\nNo call crashed, hung, broke the process or returned a wrong result.\n")
