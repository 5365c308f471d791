# Fixtures for writing files: a directory of one old file, its bytes, and a
# child R process that writes under a shell's limits.

# A fresh directory holding `name` with known old content; returns its path.
old_target <- function(name) {
  directory <- tempfile("export-")
  dir.create(directory)
  file <- file.path(directory, name)
  writeBin(as.raw(c(0:255, 10L)), file)
  file
}

file_bytes <- function(file) readBin(file, "raw", file.size(file))

# Everything in the directory of `file`, hidden files included.
directory_listing <- function(file) {
  sort(list.files(dirname(file), all.files = TRUE, no.. = TRUE))
}

# Runs `code` (text) in a child Rscript started by bash after `limits` (such
# as "ulimit -f 64"), with this session's library paths; returns the exit
# status and output.
run_limited <- function(code, limits) {
  script <- tempfile(fileext = ".R")
  writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
               "library(Quorrin)", code), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  processx::run("bash", c("-c", sprintf("%s; exec \"%s\" \"%s\"", limits, rscript, script)),
                error_on_status = FALSE)
}

# A private special file in a fresh directory: a FIFO made by mkfifo, or a
# device node made by mknod (of the null device's numbers, but ours, never
# the machine's /dev); NULL where it cannot be made (not root, no tool).
special_file <- function(kind) {
  if (.Platform$OS.type != "unix") return(NULL)
  directory <- tempfile("special-")
  dir.create(directory)
  file <- file.path(directory, paste0(kind, ".csv"))
  made <- switch(kind,
    fifo = suppressWarnings(system2("mkfifo", shQuote(file), stdout = FALSE, stderr = FALSE)),
    device = suppressWarnings(system2("mknod", c(shQuote(file), "c", "1", "3"), stdout = FALSE,
                                      stderr = FALSE)))
  if (!identical(made, 0L)) return(NULL)
  file
}

# The type letter `ls -l` gives a path ("p" FIFO, "c" device, "l" link, "-").
file_type <- function(file) {
  substr(system2("ls", c("-ld", shQuote(file)), stdout = TRUE), 1, 1)
}

# A small set whose values include those that decimal text loses or mangles.
awkward_set <- function() {
  s <- set_fixture(n = 12L, horizon = 3, delta = 1/12)[, 1:7]
  rate <- s$rate
  rate[2, 1:6] <- c(1 / 3, 2^-1074, -1e300, NA, Inf, -0.1 + 1e-17)
  scenario_set(rate = rate, equity = s$equity)
}
