# Writing a file so that the user's path only ever holds a complete file:
# the content goes to a temporary file beside the target, is checked, and is
# renamed over the target only then. On any failure, error or interrupt the
# temporary file is removed and an existing target is left as it was.

# Stops with an error of class "quorrin_write_error" that names the file and
# the cause; `class` adds a more specific class in front.
write_error <- function(path, cause, call, class = NULL) {
  stop(errorCondition(sprintf("Could not write \"%s\": %s", path, cause),
                      class = c(class, "quorrin_write_error"), call = call, path = path))
}

# Refuses, before anything is written, a target that cannot be written: one
# in a directory that does not exist, one that is a directory, or one that
# exists when `overwrite` is FALSE.
check_target <- function(path, overwrite, call) {
  directory <- dirname(path)
  if (!dir.exists(directory)) {
    write_error(path, sprintf("the directory \"%s\" does not exist; create it first.",
                              directory), call)
  }
  if (dir.exists(path)) {
    write_error(path, "it is a directory; give the name of a file.", call)
  }
  if (file.exists(path) && !overwrite) {
    write_error(path, "the file exists; remove it, or write with `overwrite = TRUE`.", call,
                class = "quorrin_file_exists")
  }
  invisible(path)
}

# Calls write(temporary) and then check(temporary), which returns NULL for a
# complete file or the reason it is not, and renames the temporary file over
# `path`. An error or warning of either, of the file system or of the
# rename ends in a "quorrin_write_error".
write_beside <- function(path, overwrite, write, check, call) {
  check_target(path, overwrite, call)
  temporary <- tempfile(paste0(".", basename(path), "-"), tmpdir = dirname(path),
                        fileext = ".partial")
  on.exit(if (file.exists(temporary)) unlink(temporary), add = TRUE)
  fail <- function(condition) write_error(path, conditionMessage(condition), call)
  tryCatch({
    if (!file.create(temporary, showWarnings = TRUE)) stop("the file could not be created.")
    write(temporary)
    problem <- check(temporary)
    if (!is.null(problem)) stop(problem)
  }, error = fail, warning = fail)
  move_into_place(temporary, path, overwrite, fail, call)
  invisible(path)
}

# Renames the complete temporary file to `path`, over an existing file (R's
# file.rename() replaces it on Windows too). Without `overwrite` a hard link
# takes the name only if it is still free, so that a file made meanwhile is
# not replaced either; where links are not supported, the name is checked
# once more and the file renamed.
move_into_place <- function(temporary, path, overwrite, fail, call) {
  if (!overwrite) {
    linked <- suppressWarnings(file.link(temporary, path))
    if (linked) return(invisible(unlink(temporary)))
    check_target(path, overwrite, call)
  }
  renamed <- tryCatch(file.rename(temporary, path), warning = fail)
  if (!renamed) write_error(path, "the written file could not be renamed to it.", call)
}

# The number of lines of a text file and whether it ends with a line break,
# read in bounded pieces.
count_lines <- function(file) {
  connection <- file(file, "rb")
  on.exit(close(connection))
  lines <- 0
  last <- as.raw(10L)
  repeat {
    bytes <- readBin(connection, "raw", 2^23)
    if (length(bytes) == 0) break
    lines <- lines + sum(bytes == as.raw(10L))
    last <- bytes[length(bytes)]
  }
  list(lines = lines, complete = last == as.raw(10L))
}
