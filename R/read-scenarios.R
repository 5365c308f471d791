# Reading back a file of write_scenarios(): the set, its scenario numbers
# and its scenario model, with the rows checked against what the header
# says the file holds.

#' Read scenarios back from a CSV or Parquet file
#'
#' Reads a file written by [write_scenarios()], in either layout, back into
#' a scenario set ([scenario_set()]): one factor per name of the header, on
#' the header's grid, with the values exactly as written (with `exact =
#' TRUE` for CSV, the default; Parquet always). A file of paths gives a set
#' of one factor, `value`. The file is checked against its header before
#' anything is returned: its columns, the scenario numbers and time points
#' of every row, the factor names, and its number of rows, so that a file
#' cut short (by a full disk, a copy that stopped) or changed is refused
#' with an error of class `"quorrin_bad_file"` (also `"quorrin_bad_argument"`)
#' that gives the rows found and expected.
#'
#' Only a regular file is read (a directory, a device, a FIFO or a socket is
#' refused), and the header is read in pieces of bounded size: a header
#' line longer than 64 MiB, more than 10,000 header lines, or a key given
#' twice is refused. CSV is read with [data.table::fread()] and Parquet
#' with [nanoparquet::read_parquet()], both suggested packages: without
#' the one needed the call ends in an error of class
#' `"quorrin_missing_package"`.
#'
#' @param file A CSV or Parquet file written by [write_scenarios()].
#' @return A scenario set whose paths carry no model record (the header's
#'   model lines are descriptions), with the attribute `"scenarios"`, the
#'   file's scenario numbers (integers, in the order of the columns), and,
#'   for a set simulated from a [scenario_model()], the attribute
#'   `"scenario_model"`, the model [scenario_model_from()] gives. Writing
#'   the set again with `scenarios = attr(set, "scenarios")` gives the same
#'   rows. A file with the header's `weights` gives a weighted set,
#'   `attr(set, "weights")` the weights as written (see [reduce_scenarios()]).
#' @seealso [write_scenarios()], [scenario_model_from()].
#' @examples
#' model <- scenario_model(rate = ou_model(c(0.006, 0.3, 0.01), x0 = 0.02),
#'                         equity = gbm_model(0.2, S0 = 100))
#' set <- simulate(model, 20, seed = 3, horizon = 2, delta = 1/4)
#' if (requireNamespace("data.table", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".csv")
#'   write_scenarios(set, file)
#'   back <- read_scenarios(file)
#'   identical(unclass(back$equity)[, ], unclass(set$equity)[, ])  # TRUE
#'   attr(back, "scenarios")
#' }
#' @export
read_scenarios <- function(file) {
  call <- sys.call()
  header <- file_header(file, call)
  path <- path.expand(file)
  parquet <- is_parquet_file(path)
  need_package(if (parquet) "nanoparquet" else "data.table",
               sprintf("Reading %s files", if (parquet) "Parquet" else "CSV"), call)
  shape <- file_shape(header, call)
  frame <- if (parquet) parquet_frame(path, shape, call)
           else csv_frame(path, attr(header, "lines"), shape, call)
  set <- set_of_frame(frame, shape, call)
  if (!is.na(header["scenario_model"])) {
    attr(set, "scenario_model") <- scenario_model_of(parse_record(header[["scenario_model"]],
                                                                  call), call)
  }
  if (!is.na(header["weights"])) {
    attr(set, "weights") <- weights_of_header(header[["weights"]], shape$n, call)
  }
  set
}

# What the header says the file holds: the layout, the factor names, the
# number of scenarios (and the header's text of their numbers) and the grid.
file_shape <- function(header, call) {
  keys <- c("layout", "factors", "scenarios", "grid")
  missing <- keys[is.na(header[keys])]
  if (length(missing)) bad_file(sprintf("its header lacks the key `%s`.", missing[1]), call = call)
  layout <- header[["layout"]]
  factors <- csv_fields(header[["factors"]], ", ")
  count <- suppressWarnings(as.double(sub(",.*$", "", header[["scenarios"]])))
  grid <- regmatches(header[["grid"]], regexec(paste0(
    "^start (\\S+), end (\\S+), frequency (\\S+), ([0-9]+) time points$"), header[["grid"]]))[[1]]
  numbers <- suppressWarnings(as.double(grid[-1]))
  if (!(layout %in% c("long", "wide")) || !length(factors) || anyNA(factors) ||
      any(factors == "") || anyDuplicated(factors) || !is_whole(count, 1) ||
      length(numbers) != 4 || anyNA(numbers) || !all(is.finite(numbers)) || numbers[3] <= 0 ||
      !is_whole(numbers[4], 1)) {
    bad_file("its header's layout, factors, scenarios or grid are not those write_scenarios()",
             "writes.", call = call)
  }
  points <- numbers[4]
  width <- if (layout == "long") length(factors) else 1
  list(layout = layout, factors = factors, n = count, scenarios = header[["scenarios"]],
       start = numbers[1], frequency = numbers[3], points = points,
       rows = count * points * width, per_scenario = points * width)
}

# Fields separated by `separator`, each as csv_names() writes it; NULL when
# the text is not such fields.
csv_fields <- function(text, separator) {
  fields <- character()
  rest <- text
  repeat {
    if (startsWith(rest, "\"")) {
      quoted <- regmatches(rest, regexpr("^\"([^\"]|\"\")*\"", rest))
      if (!length(quoted)) return(NULL)
      fields <- c(fields, gsub("\"\"", "\"", substr(quoted, 2L, nchar(quoted) - 1L),
                               fixed = TRUE))
      rest <- substring(rest, nchar(quoted) + 1L)
    } else {
      at <- regexpr(separator, rest, fixed = TRUE)
      fields <- c(fields, if (at < 0) rest else substr(rest, 1L, at - 1L))
      rest <- if (at < 0) "" else substring(rest, at)
    }
    if (!nzchar(rest)) return(fields)
    if (!startsWith(rest, separator)) return(NULL)
    rest <- substring(rest, nchar(separator) + 1L)
  }
}

# The columns the file must have, in order.
file_columns <- function(shape) {
  if (shape$layout == "long") c("scenario", "time", "factor", "value")
  else c("scenario", "time", shape$factors)
}

# The CSV rows after the header's `lines` lines, each column of its type; a
# warning of the reader (a row cut short, a field of another type) refuses
# the file, and so does a last line without its line break.
csv_frame <- function(path, lines, shape, call) {
  columns <- file_columns(shape)
  classes <- c("integer", "double", if (shape$layout == "long") c("character", "double")
                                    else rep("double", length(shape$factors)))
  frame <- tryCatch(
    data.table::fread(path, skip = lines, header = TRUE, sep = ",", quote = "\"",
                      colClasses = classes, na.strings = "NA", strip.white = FALSE,
                      showProgress = FALSE, data.table = FALSE),
    error = function(e) e, warning = function(w) w)
  if (inherits(frame, "condition")) {
    bad_file(sprintf("its rows do not read as the header says (%s).", conditionMessage(frame)),
             call = call)
  }
  if (!last_byte_is_newline(path)) {
    bad_file("its last line is cut short (the file was not completely written or copied).",
             call = call)
  }
  # fread() of data.table 1.18 keeps the doubled quotes of a quoted name.
  read <- names(frame)
  same <- length(read) == length(columns) && all(read == columns | read == doubled(columns))
  if (!same) refuse_columns(read, columns, call)
  names(frame) <- columns
  frame
}

doubled <- function(names) gsub("\"", "\"\"", names, fixed = TRUE)

last_byte_is_newline <- function(path) {
  size <- file.size(path)
  connection <- file(path, "rb")
  on.exit(close(connection))
  seek(connection, size - 1)
  identical(readBin(connection, "raw", 1L), as.raw(10L))
}

parquet_frame <- function(path, shape, call) {
  frame <- tryCatch(nanoparquet::read_parquet(path), error = function(e) {
    bad_file(sprintf("it does not read as Parquet (%s).", conditionMessage(e)), call = call)
  })
  frame <- as.data.frame(frame)
  if (!identical(names(frame), file_columns(shape))) {
    refuse_columns(names(frame), file_columns(shape), call)
  }
  if (shape$layout == "long") frame$factor <- as.character(frame$factor)
  frame
}

refuse_columns <- function(read, columns, call) {
  bad_file(sprintf("its columns are %s, where its header says %s.",
                   paste(encodeString(read, quote = "\""), collapse = ", "),
                   paste(encodeString(columns, quote = "\""), collapse = ", ")), call = call)
}

# The set of the frame's values, once its rows are those of the header: as
# many, each scenario's rows together in the header's order of numbers, the
# grid's time points and the factors in order.
set_of_frame <- function(frame, shape, call) {
  rows <- nrow(frame)
  if (rows != shape$rows) {
    bad_file(sprintf(paste("it has %s rows, where its header says %s (%s scenarios of %s time",
                           "points%s): the file is cut short or was changed."),
                     big_count(rows), big_count(shape$rows), big_count(shape$n),
                     big_count(shape$points),
                     if (shape$layout == "long") sprintf(" and %d factors", length(shape$factors))
                     else ""), call = call)
  }
  per <- shape$per_scenario
  scenario <- frame$scenario
  numbers <- scenario[seq.int(1, rows, by = per)]
  if (!is.integer(scenario) || anyNA(scenario) || any(numbers < 1) ||
      !identical(scenario, rep.int(numbers, rep.int(per, length(numbers)))) ||
      !identical(describe_scenarios(numbers), shape$scenarios)) {
    bad_file("its scenario column does not hold the scenarios its header lists, each in one",
             "run of rows.", call = call)
  }
  template <- structure(numeric(shape$points), tsp = c(shape$start, shape$start +
                          (shape$points - 1) / shape$frequency, shape$frequency), class = "ts")
  times <- as.numeric(stats::time(template))
  expected <- rep.int(rep(times, each = per / shape$points), shape$n)
  if (!is.double(frame$time) || anyNA(frame$time) ||
      !isTRUE(all.equal(frame$time, expected, tolerance = 1e-13, check.attributes = FALSE))) {
    bad_file("its time column does not hold the time points of its header's grid.", call = call)
  }
  k <- length(shape$factors)
  if (shape$layout == "long") {
    at <- rep_len(seq_len(k), rows)
    named <- frame$factor
    if (anyNA(named) || !all(named == shape$factors[at] | named == doubled(shape$factors)[at])) {
      bad_file("its factor column does not name the header's factors in order.", call = call)
    }
    values <- frame$value
    factors <- lapply(seq_len(k), function(f) values[seq.int(f, rows, by = k)])
  } else {
    factors <- lapply(shape$factors, function(name) frame[[name]])
  }
  names(factors) <- shape$factors
  factors <- lapply(factors, function(v) {
    values <- matrix(as.double(v), shape$points, shape$n)
    attributes(values) <- paths_attributes(values, shape$start, shape$frequency)
    values
  })
  structure(factors, class = "quorrin_set", scenarios = numbers)
}
