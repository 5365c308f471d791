# Scenario sets: named risk factors simulated on one grid for the same
# scenarios, held, printed, summarised, plotted, subset and turned into data
# frames together.

#' A scenario set of several risk factors
#'
#' Bundles the paths of several risk factors (a short rate, an equity index,
#' ...) simulated on the same grid for the same scenarios, such as the
#' results of [sim_cir()] and [sim_gbm()] driven by [correlated_shocks()], so
#' that they are printed, summarised, plotted, subset, turned into a data
#' frame and written to a file ([write_scenarios()]) together.
#'
#' A set is a named list of paths of class `"quorrin_set"`; `x$rate` or
#' `x[["rate"]]` is a factor's paths. `x["rate"]` (one index) is a set of the
#' chosen factors, each at most once; `x[i, j]` the time points `i` and
#' scenarios `j` of every factor, which must stay evenly spaced (see
#' [paths-subsets]); `window()`
#' works as for paths, and `cbind()` binds sets of the same factors and grid
#' scenario block by scenario block. `print()` shows in at most about 25 lines
#' the grid, the number of scenarios, each factor's model and a table of
#' medians and 5% and 95% quantiles at a few time points; `summary()` the
#' statistics of [summary.quorrin_paths()] for every factor as one data
#' frame; `plot()` a fan chart per factor.
#'
#' A set simulated from a [scenario_model()] carries the model
#' (`attr(x, "scenario_model")`) and how it was simulated
#' (`attr(x, "scenario_run")`): `x[i, j]` and `window()` keep them (the
#' run's `columns` follow the scenarios kept), `cbind()` keeps them for
#' sets of the same model (the run when the sets differ only in their
#' scenarios), and `x["rate"]`, a set of some factors, drops them;
#' `print()` and `summary()` say that the set comes from a model.
#'
#' A weighted set, as [reduce_scenarios()] makes it (`attr(x, "weights")`,
#' non-negative weights summing to 1), prints and summarises its weighted
#' statistics: the weighted mean, the standard deviation
#' `sqrt(sum w (x - m)^2 / (1 - sum w^2))` and the weighted quantiles (the
#' smallest value whose cumulative weight reaches the probability; for equal
#' weights `quantile()` of type 1). `x[, j]` keeps the chosen scenarios'
#' weights rescaled to sum to 1, other subsets and `window()` keep them as
#' they are, and `cbind()` of a weighted set is refused.
#'
#' @param ... Named paths, all on the same grid (`tsp()`) with the same
#'   number of scenarios, as `name = paths`. A plain time series matrix is
#'   taken as paths without a model record. For `cbind()`, the sets to bind.
#' @return A scenario set.
#' @seealso [as.data.frame.quorrin_set()] for data frames,
#'   [write_scenarios()] for files, [map_scenarios()] to build and reduce a
#'   set too large for one session block by block.
#' @examples
#' set.seed(1)
#' rho <- matrix(c(1, -0.3, -0.3, 1), 2)
#' eps <- correlated_shocks(1000, horizon = 10, delta = 1/12, cor = rho)
#' rate <- sim_cir(1000, 10, 1/12, x0 = 0.02, theta = c(0.015, 0.5, 0.08),
#'                 eps = eps[[1]])
#' equity <- sim_gbm(1000, 10, 1/12, S0 = 100, mu = 0.05, sigma = 0.15,
#'                   eps = eps[[2]])
#' set <- scenario_set(rate = rate, equity = equity)
#' set
#' summary(set, times = c(5, 10))
#' plot(set)
#' set[, 1:10]          # ten scenarios of both factors
#' set$equity[121, 1:3] # three scenarios' index after ten years
#' @export
scenario_set <- function(...) {
  call <- sys.call()
  factors <- list(...)
  check_factors(factors, call)
  factors <- lapply(factors, as_factor_paths)
  structure(factors, class = "quorrin_set")
}

check_factors <- function(factors, call) {
  if (length(factors) == 0) {
    bad_argument("A scenario set needs at least one factor, given as name = paths.", call)
  }
  labels <- names(factors)
  if (is.null(labels) || anyNA(labels) || any(labels == "")) {
    bad_argument(sprintf(paste("Every factor of a scenario set must be named, as in",
                               "scenario_set(rate = r, equity = s); factor %d has no name."),
                         which(is.null(labels) | is.na(labels) | labels == "")[1]), call)
  }
  if (anyDuplicated(labels)) {
    bad_argument(sprintf("Factor names must be unique; `%s` is given twice.",
                         labels[anyDuplicated(labels)]), call)
  }
  reserved <- intersect(labels, c("scenario", "time"))
  if (length(reserved)) {
    bad_argument(sprintf(paste("`%s` cannot name a factor: the data frames of a set use it",
                               "for a column of its own."), reserved[1]), call)
  }
  for (name in labels) {
    f <- factors[[name]]
    if (!(stats::is.ts(f) && is.numeric(f) && NROW(f) >= 1 && NCOL(f) >= 1)) {
      refuse(name, "paths made by a simulator (or a numeric time series matrix)", f, call)
    }
  }
  reference <- factors[[1]]
  for (name in labels[-1]) {
    f <- factors[[name]]
    if (!same_grid(f, reference)) {
      bad_argument(sprintf("`%s` must be on the grid of `%s` (%s), not on %s.", name, labels[1],
                           describe_grid(grid_of_paths(reference)),
                           describe_grid(grid_of_paths(f))), call)
    }
    if (NCOL(f) != NCOL(reference)) {
      bad_argument(sprintf("`%s` must have the %s scenarios of `%s`, not %s.", name,
                           big_count(NCOL(reference)), labels[1], big_count(NCOL(f))), call)
    }
  }
  invisible(factors)
}

# The set of paths one simulation made on one grid, which scenario_set()
# would take as they are (it checks factors from anywhere, at the cost of
# comparing their grids).
new_set <- function(factors) {
  class(factors) <- "quorrin_set"
  factors
}

as_factor_paths <- function(f) {
  if (inherits(f, "quorrin_paths") && is.matrix(f)) return(f)
  grid <- stats::tsp(f)
  # A matrix of doubles (a set's deflator) keeps its values: only its
  # attributes change, in place when nothing else holds it.
  if (is.matrix(f) && is.double(f)) {
    attributes(f) <- paths_attributes(f, grid[1], grid[3])
    return(f)
  }
  values <- matrix(as.double(f), NROW(f), NCOL(f))
  attributes(values) <- paths_attributes(values, grid[1], grid[3])
  values
}

set_scenarios <- function(x) ncol(x[[1]])

#' @rdname scenario_set
#' @param x,object A scenario set.
#' @param digits Significant digits to print.
#' @export
print.quorrin_set <- function(x, digits = 3, ...) {
  check_digits(digits, sys.call())
  grid <- grid_of_paths(x[[1]])
  width <- getOption("width", 80)
  labels <- names(x)
  lines <- c(sprintf("Quorrin scenario set: %d factor%s, %s scenario%s", length(x),
                     if (length(x) == 1) "" else "s", big_count(set_scenarios(x)),
                     if (set_scenarios(x) == 1) "" else "s"),
             paste("Grid:", describe_grid(grid)), describe_set_model(x), describe_set_weights(x))
  listed <- labels[seq_len(min(length(labels), 6))]
  pad <- formatC(listed, width = -max(nchar(listed)))
  for (k in seq_along(listed)) {
    lines <- c(lines, labelled_lines(paste0("  ", pad[k], "  "),
                                     describe_set_factor(x, listed[k]), width))
  }
  if (length(labels) > length(listed)) {
    lines <- c(lines, sprintf("  ... and %d more factors", length(labels) - length(listed)))
  }
  rows <- display_rows(x[[1]])
  tabled <- labels[seq_len(min(length(labels), 3))]
  cells <- vapply(tabled, function(name) {
    s <- set_row_statistics(x, x[[name]], rows, c(0.05, 0.5, 0.95))
    text <- matrix(format(s[, c("50%", "5%", "95%")], digits = digits), ncol = 3)
    sprintf("%s [%s, %s]", text[, 1], text[, 2], text[, 3])
  }, character(length(rows)))
  table <- matrix(cells, length(rows), length(tabled),
                  dimnames = list(time_labels(as.numeric(stats::time(x[[1]]))[rows]), tabled))
  lines <- c(lines, sprintf("Median [5%%, 95%%] across scenarios, by time%s:",
                            if (length(tabled) < length(labels)) ", first three factors" else ""),
             utils::capture.output(print(noquote(table), right = TRUE)),
             "summary() gives every time point, plot() a fan chart per factor.")
  cat(lines, sep = "\n")
  invisible(x)
}

#' @rdname scenario_set
#' @param times,probs As in [summary.quorrin_paths()].
#' @export
summary.quorrin_set <- function(object, times = NULL, probs = c(0.05, 0.25, 0.5, 0.75, 0.95),
                                ...) {
  call <- sys.call()
  probs <- check_probs(probs, call)
  rows <- if (is.null(times)) seq_len(nrow(object[[1]])) else time_rows(object[[1]], times, call)
  time <- as.numeric(stats::time(object[[1]]))[rows]
  parts <- lapply(names(object), function(name) {
    data.frame(factor = name, time = time,
               set_row_statistics(object, object[[name]], rows, probs),
               check.names = FALSE)
  })
  frame <- do.call(rbind, parts)
  frame$factor <- factor(frame$factor, levels = names(object))
  rownames(frame) <- NULL
  heading <- sprintf("Summary of %s scenarios of %s%s%s", big_count(set_scenarios(object)),
                     paste(names(object), collapse = ", "),
                     if (is.null(attr(object, "scenario_model", exact = TRUE))) ""
                     else sprintf(", from a scenario model (%s measure)",
                                  sub("_", "-", attr(object, "scenario_model")$measure)),
                     if (is.null(set_weights(object))) "" else ", weighted")
  structure(frame, class = c("quorrin_summary", "data.frame"), heading = heading)
}

#' @rdname scenario_set
#' @param paths,fan As in [plot.quorrin_paths()]: sample paths to draw over
#'   each fan chart, and whether to draw the fan charts.
#' @param mfrow Rows and columns of the panels; by default one column of up
#'   to three panels, more columns for more factors.
#' @export
plot.quorrin_set <- function(x, paths = 0, fan = TRUE, mfrow = NULL, ...) {
  check_mfrow(mfrow, sys.call())
  k <- length(x)
  if (is.null(mfrow)) mfrow <- if (k <= 3) c(k, 1) else grDevices::n2mfrow(k)
  old <- graphics::par(mfrow = mfrow, mar = c(4, 4, 2, 1) + 0.1)
  on.exit(graphics::par(old))
  tables <- lapply(names(x), function(name) {
    graphics::plot(x[[name]], paths = paths, fan = fan, main = name, ylab = name, ...)
  })
  names(tables) <- names(x)
  invisible(tables)
}

#' @rdname scenario_set
#' @param i,j Time point and scenario indices, as for paths; with `i` alone,
#'   the factors to keep (names or numbers).
#' @export
`[.quorrin_set` <- function(x, i, j) {
  call <- sys.call()
  if (nargs() < 3) {
    if (missing(i)) return(x)
    kept <- unclass(x)[check_factor_index(i, names(x), call)]
    return(keep_weights(structure(kept, class = "quorrin_set"), x))
  }
  if (!missing(i)) check_index(i, "i", nrow(x[[1]]), "time point", call)
  if (!missing(j)) check_index(j, "j", ncol(x[[1]]), "scenario", call)
  rows <- if (missing(i)) seq_len(nrow(x[[1]])) else i
  columns <- if (missing(j)) seq_len(ncol(x[[1]])) else j
  parts <- lapply(unclass(x), function(f) f[rows, columns, drop = FALSE])
  if (!all(vapply(parts, inherits, logical(1), "quorrin_paths"))) {
    bad_argument(paste("A subset of a scenario set must keep evenly spaced time points and at",
                       "least one scenario; take a factor's paths (x$name) for other subsets."),
                 call)
  }
  keep_weights(keep_scenario_model(structure(parts, class = "quorrin_set"), x, columns), x,
               if (!missing(j)) j)
}

#' @rdname scenario_set
#' @param start,end,frequency,deltat,extend As in [window.quorrin_paths()].
#' @export
window.quorrin_set <- function(x, start = NULL, end = NULL, frequency = NULL, deltat = NULL,
                               extend = FALSE, ...) {
  call <- sys.call()
  if (!isFALSE(extend)) {
    refuse("extend", "FALSE: paths cannot be extended beyond their grid", extend, call)
  }
  check_window(x[[1]], start, end, frequency, deltat, call)
  parts <- lapply(unclass(x), stats::window, start = start, end = end, frequency = frequency,
                  deltat = deltat, extend = extend, ...)
  keep_weights(keep_scenario_model(structure(parts, class = "quorrin_set"), x), x)
}

#' @rdname scenario_set
#' @export
time.quorrin_set <- function(x, ...) stats::time(x[[1]])

#' @rdname scenario_set
#' @param deparse.level Ignored.
#' @export
cbind.quorrin_set <- function(..., deparse.level = 1) {
  call <- sys.call()
  sets <- list(...)
  sets <- sets[!vapply(sets, is.null, logical(1))]
  labels <- names(sets[[1]])
  for (s in seq_along(sets)) {
    if (!inherits(sets[[s]], "quorrin_set") || !identical(names(sets[[s]]), labels)) {
      bad_argument(sprintf(paste("Argument %d of cbind() must be a scenario set of the factors",
                                 "%s, in that order."), s, paste(labels, collapse = ", ")), call)
    }
  }
  if (any(vapply(sets, function(s) !is.null(set_weights(s)), logical(1)))) {
    bad_argument(paste("Weighted sets (reduced by reduce_scenarios()) cannot be bound: each",
                       "set's weights represent its own whole. Reduce the bound set instead."),
                 call)
  }
  parts <- lapply(labels, function(name) do.call(cbind, lapply(sets, `[[`, name)))
  names(parts) <- labels
  bound_scenario_model(structure(parts, class = "quorrin_set"), sets)
}

#' Scenario sets and paths as data frames
#'
#' Turns a scenario set ([scenario_set()]) or the paths of a single factor
#' into a data frame of one row per scenario, time point and (in the long
#' layout) factor.
#'
#' The long layout has the columns `scenario` (integer), `time` (double, the
#' values of `time(x)`), `factor` (a factor whose levels are the set's names,
#' in order) and `value`; its rows are sorted by scenario, then time, then
#' factor. The wide layout has `scenario`, `time` and one column per factor,
#' sorted by scenario, then time. Paths of a single factor give `scenario`,
#' `time` and `value` in either layout. The values are those of the paths,
#' bit for bit. The frame is built directly from the paths' values, so its
#' cost is about that of writing its own columns once.
#'
#' @param x A scenario set or paths.
#' @param row.names,optional Not used (the rows are numbered).
#' @param layout `"long"` (the default) or `"wide"`.
#' @param scenarios The scenario numbers of the columns of `x`, by default
#'   those that [write_scenarios()] writes: the numbers the paths record
#'   (under per-scenario streams, those of the scenarios simulated and kept
#'   by a subset), else `1, 2, ...`; a block of a larger set passes its own
#'   numbers (see [map_scenarios()]).
#' @param ... Not used.
#' @return A data frame.
#' @examples
#' set.seed(1)
#' rate <- sim_ou(3, horizon = 1, delta = 0.5, x0 = 0.02, theta = c(0.01, 0.5, 0.01))
#' equity <- sim_gbm(3, 1, 0.5, S0 = 100, mu = 0.05, sigma = 0.2)
#' set <- scenario_set(rate = rate, equity = equity)
#' head(as.data.frame(set))
#' as.data.frame(set, layout = "wide")
#' as.data.frame(equity, scenarios = 101:103)
#' @export
as.data.frame.quorrin_set <- function(x, row.names = NULL, optional = FALSE,
                                      layout = c("long", "wide"), scenarios = NULL, ...) {
  call <- sys.call()
  layout <- check_choice(layout, "layout", c("long", "wide"), call)
  # Numbered as write_scenarios() numbers them.
  scenarios <- file_scenarios(scenarios, unclass(x), set_scenarios(x), call)
  factor_frame(unclass(x), layout, scenarios, call)
}

#' @rdname as.data.frame.quorrin_set
#' @export
as.data.frame.quorrin_paths <- function(x, row.names = NULL, optional = FALSE,
                                        layout = c("long", "wide"), scenarios = NULL, ...) {
  call <- sys.call()
  check_choice(layout, "layout", c("long", "wide"), call)
  scenarios <- file_scenarios(scenarios, list(value = x), NCOL(x), call)
  factor_frame(list(value = x), "wide", scenarios, call)
}

check_scenario_numbers <- function(scenarios, n, call) {
  if (is.null(scenarios)) return(seq_len(n))
  if (!(is.numeric(scenarios) && length(scenarios) == n && !anyNA(scenarios) &&
        all(scenarios >= 1 & scenarios <= .Machine$integer.max & scenarios == trunc(scenarios)))) {
    refuse("scenarios", sprintf("NULL or %s, one whole number per scenario", count_of(n, "number")),
           scenarios, call)
  }
  as.integer(scenarios)
}

# The long or wide frame of a list of paths on one grid.
factor_frame <- function(factors, layout, scenarios, call) {
  first <- factors[[1]]
  points <- nrow(first)
  n <- ncol(first)
  k <- length(factors)
  rows <- as.double(points) * n * (if (layout == "long") k else 1)
  if (rows > .Machine$integer.max) {
    bad_argument(sprintf(paste("The %s frame would have %s rows, more than a data frame holds;",
                               "write it to a file in blocks with write_scenarios()."),
                         layout, format(rows, big.mark = ",")), call)
  }
  times <- as.numeric(stats::time(first))
  if (layout == "wide") {
    columns <- c(list(scenario = rep.int(scenarios, rep.int(points, n)),
                      time = rep.int(times, n)),
                 lapply(factors, function(f) c(unclass(f))))
  } else {
    # Factor f of time point t of scenario s goes to position
    # f + k (t - 1) + k points (s - 1): row f of a k-row matrix.
    values <- numeric(k * points * n)
    dim(values) <- c(k, points * n)
    for (f in seq_len(k)) values[f, ] <- factors[[f]]
    time <- matrix(rep(times, each = k), k * points, n)
    dim(values) <- NULL
    dim(time) <- NULL
    # Attributes set one at a time on a vector of this call's own: setting
    # them all at once (attributes<-, structure()) makes R wrap a large
    # vector in an ALTREP wrapper instead of changing it, and a wrapper
    # column crashes data.table's multi-threaded fwrite().
    codes <- rep.int(seq_len(k), points * n)
    levels(codes) <- names(factors)
    class(codes) <- "factor"
    columns <- list(scenario = rep.int(scenarios, rep.int(points * k, n)), time = time,
                    factor = codes, value = values)
  }
  structure(columns, class = "data.frame", row.names = c(NA_integer_, -as.integer(rows)))
}
