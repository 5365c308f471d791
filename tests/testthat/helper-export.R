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
