# Writing a file so that the user's path only ever holds a complete file:
# the content goes to a temporary file beside the target, is checked, and is
# renamed over the target only then. On any failure, error or interrupt the
# temporary file is removed and an existing target is left as it was.
#
# Only a regular file is replaced: a directory, a device, a FIFO or a socket
# at the path is refused before anything is written. A symbolic link is
# written through: the file it names is replaced, in its own directory, and
# the link is kept. The temporary file's name is short, whatever the
# target's, and carries the target's hash, the host's and the process's id,
# so that a later write to the same target removes those left by processes
# that were killed outright.

# Stops with an error of class "quorrin_write_error" that names the file and
# the cause; `class` adds a more specific class in front.
write_error <- function(path, cause, call, class = NULL) {
  stop(errorCondition(sprintf("Could not write \"%s\": %s", path, cause),
                      class = c(class, "quorrin_write_error"), call = call, path = path))
}

# Refuses, before anything is written, a target that cannot be written: one
# in a directory that does not exist, one that is not a regular file, or one
# that exists when `overwrite` is FALSE (a symbolic link exists, even when
# the file it names does not). Returns the path to replace: `path`, or the
# file a symbolic link at `path` names.
check_target <- function(path, overwrite, call) {
  target <- link_target(path)
  if (is.null(target)) {
    write_error(path, sprintf(paste("it is a chain of more than %d symbolic links (or a loop",
                                    "of them)."), most_links), call)
  }
  linked <- !identical(target, path)
  through <- if (linked) sprintf("the symbolic link names \"%s\", and ", target) else ""
  directory <- dirname(target)
  if (!dir.exists(directory)) {
    write_error(path, sprintf("%sthe directory \"%s\" does not exist; create it first.",
                              through, directory), call)
  }
  kind <- path_kind(target)
  if (kind == "directory") {
    write_error(path, sprintf("%sit is a directory; give the name of a file.", through), call)
  }
  if (kind == "special") {
    write_error(path, sprintf(paste("%sit is not a regular file (a device, a FIFO or a socket),",
                                    "which is never replaced; give the name of a regular file."),
                              through), call, class = "quorrin_special_file")
  }
  if (!overwrite && (kind == "file" || linked)) {
    write_error(path, sprintf("%s exists; remove it, or write with `overwrite = TRUE`.",
                              if (linked) "a symbolic link of that name" else "the file"),
                call, class = "quorrin_file_exists")
  }
  target
}

# Calls write(temporary) and then check(temporary), which returns NULL for a
# complete file or the reason it is not, and renames the temporary file over
# the target. An error or warning of either, of the file system or of the
# rename ends in a "quorrin_write_error". Warnings are recorded, not
# unwound, so that a connection being closed is closed; a file found
# incomplete is written to once more to learn the system's cause (a writer
# that does not report it leaves it unsaid).
write_beside <- function(path, overwrite, write, check, call) {
  target <- check_target(path, overwrite, call)
  remove_stale_partials(target)
  temporary <- partial_name(target)
  on.exit(if (file.exists(temporary)) unlink(temporary), add = TRUE)
  warned <- NULL
  outcome <- tryCatch(withCallingHandlers({
    if (!file.create(temporary, showWarnings = TRUE)) stop("the file could not be created.")
    write(temporary)
    if (is.null(warned)) check(temporary)
  }, warning = function(w) {
    if (is.null(warned)) warned <<- conditionMessage(w)
    invokeRestart("muffleWarning")
  }), error = function(e) e)
  if (inherits(outcome, "error")) write_error(path, conditionMessage(outcome), call)
  if (!is.null(warned)) write_error(path, warned, call)
  if (!is.null(outcome)) {
    cause <- refused_bytes(temporary)
    write_error(path, paste0(outcome, if (!is.null(cause)) {
      sprintf(" The file system refuses more: %s", cause)
    }), call)
  }
  move_into_place(temporary, target, overwrite, call, path)
  invisible(path)
}

# Renames the complete temporary file to `target`, over an existing file
# (R's file.rename() replaces it on Windows too), once the target is checked
# again. Without `overwrite` a hard link takes the name only if it is still
# free, so that a file made meanwhile is not replaced either; where links
# are not supported, the name is checked once more and the file renamed.
move_into_place <- function(temporary, target, overwrite, call, path = target) {
  if (!overwrite) {
    linked <- suppressWarnings(file.link(temporary, target))
    if (linked) return(invisible(unlink(temporary)))
  }
  check_target(path, overwrite, call)
  renamed <- tryCatch(file.rename(temporary, target), warning = function(w) {
    write_error(path, conditionMessage(w), call)
  })
  if (!renamed) write_error(path, "the written file could not be renamed to it.", call)
}

# The temporary files of a target: ".quorrin-<target hash>-<host hash>-<process
# id>-<random>.partial" in the target's directory, at most about 50 bytes.
partial_prefix <- function(target) sprintf(".quorrin-%s-", text_hash(basename(target)))

partial_name <- function(target) {
  # tempfile() names draw nothing from R's generator.
  file.path(dirname(target), sprintf("%s%s-%d-%s.partial", partial_prefix(target), host_hash(),
                                     Sys.getpid(), basename(tempfile(""))))
}

host_hash <- function() text_hash(Sys.info()[["nodename"]])

# A hash of a string's bytes as 8 hexadecimal digits: a polynomial modulo
# the largest prime below 2^31, exact in double arithmetic.
text_hash <- function(text) {
  h <- 0
  for (b in as.integer(charToRaw(enc2utf8(text)))) h <- (h * 257 + b) %% 2147483629
  sprintf("%08x", as.integer(h))
}

# Removes the temporary files of `target` that processes of this host and
# user left when they ended without cleaning up (killed outright). Only on
# Unix, where a process is asked whether it runs by the signal 0 (on
# Windows, tools::pskill() would end it).
remove_stale_partials <- function(target) {
  if (.Platform$OS.type != "unix") return(invisible())
  prefix <- paste0(partial_prefix(target), host_hash(), "-")
  found <- list.files(dirname(target), all.files = TRUE, full.names = TRUE,
                      pattern = paste0("^", gsub(".", "\\.", prefix, fixed = TRUE),
                                       "[0-9]+-[^-]*\\.partial$"))
  if (!length(found)) return(invisible())
  pids <- as.integer(sub("-.*$", "", substring(basename(found), nchar(prefix) + 1L)))
  owner <- file.info(found, extra_cols = TRUE)$uname
  me <- Sys.info()[["effective_user"]]
  ended <- !is.na(pids) & pids != Sys.getpid() & owner %in% me &
    !vapply(pids, function(pid) isTRUE(tools::pskill(pid, 0L)), logical(1))
  unlink(found[ended])
  invisible()
}

# The system's message when it refuses more bytes to `file` (no space left
# on the device, a file-size limit), such as "File too large"; NULL when it
# takes them.
refused_bytes <- function(file) {
  causes <- character()
  note <- function(condition) {
    message <- sub("^Problem closing connection: *", "", conditionMessage(condition))
    causes <<- c(causes, trimws(message))
    if (inherits(condition, "warning")) invokeRestart("muffleWarning")
  }
  connection <- tryCatch(file(file, "ab"), error = function(e) NULL, warning = function(w) NULL)
  if (is.null(connection)) return(NULL)
  tryCatch(withCallingHandlers({
    # Text, which R's connection buffers: the closing then meets the
    # system's error and names it.
    writeLines(strrep("0", 65535), connection)
  }, warning = note), error = note)
  withCallingHandlers(tryCatch(close(connection), error = note), warning = note)
  # R's writer says only that it failed; the closing says why.
  named <- causes[causes != "problem writing to connection"]
  if (length(named)) named[1] else if (length(causes)) causes[1]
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
