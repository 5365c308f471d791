# Calls each of the routines, and each exported R function, with
# thousands of hostile argument lists and reports how many calls returned,
# raised an R error, crashed, hung or left the process broken (R's seed no
# longer kept). For the R functions it also counts classed refusals, other
# errors, and NaN results where every input was finite and accepted. Exits
# non-zero on any call of a routine that did not end in a result or an R
# error, and on any call of a function that crashed, hung, broke the
# process, raised an error that is neither a classed refusal nor R's own
# (memory, a damaged seed), or returned an undocumented NaN.
#
#   Rscript tools/fuzz.R [--calls=10000] [--seed=1] [--routines=rOUQVRcpp,...|none]
#                        [--functions=sim_ou,...|none] [--timeout=60] [--memory=1Gb]
#                        [--jobs=1]
#
# Every call runs in a child R process with R's vector heap limited to
# --memory, so calls that ask for huge matrices fail in R; a call that runs
# longer than --timeout seconds (or a function's own longer limit in the
# table of helper-fuzz-functions.R: the fits') counts as a hang. --jobs children run at
# once, each on its own routine or function. This checkout is installed
# into .lib/ first, unless QUORRIN_LIB names a library to use as it is.
local({
  file_arg <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  source(file.path(dirname(sub("^--file=", "", file_arg[1])), "setup.R"))
})
root <- quorrin_root()
quorrin_setup(c("processx", "withr"), root)
options(width = 120)
# The fuzz's helpers, the registry of the models' test cases and each
# model's helper file, in the order the children source them.
Sys.setenv(QUORRIN_FUZZ_HELPER = file.path(root, "tests", "testthat", "helper-fuzz.R"))
source(Sys.getenv("QUORRIN_FUZZ_HELPER"))
for (helper in fuzz_companion_files(dirname(fuzz_helper_path()))) source(helper)

option <- function(name, default) {
  args <- commandArgs(trailingOnly = TRUE)
  given <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(given)) sub(paste0("^--", name, "="), "", given[length(given)]) else default
}
calls <- as.integer(option("calls", "10000"))
seed <- as.integer(option("seed", "1"))
timeout <- as.numeric(option("timeout", "60"))
memory <- option("memory", "1Gb")
jobs <- as.integer(option("jobs", "1"))
if (is.na(jobs) || jobs < 1) stop("--jobs must be a whole number of at least 1")
chosen <- function(name, known) {
  picked <- strsplit(option(name, paste(known, collapse = ",")), ",")[[1]]
  if (identical(picked, "none")) return(character(0))
  unknown <- setdiff(picked, known)
  if (length(unknown)) stop("unknown ", name, ": ", paste(unknown, collapse = ", "))
  picked
}
routines <- chosen("routines", names(fuzz_signatures))
functions <- chosen("functions", names(fuzz_entries()))

workdir <- tempfile("quorrin-fuzz-")
cat(sprintf("%d calls per routine and function, seed %d, %d at a time, logs in %s\n\n", calls,
            seed, jobs, workdir))

# The largest growth of the children that measured it (runs of 1,000 calls
# and more); NA when none did.
megabytes <- function(bytes) {
  bytes <- bytes[!is.na(bytes)]
  if (length(bytes)) round(max(bytes) / 2^20, 1) else NA
}

rows <- list()
error_classes <- character(0)
failures <- list()
routine_row <- function(run) {
  routine <- run$routine
  kinds <- vapply(run$failures, `[[`, "", "kind")
  outcome <- run$outcomes
  rows[[routine]] <<- data.frame(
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
    seconds = round(run$seconds),
    check.names = FALSE
  )
  error_classes <<- c(error_classes, sub("^error ", "", outcome[startsWith(outcome, "error ")]))
  for (failure in run$failures) {
    failures[[length(failures) + 1]] <<- c(failure, routine = routine)
  }
  for (k in which(outcome == "broken" | startsWith(outcome, "wrong"))) {
    failures[[length(failures) + 1]] <<- list(routine = routine, index = k, kind = outcome[k],
                                              output = character(0))
  }
  print(rows[[routine]], row.names = FALSE)
}

# The R functions: the columns that must be 0 are other errors, crashed,
# hung, broken, NaN and drew (a refusal, or a simulation under streams, that
# moved R's seed).
function_rows <- list()
details <- character(0)
function_row <- function(run) {
  name <- run$routine
  kinds <- vapply(run$failures, `[[`, "", "kind")
  outcome <- run$outcomes
  main <- sub(" \\| .*", "", outcome)
  function_rows[[name]] <<- data.frame(
    `function` = name,
    calls = length(outcome) + length(kinds),
    returned = sum(startsWith(main, "returned")),
    refused = sum(startsWith(main, "refused ")),
    `R's own errors` = sum(startsWith(main, "own ")),
    `other errors` = sum(startsWith(main, "error ")),
    crashed = sum(kinds == "crash"),
    hung = sum(kinds == "hang"),
    broken = sum(outcome == "broken"),
    `NaN` = sum(main == "returned nan"),
    overflow = sum(main == "returned overflow"),
    drew = sum(grepl(" | drew", outcome, fixed = TRUE)),
    `other warnings` = sum(grepl(" | warning ", outcome, fixed = TRUE)),
    `R heap growth (MB)` = megabytes(run$memory_growth),
    seconds = round(run$seconds),
    check.names = FALSE
  )
  print(function_rows[[name]], row.names = FALSE)
  notable <- outcome[!startsWith(main, "returned") | grepl(" | ", outcome, fixed = TRUE)]
  if (length(notable)) details <<- c(details, paste(name, notable))
  for (failure in run$failures) {
    failures[[length(failures) + 1]] <<- c(failure, routine = name)
  }
  bad <- startsWith(main, "error ") | main == "broken" | main == "returned nan" |
    grepl(" | drew", outcome, fixed = TRUE)
  for (k in which(bad)) {
    failures[[length(failures) + 1]] <<- list(routine = name, index = k, kind = outcome[k],
                                              output = character(0))
  }
}

# Routines and functions in one pool of children; each row is printed as
# its run ends, the tables below in order.
invisible(fuzz_routines(c(routines, functions), calls, seed, timeout = timeout,
                        vector_memory = memory, workdir = workdir, jobs = jobs,
                        done = function(run) {
                          if (run$routine %in% routines) routine_row(run) else function_row(run)
                        }))

if (length(rows)) {
  cat("\nAll routines:\n")
  table_all <- do.call(rbind, rows[intersect(routines, names(rows))])
  print(table_all, row.names = FALSE)
  cat("\nErrors by class:\n")
  print(sort(table(sub(": .*", "", error_classes)), decreasing = TRUE))
  cat("\nR's own errors by message:\n")
  print(sort(table(grep(": ", error_classes, value = TRUE)), decreasing = TRUE))
}

if (length(function_rows)) {
  options(width = 250)
  cat("\nAll functions:\n")
  table_functions <- do.call(rbind, function_rows[intersect(functions, names(function_rows))])
  print(table_functions, row.names = FALSE)
  cat("\nOutcomes other than a plain result, by function:\n")
  counts <- sort(table(sub("refused ([a-z_]+).*", "refused \\1", details)), decreasing = TRUE)
  counts <- as.data.frame(counts, responseName = "calls", stringsAsFactors = FALSE)
  names(counts)[1] <- "function and outcome"
  print(counts, row.names = FALSE, right = FALSE)
}

if (length(failures)) {
  cat("\nFailures:\n")
  for (failure in failures) {
    call <- fuzz_call(failure$routine, seed, failure$index)
    cat(sprintf("\n%s, call %d: %s (session: %s%s)\n", failure$routine, failure$index,
                failure$kind, call$session,
                if (is.null(call$rng)) "" else paste0(", ", paste(call$rng, collapse = "/"))))
    utils::str(call$args, vec.len = 3, list.len = 12)
    if (length(failure$output)) cat(failure$output, sep = "\n")
  }
  quit(status = 1)
}
cat("\nNo call crashed, hung, broke the process, returned a wrong result, or (of a function)",
    "\nended in an error other than a classed refusal or R's own, or in an undocumented NaN.\n")
