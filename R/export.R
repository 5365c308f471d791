# Writing scenario sets and paths to CSV and Parquet files, block by block of
# scenarios, with a header that says what the file holds.

#' Write scenarios to a CSV or Parquet file
#'
#' Writes a scenario set ([scenario_set()]) or paths to a file in the long or
#' wide layout of [as.data.frame.quorrin_set()], block by block of
#' scenarios. A header records what is needed to make the file again: the
#' package version, the layout, the factors and their scenario numbers, the
#' grid, each factor's model (as [path_model()] records it, every number to
#' the last digit, with the points of a fitted curve), the seed and the
#' random number generator kinds.
#'
#' \describe{
#'   \item{`"csv"`}{written by [data.table::fwrite()], one block at a time,
#'     so that the file's whole data frame is never held in memory. The
#'     header comes first, as lines `# key: value`, then a line of column
#'     names. Numbers are
#'     written with 17 significant digits (`exact = TRUE`), which read back
#'     as exactly the same doubles; R formats them at about 4 microseconds a
#'     value, so a set of ten million values takes most of a minute (write
#'     Parquet, or the blocks of [map_scenarios()] in parallel, when that
#'     matters). `exact = FALSE` lets `fwrite()` format the numbers itself,
#'     with 15 significant digits: ten times faster, but only correct to
#'     about 1 part in 10^15. Read it back with
#'     `data.table::fread(path, comment.char = "#")` (or
#'     `utils::read.csv(path, comment.char = "#")`); the header with
#'     `grep("^#", readLines(path, n = 30), value = TRUE)`.}
#'   \item{`"parquet"`}{written by [nanoparquet::write_parquet()] as one
#'     file whose row groups are the blocks; the header is the file's
#'     key-value metadata, with keys starting `quorrin.`. Values are stored
#'     as doubles, exactly, and the factor column as a dictionary of names.
#'     Since nanoparquet's appending reads and rewrites the file's metadata
#'     at a cost that grows with the file, the blocks are written in one
#'     call for up to 2^24 values (about 16.8 million: 15,000 scenarios of 3
#'     factors at 361 time points), and only larger files are appended in
#'     parts of that size. So the cost per value does not grow with the
#'     number of scenarios or blocks, but a part's data frame is held in
#'     memory: about 24 bytes per value in the long layout and 12 in the
#'     wide one of 3 factors (0.4 GB for a full long part; with the copies
#'     and nanoparquet's own buffers, writing 80,000 such scenarios took
#'     about 1.3 GB beyond the set in the long layout and 0.6 GB in the
#'     wide one, against 0.8 and 0.4 GB block by block). Read it
#'     back with `nanoparquet::read_parquet(path)` (or arrow, polars,
#'     DuckDB, Spark ...); the header with
#'     `nanoparquet::read_parquet_metadata(path)$file_meta_data$key_value_metadata[[1]]`.}
#' }
#' Both writers are suggested packages: without them the call ends in an
#' error of class `"quorrin_missing_package"` before anything is written.
#'
#' @section Writing safely:
#' The file is written beside the target, as a hidden temporary file in the
#' same directory, and checked (for CSV, that it has the header, the column
#' names and a complete line per row; for Parquet, that its metadata reads
#' back with every row and the header). Only then is it renamed to `path`,
#' replacing an existing file in one step (also on Windows, where R's
#' [file.rename()] replaces the target). A failure of any kind, such as a
#' missing directory, a path that is a directory, a full disk, a file-size
#' limit or an interrupt, removes the temporary file and leaves an existing
#' file at `path` as it was; the errors have the class
#' `"quorrin_write_error"` and name the file and the cause. A process killed
#' outright (such as by `SIGXFSZ` or `SIGKILL`) can leave a temporary file
#' `.quorrin-HASH-HOST-PID-XXXX.partial` beside the target (a short name,
#' whatever the target's), never a partial target; on Unix the next write to
#' the same target removes those of this user and host whose process no
#' longer runs. Where the writer does not say why a file came out incomplete
#' (nanoparquet), the file system's cause (no space left, a file-size limit)
#' is found by writing to it once more and named in the error. Only a
#' regular file is replaced: a directory, a device, a FIFO or a socket at
#' `path` is refused before anything is written (class
#' `"quorrin_special_file"`, also a `"quorrin_write_error"`). A symbolic link
#' is written through: the file it names is replaced, in that file's own
#' directory, and the link is kept; a link whose file does not exist counts
#' as an existing file for `overwrite = FALSE`, and with `overwrite = TRUE`
#' the file it names is made. An
#' existing file is replaced (`overwrite = TRUE`, the default); with
#' `overwrite = FALSE` an existing `path` is refused with an error of class
#' `"quorrin_file_exists"` (also a `"quorrin_write_error"`). The new file
#' has the permissions of a newly created file, not those of the file it
#' replaces.
#'
#' @section Header:
#' The key `scenarios` holds the number of scenarios, then their numbers as
#' runs of consecutive numbers in the order of the columns, such as
#' `30000, numbered 1 to 30000` or `2, numbered 17, 999999`. At most 100
#' runs are listed; past them the header says how many more numbers and
#' runs there are, and the `scenario` column holds every number. The numbers
#' are `scenarios` when given; else those that the paths record (paths
#' simulated under [streams()] record their scenario numbers, and subsets
#' and [cbind()] of scenarios keep them); else `1, 2, ...`. The key `seed`
#' holds `seed` when given; else the streams the paths record, as
#' `streams(42)`; else `not recorded`. The key `rng_kind` holds R's
#' generator kinds ([RNGkind()], as the file is written), or says that R's
#' generator was not used when every factor was simulated under streams.
#' A set simulated from a [scenario_model()] also has the key
#' `scenario_model`: the whole model (every parameter exactly, in
#' hexadecimal, the points of a fitted curve, the correlation matrix and the
#' measure) and how it was simulated (the number of scenarios, the grid, the
#' seed or streams, the antithetic flag), from which
#' [scenario_model_from()] makes the model and the call again.
#' A weighted set ([reduce_scenarios()]) also has the key `weights`: the
#' weights of its columns in their order, separated by spaces, each with the
#' digits that read back as the same double.
#' A factor name that is empty, `NA` or holds a line break or other
#' control character cannot be written and is refused; other characters,
#' quotes among them, read back as they are. In CSV, a name that a reader
#' would split, take for missing or trim (one with a comma or a double
#' quote, `"NA"`, or a space at either end) is quoted, with a quote doubled,
#' as RFC 4180 has it, in the column names, the factor column and the
#' header's `factors`; [read_scenarios()] reads every name back, and
#' `fread()` every one but those with a quote (data.table 1.18's `fread()`
#' keeps the quotes doubled; [utils::read.csv()] undoes them but reads a
#' quoted `"NA"` as missing).
#'
#' Inside [map_scenarios()], the block's own L'Ecuyer-CMRG seed is
#' `.Random.seed` as the block starts (save it before simulating, and pass
#' it as `seed`).
#'
#' @param x A scenario set or paths.
#' @param path The file to write.
#' @param format `"csv"` (the default) or `"parquet"`.
#' @param layout `"long"` (the default) or `"wide"`.
#' @param scenarios The scenario numbers of the columns of `x`, by default
#'   those the paths record, else `1, 2, ...`; a block of a larger set
#'   passes its own numbers.
#' @param seed What to record as the seed: `NULL` (not recorded), or a
#'   number, string or integer vector (such as a `.Random.seed`).
#' @param chunk_size Scenarios per block written (for Parquet, per row
#'   group); by default as many as make about a million rows.
#' @param exact For CSV, whether numbers are written to the last bit.
#' @param overwrite Whether an existing file at `path` is replaced (the
#'   default); `FALSE` refuses it. Either way the file at `path` is replaced
#'   only by a complete, checked file (see Writing safely).
#' @return `path`, invisibly.
#' @examples
#' set.seed(1)
#' rate <- sim_cir(100, horizon = 5, delta = 1/12, x0 = 0.02,
#'                 theta = c(0.015, 0.5, 0.08))
#' equity <- sim_gbm(100, 5, 1/12, S0 = 100, mu = 0.05, sigma = 0.15)
#' set <- scenario_set(rate = rate, equity = equity)
#' if (requireNamespace("data.table", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".csv")
#'   write_scenarios(set, file, seed = 1)
#'   cat(readLines(file, n = 12), sep = "\n")
#'   back <- data.table::fread(file, comment.char = "#")
#'   identical(back$value, as.data.frame(set)$value)  # TRUE
#' }
#' if (requireNamespace("nanoparquet", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".parquet")
#'   write_scenarios(set, file, format = "parquet", layout = "wide")
#'   back <- nanoparquet::read_parquet(file)
#'   identical(back$equity, as.vector(equity))      # TRUE
#' }
#' @export
write_scenarios <- function(x, path, format = c("csv", "parquet"), layout = c("long", "wide"),
                            scenarios = NULL, seed = NULL, chunk_size = NULL, exact = TRUE,
                            overwrite = TRUE) {
  call <- sys.call()
  if (!(inherits(x, "quorrin_set") || (inherits(x, "quorrin_paths") && is.matrix(x)))) {
    refuse("x", "a scenario set or paths", x, call)
  }
  if (!(is.character(path) && length(path) == 1 && !is.na(path) && nzchar(path))) {
    refuse("path", "the name of the file to write", path, call)
  }
  format <- check_choice(format, "format", c("csv", "parquet"), call)
  layout <- check_choice(layout, "layout", c("long", "wide"), call)
  if (!(isTRUE(exact) || isFALSE(exact))) refuse("exact", "TRUE or FALSE", exact, call)
  if (!(isTRUE(overwrite) || isFALSE(overwrite))) {
    refuse("overwrite", "TRUE or FALSE", overwrite, call)
  }
  if (!is.null(seed) && !((is.numeric(seed) || is.character(seed)) && length(seed) >= 1 &&
                          !anyNA(seed) && all(is.finite(seed) | is.character(seed)))) {
    refuse("seed", "NULL, or a number, string or integer vector that reproduces the scenarios",
           seed, call)
  }
  if (inherits(x, "quorrin_set")) refuse_started_set(x, call)
  factors <- if (inherits(x, "quorrin_set")) unclass(x) else list(value = x)
  if (is.null(names(factors))) names(factors) <- rep(NA_character_, length(factors))
  check_factor_names(names(factors), format, call)
  first <- factors[[1]]
  n <- ncol(first)
  scenarios <- file_scenarios(scenarios, factors, n, call)
  if (is.null(chunk_size)) {
    chunk_size <- max(1, floor(1e6 / (nrow(first) * length(factors))))
  } else if (!is_whole(chunk_size, 1)) {
    refuse("chunk_size", "NULL or a whole number of scenarios per block of at least 1",
           chunk_size, call)
  }
  need_package(if (format == "csv") "data.table" else "nanoparquet",
               sprintf("Writing %s files", toupper(format)), call)
  if (!inherits(x, "quorrin_set")) layout <- "wide"
  header <- scenario_header(factors, layout, scenarios, seed)
  check_header_size(header, call)
  blocks <- scenario_blocks(n, as.integer(chunk_size))
  frame_of <- function(columns) {
    factor_frame(lapply(factors, function(f) f[, columns, drop = FALSE]), layout,
                 scenarios[columns], call)
  }
  rows <- as.double(nrow(first)) * n * (if (layout == "long") length(factors) else 1)
  write <- if (format == "csv") csv_file else parquet_file
  write_beside(path.expand(path), overwrite,
               function(file) write(file, header, blocks, frame_of, rows, exact,
                                    if (layout == "long") 1 else length(factors)),
               function(file) if (format == "csv") check_csv(file, header, rows)
                              else check_parquet(file, rows), call)
  invisible(path)
}

# The CSV file: the header, the column names, then the blocks' frames one
# after another. Factor names are written as csv_names() has them, the
# other fields need no quotes.
csv_file <- function(file, header, blocks, frame_of, rows, exact, width) {
  for (b in seq_along(blocks)) {
    frame <- frame_of(blocks[[b]])
    if (b == 1) {
      writeLines(c(paste0("# ", names(header), ": ", header),
                   paste(csv_names(names(frame)), collapse = ",")), file)
    }
    if (exact) frame <- exact_columns(frame)
    if (is.factor(frame$factor)) levels(frame$factor) <- csv_names(levels(frame$factor))
    # One thread: data.table 1.18.6.1's threaded writer was seen to corrupt
    # R's protection stack and crash on these blocks (the long layout's
    # factor column); one thread costs little beside formatting the values.
    data.table::fwrite(frame, file, append = TRUE, col.names = FALSE, quote = FALSE,
                       nThread = 1L)
  }
}

# Names as CSV fields: quoted (with a quote doubled, as RFC 4180 has it) when
# a reader would otherwise split them (a comma), take them for missing
# ("NA") or trim them (a space at either end), or when they hold a quote.
csv_names <- function(names) {
  quoted <- grepl("[\",]", names) | grepl("^[[:space:]]|[[:space:]]$", names) | names == "NA"
  names[quoted] <- paste0("\"", gsub("\"", "\"\"", names[quoted], fixed = TRUE), "\"")
  names
}

# NULL when the CSV file has every line, the last one complete; else why not.
check_csv <- function(file, header, rows) {
  expected <- length(header) + 1 + rows
  found <- count_lines(file)
  if (found$lines == expected && found$complete) return(NULL)
  sprintf("the written file has %.0f of its %.0f lines%s.", found$lines, expected,
          if (found$complete) "" else ", the last one cut short")
}

# Values of the frame built for one call of nanoparquet's writer: the blocks
# of a part of at most this many values are written as row groups in one
# call.
# nanoparquet's append_parquet() reads the file's metadata and rewrites it,
# at a cost that grows with the file, so that appending block by block makes
# the cost per value grow with the number of blocks.
parquet_part_values <- 2^24

# The Parquet file: parts of whole blocks, each one call of nanoparquet's
# writer whose row groups are the blocks, the first with the schema and the
# header as key-value metadata, the others appended; `width` values a row.
parquet_file <- function(file, header, blocks, frame_of, rows, exact, width) {
  block_rows <- rows / sum(lengths(blocks)) * lengths(blocks)
  parts <- split(seq_along(blocks),
                 pmax(0, ceiling(cumsum(block_rows * width) / parquet_part_values) - 1))
  written <- 0L
  for (part in parts) {
    frame <- frame_of(unlist(blocks[part], use.names = FALSE))
    starts <- as.integer(cumsum(c(1, block_rows[part][-length(part)])))
    if (written == 0L) {
      # Columns that may hold NA, whether or not the first part has any.
      schema <- nanoparquet::infer_parquet_schema(frame)
      schema$repetition_type <- "OPTIONAL"
      nanoparquet::write_parquet(frame, file, schema = schema, row_groups = starts,
                                 metadata = stats::setNames(header, paste0("quorrin.", names(header))))
    } else {
      nanoparquet::append_parquet(frame, file, row_groups = c(1L, written + starts))
    }
    written <- written + nrow(frame)
    # Collected now, so that the next part does not meet this one's frame.
    rm(frame)
    gc(verbose = FALSE)
  }
}

# NULL when the Parquet file's metadata reads back with every row and the
# header; else why not.
check_parquet <- function(file, rows) {
  metadata <- tryCatch(nanoparquet::read_parquet_metadata(file), error = function(e) e)
  if (inherits(metadata, "error")) {
    return(sprintf("the written file does not read back as Parquet (%s).",
                   conditionMessage(metadata)))
  }
  found <- as.double(metadata$file_meta_data$num_rows)
  keys <- metadata$file_meta_data$key_value_metadata[[1]]$key
  if (!identical(found, rows)) {
    return(sprintf("the written file has %.0f of its %.0f rows.", found, rows))
  }
  if (!"quorrin.content" %in% keys) return("the written file lacks its header.")
  NULL
}

# The double columns of a frame as 17-digit text, which reads back as the
# same doubles; the time column, of few distinct values, as a factor of its
# values' text.
exact_columns <- function(frame) {
  for (name in names(frame)) {
    column <- frame[[name]]
    if (!is.double(column)) next
    frame[[name]] <- if (name == "time") {
      levels <- unique(column)
      structure(match(column, levels), levels = vapply(levels, exact_number, ""),
                class = "factor")
    } else {
      sprintf("%.17g", column)
    }
  }
  frame
}

# Stops with an error of class "quorrin_missing_package" when `package` is
# not installed; `purpose` says what needs it.
need_package <- function(package, purpose, call) {
  if (requireNamespace(package, quietly = TRUE)) return(invisible(TRUE))
  stop(errorCondition(sprintf(paste("%s needs the package %s, which is not installed;",
                                    "install it with install.packages(\"%s\")."),
                              purpose, package, package),
                      class = "quorrin_missing_package", call = call, package = package))
}
