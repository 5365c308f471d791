# The header of a written file: what it holds and everything needed to make
# it again, as named strings (CSV "# key: value" lines, Parquet key-value
# metadata).

# At most this many runs of consecutive scenario numbers are listed in the
# header; the scenario column holds every number in any case.
header_runs <- 100L

scenario_header <- function(factors, layout, scenarios, seed) {
  grid <- grid_of_paths(factors[[1]])
  records <- lapply(factors, path_model)
  models <- vapply(records, function(r) {
    text <- describe_record(r, exact_number, full = TRUE)
    if (!is.null(r) && !identical(r$delta, 1 / grid$frequency)) {
      text <- paste0(text, "; simulated with step ", exact_number(r$delta))
    }
    text
  }, "")
  model <- attr(factors, "scenario_model", exact = TRUE)
  run <- attr(factors, "scenario_run", exact = TRUE)
  weights <- set_weights(factors)
  # A set of a scenario model was simulated as a whole, its deflator too.
  sources <- if (is.null(run$rng)) records else list(list(rng = run$rng))
  header <- c(content = "Quorrin scenarios",
              version = getNamespaceVersion("Quorrin")[[1]],
              layout = layout,
              factors = paste(csv_names(names(factors)), collapse = ", "),
              scenarios = describe_scenarios(scenarios),
              grid = sprintf("start %s, end %s, frequency %s, %d time points",
                             exact_number(grid$start), exact_number(grid$end),
                             exact_number(grid$frequency), grid$points),
              stats::setNames(models, paste0("model.", names(factors))),
              if (!is.null(model)) c(scenario_model = scenario_model_text(model, run, seed)),
              if (!is.null(weights)) c(weights = describe_weights(weights)),
              seed = describe_seed(if (is.null(seed)) run$seed else seed, sources),
              describe_stream_algorithm(sources),
              rng_kind = describe_rng_kind(sources),
              r_version = R.version.string,
              written = format(Sys.time(), "%Y-%m-%d %H:%M:%S UTC", tz = "UTC"))
  gsub("[\r\n]+", " ", header)
}

# "3, numbered 1 to 2, 7": the count, then the runs of consecutive numbers
# in the order of the columns; past `header_runs` runs, how many more.
describe_scenarios <- function(scenarios) {
  n <- length(scenarios)
  breaks <- which(diff(scenarios) != 1L)
  starts <- scenarios[c(1L, breaks + 1L)]
  ends <- scenarios[c(breaks, n)]
  shown <- seq_len(min(length(starts), header_runs))
  runs <- ifelse(starts[shown] == ends[shown], sprintf("%d", starts[shown]),
                 sprintf("%d to %d", starts[shown], ends[shown]))
  text <- sprintf("%d, numbered %s", n, paste(runs, collapse = ", "))
  if (length(starts) > header_runs) {
    rest <- sum(ends[-shown] - starts[-shown] + 1)
    text <- sprintf("%s, and %.0f more in %d more runs (the scenario column has every number)",
                    text, rest, length(starts) - header_runs)
  }
  text
}

# The seed given; else the streams the paths record ("streams(42)", or one
# per factor where they differ); else "not recorded".
describe_seed <- function(seed, records) {
  if (is.numeric(seed)) return(paste(vapply(seed, exact_number, ""), collapse = " "))
  if (!is.null(seed)) return(paste(seed, collapse = " "))
  seeds <- vapply(records, function(r) {
    if (is.null(r$rng)) NA_character_ else sprintf("streams(%.0f)", r$rng$seed)
  }, "")
  seeds <- seeds[!is.na(seeds)]
  if (length(seeds) == 0) return("not recorded")
  if (length(unique(seeds)) == 1 && length(seeds) == length(records)) return(seeds[[1]])
  paste(names(seeds), seeds, sep = " ", collapse = "; ")
}

# The stream algorithm, when any factor was simulated under streams.
describe_stream_algorithm <- function(records) {
  rngs <- Filter(Negate(is.null), lapply(records, function(r) r$rng))
  if (length(rngs) == 0) return(NULL)
  algorithms <- vapply(rngs, function(rng) format(recorded_stream_algorithm(rng$algorithm)), "")
  c(stream_algorithm = paste(unique(algorithms), collapse = " "))
}

# R's generator kinds, unless every factor was simulated under streams,
# which draw nothing from R's generator.
describe_rng_kind <- function(records) {
  if (all(vapply(records, function(r) !is.null(r$rng), logical(1)))) {
    return("not used (per-scenario streams, xoshiro256++)")
  }
  paste(RNGkind(), collapse = ", ")
}

# The scenario numbers to write: those given, else those the factors'
# records hold (which must agree), else 1 to n.
file_scenarios <- function(scenarios, factors, n, call) {
  if (!is.null(scenarios)) return(check_scenario_numbers(scenarios, n, call))
  recorded <- lapply(factors, function(f) path_model(f)$scenarios)
  recorded <- recorded[!vapply(recorded, is.null, logical(1))]
  if (length(recorded) == 0) {
    # A set simulated from a scenario model knows its columns' numbers.
    columns <- attr(factors, "scenario_run", exact = TRUE)$columns
    return(if (length(columns) == n) columns else seq_len(n))
  }
  if (!all(vapply(recorded, identical, logical(1), recorded[[1]]))) {
    bad_argument(sprintf(paste("The factors record different scenario numbers (`%s` and `%s`);",
                               "give the numbers of the columns as `scenarios`."),
                         names(recorded)[1],
                         names(recorded)[!vapply(recorded, identical, logical(1),
                                                 recorded[[1]])][1]), call)
  }
  recorded[[1]]
}

# Factor names become column names or levels and header keys: refused when
# they would not read back as they are.
check_factor_names <- function(labels, format, call) {
  bad <- is.na(labels) | labels == "" | grepl("[[:cntrl:]]", labels)
  if (any(bad)) {
    bad_argument(sprintf(paste("Factor names must be non-empty and free of line breaks and",
                               "other control characters to be written; factor %d is %s."),
                         which(bad)[1], encodeString(labels[which(bad)[1]], quote = "\"")),
                 call)
  }
  if (format == "csv" && any(grepl("#", labels, fixed = TRUE))) {
    bad_argument(sprintf(paste("Factor names written to CSV cannot contain \"#\", which marks",
                               "the header lines; rename `%s`."),
                         grep("#", labels, fixed = TRUE, value = TRUE)[1]), call)
  }
  invisible(labels)
}

# A header line longer than the readers take (header_line_bytes) is refused
# before anything is written, so that every file written reads back.
check_header_size <- function(header, call) {
  bytes <- nchar(names(header), "bytes") + nchar(header, "bytes") + 4
  if (any(bytes > header_line_bytes)) {
    key <- names(header)[which(bytes > header_line_bytes)[1]]
    bad_argument(sprintf(paste("The header's line `%s` would be longer than %.0f bytes, more",
                               "than scenario_model_from() and read_scenarios() read back; write",
                               "fewer scenarios per file (parameters given by scenario are",
                               "listed in full)."), key, header_line_bytes), call)
  }
  invisible(header)
}
