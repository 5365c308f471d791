# The scenario model in a file's header, and back: the model, its
# correlation matrix, its measure and the run that simulated it, written as
# one line of a restricted R syntax (list(), c(), strings, TRUE, FALSE,
# NULL and numbers, every double in hexadecimal, which reads back exactly),
# read back by walking the parsed line, never by evaluating it, and made
# again through the models' own constructors, which check every value.

record_format <- 1

# The header's line for a set carrying `model` and `run`; `seed` is the seed
# given to write_scenarios(), recorded when the run has none.
scenario_model_text <- function(model, run, seed) {
  run_seed <- run$seed
  if (is.null(run_seed) && is.null(run$rng) && is.numeric(seed) && length(seed) == 1) {
    run_seed <- seed
  }
  record <- list(format = record_format, measure = model$measure,
                 factors = lapply(model$factors, model_record),
                 cor = list(drivers = rownames(model$cor), values = as.vector(model$cor)),
                 run = if (!is.null(run)) list(
                   nsim = run$nsim, horizon = run$horizon, delta = run$delta,
                   seed = run_seed, streams = run$rng$seed,
                   stream_algorithm = if (!is.null(run$rng))
                     recorded_stream_algorithm(run$rng$algorithm),
                   antithetic = run$antithetic,
                   chunk_size = run$chunk_size, rng_kind = run$rng_kind,
                   scenarios = if (!identical(run$columns, seq_len(run$nsim))) run$columns))
  record_text(record)
}

# A declared model as plain values: its fields but the grid's and the
# streams', its curve by its points, a jump law by its parameters.
model_record <- function(model) {
  m <- unclass(model)
  fields <- setdiff(names(m), c("model", "scheme", "parameters", "delta", "shift", "rng",
                                "scenarios"))
  c(list(model = m$model, scheme = m$scheme, parameters = lapply(m$parameters, value_record),
         curve = curve_record(m$shift$curve)),
    lapply(m[fields], value_record))
}

value_record <- function(x) {
  if (inherits(x, "quorrin_model")) return(model_record(x))
  if (inherits(x, "quorrin_jumps")) return(c(list(law = x$model), unclass(x)[names(x) != "model"]))
  if (is.list(x)) return(lapply(unclass(x), value_record))
  x
}

# A curve by its points and the log discount factors its spline joins, or,
# for a curve its constructor builds from other inputs (a `construction`:
# the constructor's name and the arguments that make it again), by those.
curve_record <- function(curve) {
  if (is.null(curve)) return(NULL)
  if (!is.null(curve$construction)) return(curve$construction)
  knots <- environment(curve$minus_log_discount)$y0
  knots <- if (is.double(knots) && length(knots) == length(curve$maturities) + 1) knots[-1]
           else curve$maturities * curve$yields
  list(maturities = curve$maturities, yields = curve$yields, discounts = curve$discounts,
       knots = knots)
}

# Plain values as one line of R syntax.
record_text <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.list(x)) {
    labels <- names(x)
    items <- vapply(x, record_text, "")
    if (!is.null(labels)) items <- paste(encodeString(labels, quote = "\""), "=", items)
    return(sprintf("list(%s)", paste(items, collapse = ", ")))
  }
  if (is.logical(x) && !anyNA(x)) {
    items <- ifelse(x, "TRUE", "FALSE")
  } else if (is.numeric(x) && all(is.finite(x))) {
    items <- sprintf("%a", as.double(x))
  } else if (is.character(x) && !anyNA(x)) {
    items <- encodeString(x, quote = "\"")
  } else {
    stop("internal: a value of the scenario record cannot be written")
  }
  if (length(items) == 1) items else sprintf("c(%s)", paste(items, collapse = ", "))
}

# The value of a record line: its parse tree walked, with list(), c(),
# unary minus on numbers and single constants alone.
parse_record <- function(text, call) {
  if (!(is.character(text) && length(text) == 1 && !is.na(text) && nchar(text) <= 1e6)) {
    bad_record("its scenario model is not one line of at most a million characters.", call)
  }
  tree <- tryCatch(str2lang(text), error = function(e) {
    bad_record(sprintf("its scenario model does not parse (%s).", conditionMessage(e)), call)
  })
  record_value(tree, 0L, call)
}

record_value <- function(node, depth, call) {
  refuse_node <- function(what) {
    bad_record(sprintf(paste("its scenario model holds %s, which a record does not (only",
                             "list(), c(), strings, numbers, TRUE, FALSE and NULL)."), what),
               call)
  }
  if (depth > 32) refuse_node("values nested too deeply")
  if (is.null(node)) return(NULL)
  if (is.atomic(node)) {
    if (length(node) != 1 || is.na(node) || is.complex(node) || is.raw(node)) {
      refuse_node("a constant of another kind")
    }
    return(node)
  }
  if (!is.call(node) || !is.symbol(node[[1]])) {
    refuse_node(sprintf("`%s`", paste(deparse(node, nlines = 1L), collapse = "")))
  }
  head <- as.character(node[[1]])
  arguments <- as.list(node)[-1]
  if (any(vapply(arguments, function(a) identical(a, quote(expr = )), logical(1)))) {
    refuse_node("an empty argument")
  }
  values <- lapply(arguments, record_value, depth + 1L, call)
  labels <- names(arguments)
  if (head == "-" && length(values) == 1 && is.numeric(values[[1]]) && length(values[[1]]) == 1) {
    return(-values[[1]])
  }
  if (head == "c" && is.null(labels) && length(values) > 0 &&
      all(vapply(values, function(v) is.atomic(v) && length(v) == 1, logical(1))) &&
      length(unique(vapply(values, function(v) class(v)[1], ""))) == 1) {
    return(unlist(values))
  }
  if (head == "list") {
    names(values) <- labels
    return(values)
  }
  refuse_node(sprintf("a call of `%s`", head))
}

bad_record <- function(message, call) {
  stop(errorCondition(paste("The file's header cannot give a scenario model:", message),
                      class = c("quorrin_bad_record", "quorrin_bad_argument"), call = call))
}

#' The scenario model a file was simulated from
#'
#' Reads back from the header of a file written by [write_scenarios()] the
#' [scenario_model()] of the set it holds: every factor's declared model
#' (every number exactly, a fitted curve by its points), the correlation
#' matrix and the measure, with how the set was simulated, so that the file
#' can be made again. The header's line is read as data, never evaluated:
#' only lists, vectors, strings, numbers, `TRUE`, `FALSE` and `NULL` are
#' accepted, and the models are made again by their constructors
#' ([ou_model()], [cir_model()], [gbm_model()], [fx_model()], ...), which
#' check every value; anything else ends in an error of class
#' `"quorrin_bad_record"` (also `"quorrin_bad_argument"`). A set simulated
#' under streams of another stream algorithm (see [streams()]) than this
#' version's gives a warning of class `"quorrin_stream_algorithm"`: its model
#' is read back, but simulating it gives other numbers.
#' Only a regular file is read (a directory, a device, a FIFO or a socket is
#' refused with an error of class `"quorrin_bad_argument"`), its header in pieces of
#' bounded size: a header line longer than 64 MiB or a key given twice is
#' refused (class `"quorrin_bad_file"`), and so is a run whose values
#' [simulate()] would refuse (such as `nsim = -5` or `delta = 0`).
#'
#' @param file A CSV or Parquet file written by [write_scenarios()] from a
#'   set made by [simulate.quorrin_scenario_model()]. Parquet needs the
#'   package \pkg{nanoparquet} (an error of class
#'   `"quorrin_missing_package"` without it).
#' @return The scenario model, with the attribute `"simulate"`: the
#'   arguments of [simulate.quorrin_scenario_model()] that made the set
#'   (`nsim`, `horizon`, `delta`, `seed` or `rng`, `antithetic`,
#'   `chunk_size`, and under streams the `scenarios` of a part of the set;
#'   under R's generators the file's `scenario` column says which scenarios
#'   of the simulated set it holds),
#'   so that `do.call(simulate, c(list(model), attr(model, "simulate")))`
#'   makes the file's numbers again; and, for a set made under R's
#'   generators, the attribute `"rng_kind"`, the [RNGkind()] it was made
#'   with. A seed not recorded is `NULL` (R's generators then cannot make
#'   the set again; give `seed` to [simulate()] or [write_scenarios()]).
#' @seealso [write_scenarios()], [simulate.quorrin_scenario_model()].
#' @examples
#' model <- scenario_model(rate = ou_model(c(0.006, 0.3, 0.01), x0 = 0.02),
#'                         equity = gbm_model(0.2, S0 = 100))
#' set <- simulate(model, 20, seed = 3, horizon = 2, delta = 1/4)
#' if (requireNamespace("data.table", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".csv")
#'   write_scenarios(set, file)
#'   back <- scenario_model_from(file)
#'   again <- do.call(simulate, c(list(back), attr(back, "simulate")))
#'   identical(unclass(again$equity)[, ], unclass(set$equity)[, ])  # TRUE
#' }
#' @export
scenario_model_from <- function(file) {
  call <- sys.call()
  header <- file_header(file, call)
  if (is.na(header["scenario_model"])) {
    bad_record(paste("its set was not simulated from a scenario model (write the set that",
                     "simulate() of a scenario_model() returns)."), call)
  }
  scenario_model_of(parse_record(header[["scenario_model"]], call), call)
}

# The header of a file written by write_scenarios(), as named strings, once
# `file` is checked to name a regular file; each key at most once.
file_header <- function(file, call) {
  if (!(is.character(file) && length(file) == 1 && !is.na(file) && nzchar(file))) {
    refuse("file", "the name of a file written by write_scenarios()", file, call)
  }
  path <- path.expand(file)
  reason <- unreadable_reason(path)
  if (!is.null(reason)) {
    bad_argument(sprintf(paste("`file` must be an existing file, a regular one (not a directory,",
                               "device, FIFO or socket); \"%s\" is not: %s."), file, reason), call)
  }
  header <- if (is_parquet_file(path)) parquet_header(path, call) else csv_header(path, call)
  if (!identical(unname(header["content"]), "Quorrin scenarios")) {
    bad_record(sprintf("\"%s\" is not a file written by write_scenarios().", file), call)
  }
  twice <- unique(names(header)[duplicated(names(header))])
  if (length(twice)) {
    bad_file(sprintf(paste("its header gives the key `%s` more than once; write_scenarios()",
                           "writes each key once, so the file was changed since."), twice[1]),
             call = call)
  }
  header
}

bad_file <- function(..., call) {
  stop(errorCondition(paste("The file cannot be read:", ...),
                      class = c("quorrin_bad_file", "quorrin_bad_argument"), call = call))
}

is_parquet_file <- function(path) {
  connection <- file(path, "rb")
  on.exit(close(connection))
  identical(readBin(connection, "raw", 4L), charToRaw("PAR1"))
}

# The bounds of a CSV header: its lines are read in pieces of bytes, and a
# line longer than header_line_bytes (or more lines than header_most_lines)
# is refused before more is read, so that a hostile file cannot make memory
# grow without end. write_scenarios() refuses to write a longer header line.
header_line_bytes <- 2^26
header_most_lines <- 10000L
header_piece <- 65536L

# The "# key: value" lines at the top of a CSV file, as named strings with
# the attribute `lines`, their number: read up to the first line that does
# not start with "# " (the column names), which is known by its first two
# bytes, however long it is.
csv_header <- function(path, call) {
  lines <- csv_header_lines(path, call)
  structure(header_values(lines), lines = length(lines))
}

csv_header_lines <- function(path, call) {
  connection <- file(path, "rb")
  on.exit(close(connection))
  lines <- character()
  line <- list()
  size <- 0
  # Adds bytes to the line; FALSE once the line is known not to be a
  # header line.
  add <- function(bytes) {
    line[[length(line) + 1L]] <<- bytes
    size <<- size + length(bytes)
    if (size >= 2 && !identical(unlist(line[1:min(2L, length(line))], use.names = FALSE)[1:2],
                                charToRaw("# "))) {
      return(FALSE)
    }
    if (size > header_line_bytes) {
      bad_file(sprintf(paste("its header line %d is longer than %.0f bytes, the most a",
                             "header line of write_scenarios() holds."),
                       length(lines) + 1L, header_line_bytes), call = call)
    }
    TRUE
  }
  finish <- function() {
    if (length(lines) >= header_most_lines) {
      bad_file(sprintf("its header has more than %d lines.", header_most_lines), call = call)
    }
    lines <<- c(lines, header_text(unlist(line, use.names = FALSE), call))
    line <<- list()
    size <<- 0
  }
  repeat {
    piece <- readBin(connection, "raw", header_piece)
    if (!length(piece)) {
      if (size >= 2) finish()
      break
    }
    from <- 1L
    for (end in which(piece == as.raw(10L))) {
      if (!add(piece[seq.int(from, length.out = end - from)]) || size < 2) {
        return(lines)
      }
      finish()
      from <- end + 1L
    }
    if (from <= length(piece) && !add(piece[from:length(piece)])) break
  }
  lines
}

# A header line's bytes as text, without its "# " and a carriage return.
header_text <- function(bytes, call) {
  if (any(bytes == as.raw(0L))) bad_file("its header holds a zero byte.", call = call)
  n <- length(bytes)
  if (bytes[n] == as.raw(13L)) bytes <- bytes[-n]
  substring(rawToChar(bytes), 3L)
}

parquet_header <- function(path, call) {
  need_package("nanoparquet", "Reading the header of a Parquet file", call)
  metadata <- tryCatch(nanoparquet::read_parquet_metadata(path), error = function(e) {
    bad_record(sprintf("it does not read as Parquet (%s).", conditionMessage(e)), call)
  })
  pairs <- metadata$file_meta_data$key_value_metadata[[1]]
  ours <- startsWith(pairs$key, "quorrin.")
  stats::setNames(pairs$value[ours], substring(pairs$key[ours], nchar("quorrin.") + 1L))
}

# "key: value" strings as a named vector.
header_values <- function(lines) {
  at <- regexpr(": ", lines, fixed = TRUE)
  kept <- at > 0
  stats::setNames(substring(lines[kept], at[kept] + 2L), substring(lines[kept], 1L, at[kept] - 1L))
}

# The scenario model of a parsed record, made by the constructors.
scenario_model_of <- function(record, call) {
  if (!(is.list(record) && identical(record$format, record_format) && is.list(record$factors) &&
        is.list(record$cor) && is.character(record$measure))) {
    bad_record("its scenario model is not a record of this version's format.", call)
  }
  rebuild <- function(code) {
    tryCatch(code, error = function(e) {
      if (inherits(e, "quorrin_bad_record")) stop(e)
      bad_record(sprintf("its values are refused: %s", conditionMessage(e)), call)
    })
  }
  factors <- rebuild(lapply(record$factors, model_of, call))
  drivers <- record$cor$drivers
  values <- record$cor$values
  if (!(is.character(drivers) && is.numeric(values) && length(values) == length(drivers)^2)) {
    bad_record("its correlation matrix is not a square matrix of the drivers.", call)
  }
  cor <- matrix(as.double(values), length(drivers), dimnames = list(drivers, drivers))
  model <- rebuild(do.call(scenario_model, c(factors, list(cor = cor, measure = record$measure))))
  run <- record$run
  if (!is.null(run)) {
    if (!is.list(run)) bad_record("its run is not a record.", call)
    rebuild(check_run(run, call))
    if (!is.null(run$streams)) check_file_stream_algorithm(run$stream_algorithm, call)
    attr(model, "simulate") <- Filter(Negate(is.null), list(
      nsim = run$nsim, horizon = run$horizon, delta = run$delta, seed = run$seed,
      rng = if (!is.null(run$streams)) rebuild(streams(run$streams)),
      antithetic = run$antithetic, chunk_size = run$chunk_size,
      scenarios = if (!is.null(run$streams)) run$scenarios))
    attr(model, "rng_kind") <- run$rng_kind
  }
  model
}

# The run's values, checked as simulate() checks them.
check_run <- function(run, call) {
  if (!is_whole(run$nsim, 1)) {
    refuse("nsim", "a whole number of scenarios of at least 1", run$nsim, call)
  }
  grid_of(run$horizon, run$delta, call)
  if (!is.null(run$antithetic) && !(isTRUE(run$antithetic) || isFALSE(run$antithetic))) {
    refuse("antithetic", "TRUE or FALSE", run$antithetic, call)
  }
  if (!is.null(run$seed) && !is_whole(run$seed, -.Machine$integer.max)) {
    refuse("seed", "NULL or a whole number for set.seed()", run$seed, call)
  }
  if (!is.null(run$chunk_size)) {
    if (!is_whole(run$chunk_size, 1, highest = Inf)) {
      refuse("chunk_size", "NULL or a whole number of scenarios per block of at least 1",
             run$chunk_size, call)
    }
    check_block_count(run$nsim, run$chunk_size, call)
  }
  if (!is.null(run$streams)) {
    check_rng(streams(run$streams), call)
    if (!is.null(run$scenarios)) check_scenario_subset(run$scenarios, run$nsim, call)
  }
  invisible(run)
}

# A file's numbers made by another stream algorithm than this version's
# cannot be made again from its model: said, the model still returned.
check_file_stream_algorithm <- function(algorithm, call) {
  algorithm <- recorded_stream_algorithm(algorithm)
  if (is_number(algorithm) && algorithm == stream_algorithm) return(invisible(TRUE))
  warning(warningCondition(sprintf(paste(
    "The file's numbers were made by stream algorithm %s; this version of Quorrin draws",
    "algorithm %d, so simulating the model read back gives other numbers than the",
    "file's. Use the version that wrote the file to make them again."),
    describe(algorithm), stream_algorithm),
    class = "quorrin_stream_algorithm", call = call))
  invisible(FALSE)
}

# A declared model of a record, by the exported constructor of its kind
# (`<model>_model()`), whose record must be the one read: a field the
# constructor does not take would otherwise be lost.
model_of <- function(record, call) {
  kind <- record$model
  constructor <- if (is.character(kind) && length(kind) == 1 && grepl("^[a-z][a-z0-9]*$", kind)) {
    paste0(kind, "_model")
  }
  if (is.null(constructor) || constructor %in% c("scenario_model", "path_model") ||
      !(constructor %in% getNamespaceExports("Quorrin"))) {
    bad_record(sprintf("it names a model of no known kind (%s).", describe(kind)), call)
  }
  f <- get(constructor, envir = asNamespace("Quorrin"))
  takes <- names(formals(f))
  fields <- c(as.list(record$parameters),
              record[setdiff(names(record), c("model", "scheme", "parameters", "curve"))])
  fields <- fields[!vapply(fields, is.null, logical(1)) & names(fields) %in% takes]
  arguments <- lapply(fields, argument_of, call)
  if ("method" %in% takes) arguments$method <- record$scheme
  if ("curve" %in% takes && !is.null(record$curve)) arguments$curve <- curve_of(record$curve, call)
  model <- do.call(f, arguments)
  if (!is_declared_model(model) ||
      !identical(record_text(model_record(model)), record_text(record))) {
    bad_record(sprintf("its %s model does not read back as written.", kind), call)
  }
  model
}

argument_of <- function(value, call) {
  if (!is.list(value)) return(value)
  if (!is.null(value$model) && !is.null(value$parameters)) return(model_of(value, call))
  if (identical(value$law, "lognormal") || identical(value$law, "double_exp")) {
    law <- get(paste0("jumps_", value$law), envir = asNamespace("Quorrin"))
    return(do.call(law, value[names(value) != "law"]))
  }
  bad_record("it holds a value of no known kind.", call)
}

# A curve made again by its exported constructor (`<name>_curve()`) from
# the recorded arguments.
constructed_curve <- function(record, call) {
  name <- record$constructor
  if (!(is.character(name) && length(name) == 1 && grepl("^[a-z_]+_curve$", name) &&
        name %in% getNamespaceExports("Quorrin") && is.list(record$arguments))) {
    bad_record(sprintf("its curve names no known constructor (%s).", describe(name)), call)
  }
  arguments <- record$arguments[!vapply(record$arguments, is.null, logical(1))]
  # A curve built on another (a survival curve on its discounting curve).
  if (is.list(arguments$curve)) arguments$curve <- curve_of(arguments$curve, call)
  curve <- tryCatch(do.call(get(name, envir = asNamespace("Quorrin")), arguments),
                    error = function(e) {
                      bad_record(sprintf("its curve is not made again (%s).",
                                         conditionMessage(e)), call)
                    })
  if (!inherits(curve, "quorrin_curve")) bad_record("its curve is not made again.", call)
  curve
}

# The curve of recorded points, with the spline through the recorded log
# discount factors (a curve made from discount factors would not be made
# again exactly from its yields).
curve_of <- function(record, call) {
  if (!is.null(record$constructor)) return(constructed_curve(record, call))
  m <- record$maturities
  knots <- record$knots
  if (!(is.double(m) && is.double(knots) && length(knots) == length(m) &&
        all(is.finite(knots)))) {
    bad_record("its curve is not a set of points.", call)
  }
  check_curve_maturities(m, call)
  curve <- structure(list(maturities = m, yields = record$yields, discounts = record$discounts,
                          minus_log_discount = stats::splinefun(c(0, m), c(0, knots),
                                                                method = "monoH.FC")),
                     class = "quorrin_curve")
  check_curve_contents(curve, call)
  curve
}
