# What a path names, for the readers and writers of files: only regular
# files are read or replaced, and a symbolic link is followed to the file it
# names.

# "none", "file" (a regular file), "directory" or "special" (a device, a
# FIFO or a socket), after following symbolic links; "dangling" for a link
# whose named file does not exist.
path_kind <- function(path) {
  info <- file.info(path, extra_cols = FALSE)
  if (is.na(info$isdir)) return(if (is_link(path)) "dangling" else "none")
  if (info$isdir) return("directory")
  if (is_regular_file(path)) "file" else "special"
}

is_link <- function(path) {
  named <- Sys.readlink(path)
  !is.na(named) && nzchar(named)
}

# R's file.info() does not tell the kind of a file that is not a directory:
# on Unix the shell's `test -f` does (it follows links); on Windows, where
# the file system holds no devices or FIFOs, the reserved device names (NUL,
# CON, COM1, ...) are the special files.
is_regular_file <- function(path) {
  if (.Platform$OS.type == "windows") {
    name <- sub("\\..*$", "", basename(path))
    return(!grepl("^(con|prn|aux|nul|com[0-9]|lpt[0-9]|conin\\$|conout\\$)$", name,
                  ignore.case = TRUE))
  }
  identical(suppressWarnings(system2("test", c("-f", shQuote(path)), stdout = FALSE,
                                     stderr = FALSE)), 0L)
}

# Most links followed before a path is taken for a loop, as Linux's limit.
most_links <- 40L

# The path that `path` names through its chain of symbolic links (itself
# when it is none); NULL when the chain is longer than most_links (a loop).
link_target <- function(path) {
  for (hop in seq_len(most_links + 1L)) {
    named <- Sys.readlink(path)
    if (is.na(named) || !nzchar(named)) return(path)
    path <- if (is_absolute_path(named)) named else file.path(dirname(path), named)
  }
  NULL
}

is_absolute_path <- function(path) grepl("^(/|\\\\|[A-Za-z]:[/\\\\])", path)

# Why a file at `path` cannot be read as a file written by this package:
# NULL when it is a regular file, else the reason, for `file must be ...`.
unreadable_reason <- function(path) {
  switch(path_kind(path),
         file = NULL,
         none = "it does not exist",
         dangling = "it is a symbolic link to a file that does not exist",
         directory = "it is a directory",
         special = "it is not a regular file (a device, a FIFO or a socket)")
}
