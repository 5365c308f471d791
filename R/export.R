# Writing scenario sets and paths to CSV and Parquet files, block by block of
# scenarios, with a header that says what the file holds.

#' Write scenarios to a CSV or Parquet file
#'
#' Writes a scenario set ([scenario_set()]) or paths to a file in the long or
#' wide layout of [as.data.frame.quorrin_set()], one block of scenarios at a
#' time, so that the file's whole data frame is never held in memory. A
#' header records the package version, the layout, the factors and their
#' scenarios, the grid, each factor's model (as [path_model()] records it,
#' numbers to the last digit), the seed information given and the session's
#' random number generator kinds.
#'
#' \describe{
#'   \item{`"csv"`}{written by [data.table::fwrite()]. The header comes first,
#'     as lines `# key: value`, then a line of column names. Numbers are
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
#'   \item{`"parquet"`}{written by [nanoparquet::write_parquet()] and, for
#'     every further block, [nanoparquet::append_parquet()]; the header is
#'     the file's key-value metadata, with keys starting `quorrin.`. Values
#'     are stored as doubles, exactly, and the factor column as a dictionary
#'     of names. Read it back with `nanoparquet::read_parquet(path)` (or
#'     arrow, polars, DuckDB, Spark ...); the header with
#'     `nanoparquet::read_parquet_metadata(path)$file_meta_data$key_value_metadata[[1]]`.}
#' }
#' The file is replaced if it exists. Both writers are suggested packages:
#' without them the call ends in an error of class
#' `"quorrin_missing_package"` before anything is written.
#'
#' Nothing in the paths records the seed they were simulated from; pass what
#' reproduces them as `seed`. Inside [map_scenarios()], the block's own
#' L'Ecuyer-CMRG seed is `.Random.seed` as the block starts (save it before
#' simulating).
#'
#' @param x A scenario set or paths.
#' @param path The file to write.
#' @param format `"csv"` (the default) or `"parquet"`.
#' @param layout `"long"` (the default) or `"wide"`.
#' @param scenarios The scenario numbers of the columns of `x`, by default
#'   `1, 2, ...`; a block of a larger set passes its own numbers.
#' @param seed What to record as the seed: `NULL` (not recorded), or a
#'   number, string or integer vector (such as a `.Random.seed`).
#' @param chunk_size Scenarios per block written; by default as many as make
#'   about a million rows.
#' @param exact For CSV, whether numbers are written to the last bit.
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
                            scenarios = NULL, seed = NULL, chunk_size = NULL, exact = TRUE) {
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
  if (!is.null(seed) && !((is.numeric(seed) || is.character(seed)) && length(seed) >= 1)) {
    refuse("seed", "NULL, or a number, string or integer vector that reproduces the scenarios",
           seed, call)
  }
  factors <- if (inherits(x, "quorrin_set")) unclass(x) else list(value = x)
  first <- factors[[1]]
  n <- ncol(first)
  scenarios <- check_scenario_numbers(scenarios, n, call)
  if (is.null(chunk_size)) {
    chunk_size <- max(1, floor(1e6 / (nrow(first) * length(factors))))
  } else if (!is_whole(chunk_size, 1)) {
    refuse("chunk_size", "NULL or a whole number of scenarios per block of at least 1",
           chunk_size, call)
  }
  if (format == "csv" && any(grepl("#", names(factors), fixed = TRUE))) {
    bad_argument(sprintf(paste("Factor names written to CSV cannot contain \"#\", which marks",
                               "the header lines; rename `%s`."),
                         grep("#", names(factors), fixed = TRUE, value = TRUE)[1]), call)
  }
  need_package(if (format == "csv") "data.table" else "nanoparquet",
               sprintf("Writing %s files", toupper(format)), call)
  if (!inherits(x, "quorrin_set")) layout <- "wide"
  header <- scenario_header(factors, layout, scenarios, seed)
  write_block <- if (format == "csv") csv_writer(path, header, exact) else parquet_writer(path, header)
  for (block in scenario_blocks(n, as.integer(chunk_size))) {
    parts <- lapply(factors, function(f) f[, block, drop = FALSE])
    write_block(factor_frame(parts, layout, scenarios[block], call))
  }
  invisible(path)
}

# A function that writes one block's frame; the first call also starts the
# file with its header.
csv_writer <- function(path, header, exact) {
  started <- FALSE
  function(frame) {
    if (!started) writeLines(paste0("# ", names(header), ": ", header), path)
    if (exact) frame <- exact_columns(frame)
    # One thread: data.table 1.18.6.1's threaded writer was seen to corrupt
    # R's protection stack and crash on these blocks (the long layout's
    # factor column); one thread costs little beside formatting the values.
    data.table::fwrite(frame, path, append = TRUE, col.names = !started, nThread = 1L)
    started <<- TRUE
  }
}

parquet_writer <- function(path, header) {
  started <- FALSE
  function(frame) {
    if (!started) {
      if (file.exists(path)) unlink(path)
      # Columns that may hold NA, whether or not the first block has any.
      schema <- nanoparquet::infer_parquet_schema(frame)
      schema$repetition_type <- "OPTIONAL"
      nanoparquet::write_parquet(frame, path, schema = schema,
                                 metadata = stats::setNames(header, paste0("quorrin.", names(header))))
      started <<- TRUE
    } else {
      nanoparquet::append_parquet(frame, path,
                                  options = nanoparquet::parquet_options(keep_row_groups = TRUE))
    }
  }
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

# The header of a file: named strings.
scenario_header <- function(factors, layout, scenarios, seed) {
  grid <- grid_of_paths(factors[[1]])
  contiguous <- identical(scenarios, seq(scenarios[1], length.out = length(scenarios)))
  models <- vapply(factors, function(f) describe_record(path_model(f), exact_number), "")
  seed_text <- if (is.null(seed)) {
    "not recorded"
  } else if (is.numeric(seed)) {
    paste(vapply(seed, exact_number, ""), collapse = " ")
  } else {
    paste(seed, collapse = " ")
  }
  header <- c(content = "Quorrin scenarios",
              version = getNamespaceVersion("Quorrin")[[1]],
              layout = layout,
              factors = paste(names(factors), collapse = ", "),
              scenarios = sprintf("%d%s", length(scenarios),
                                  if (contiguous) sprintf(", numbered %d to %d", scenarios[1],
                                                          scenarios[length(scenarios)])
                                  else sprintf(", numbered from %d", min(scenarios))),
              grid = sprintf("start %s, end %s, frequency %s, %d time points",
                             exact_number(grid$start), exact_number(grid$end),
                             exact_number(grid$frequency), grid$points),
              stats::setNames(models, paste0("model.", names(factors))),
              seed = seed_text,
              rng_kind = paste(RNGkind(), collapse = ", "),
              r_version = R.version.string,
              written = format(Sys.time(), "%Y-%m-%d %H:%M:%S UTC", tz = "UTC"))
  gsub("[\r\n]+", " ", header)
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
