# The path class and the model record.
#
# Every simulator returns its paths as an object of class "quorrin_paths":
# a time series matrix (one row per time point, one column per scenario)
# that also carries, in the attribute "quorrin_model", the record of what
# made it. The record is made once, by the simulator, and read by every
# later function (bond prices, discount factors, printing, export), so that
# none of them asks again for what the paths already know.
#
# The record is the model object that made the paths (see model.R): a list
# of class c("quorrin_model_<name>", "quorrin_model") with the elements
# model, scheme, parameters, delta and shift, and for paths simulated under
# per-scenario streams rng and scenarios.

#' The model record of simulated paths
#'
#' Every simulator records on its result what made it: the model, its
#' parameters, the scheme, the step of the grid and, for a short rate fitted
#' to today's curve, the curve's shift. Functions that need the model (such
#' as bond prices) read it from there, so no parameter has to be repeated.
#'
#' @param x Paths returned by [sim_ou()], [sim_cir()] or [sim_gbm()].
#' @return The record, the model object that made the paths: a list of class
#'   `c("quorrin_model_<model>", "quorrin_model")` with the elements
#'   `model` (`"ou"`, `"cir"` or `"gbm"`), `scheme`, `parameters`, `delta`
#'   and `shift`, and for paths simulated under [streams()] also `rng` (the
#'   streams) and `scenarios` (the scenario number of each column, as
#'   integers, kept by subsets `x[, j]` and [cbind()] of scenarios); `NULL`
#'   for an object that carries none.
#' @examples
#' set.seed(1)
#' rates <- sim_ou(10, 1, 1/12, x0 = 0.02, theta = c(0.02, 0.5, 0.01))
#' path_model(rates)$parameters$theta
#' @export
path_model <- function(x) attr(x, "quorrin_model", exact = TRUE)

# Scenario numbers as a record keeps them: integers, and 1 to n as R's
# compact sequence, which takes no memory.
scenario_numbers <- function(scenarios) {
  n <- length(scenarios)
  if (n > 0 && scenarios[1] == 1 && scenarios[n] == n && !is.unsorted(scenarios, strictly = TRUE)) {
    return(seq_len(n))
  }
  as.integer(scenarios)
}

# The record of columns `j` of paths whose record is `record`.
record_of_columns <- function(record, j) {
  if (is.null(record$scenarios)) return(record)
  record$scenarios <- scenario_numbers(record$scenarios[j])
  record
}

# The record of paths bound side by side from blocks with these records:
# their common record, with the blocks' scenario numbers joined; NULL when
# the blocks differ in anything else.
bound_record <- function(records) {
  numbers <- lapply(records, function(r) r$scenarios)
  others <- lapply(records, function(r) {
    if (!is.null(r)) r$scenarios <- NULL
    r
  })
  if (!all(vapply(others, identical, logical(1), others[[1]]))) return(NULL)
  record <- records[[1]]
  if (is.null(record)) return(NULL)
  if (!any(vapply(numbers, is.null, logical(1)))) {
    record$scenarios <- scenario_numbers(unlist(numbers, use.names = FALSE))
  } else {
    record$scenarios <- NULL
  }
  record
}

# The class vector of a time series matrix, as ts() gives it in this version
# of R (versions differ on whether it includes "array"), computed once.
ts_matrix_class <- local({
  class_vector <- NULL
  function() {
    if (is.null(class_vector)) class_vector <<- class(stats::ts(matrix(0, 1, 2)))
    class_vector
  }
})

# Turns a path matrix (one row per time point, one column per scenario) into
# the path object the simulators return: start 0, one time point every
# `delta`, and the model record. The attributes are set directly rather than
# through ts(), which would also create a column name for each of possibly a
# million scenarios; the frequency is the one ts() would choose for
# `deltat = delta`.
as_paths <- function(paths, delta, model = NULL, start = 0) {
  frequency <- 1 / delta
  # The option is read only for a frequency that is not whole already.
  if (frequency > 1 && frequency != round(frequency) &&
      abs(frequency - round(frequency)) < getOption("ts.eps", 1e-05)) {
    frequency <- round(frequency)
  }
  dims <- dim(paths)
  # All at once: each attribute set on its own costs about as much as this.
  attributes(paths) <- list(dim = dims, dimnames = dimnames(paths),
                            tsp = c(start, start + (dims[1] - 1) / frequency, frequency),
                            quorrin_model = model, class = paths_class(dims[2]))
  paths
}

# The class vector of paths of `columns` scenarios: a single scenario is a
# univariate time series, as ts() makes it.
paths_class <- local({
  classes <- NULL
  function(columns) {
    if (is.null(classes)) {
      classes <<- list(c("quorrin_paths", "ts"), c("quorrin_paths", ts_matrix_class()))
    }
    classes[[if (columns > 1) 2L else 1L]]
  }
})

# The attributes that make a plain matrix of path values (with no attribute
# but dim) paths again, on a grid that starts at `start` with `frequency`
# points per time unit. Set them with attributes(values) <- ... in the frame
# that made `values`, so that R changes the matrix in place rather than
# copying it, as it would for an argument of another function.
paths_attributes <- function(values, start, frequency, model = NULL) {
  dims <- dim(values)
  attributes <- list(dim = dims, tsp = c(start, start + (dims[1] - 1) / frequency, frequency),
                     quorrin_model = model, class = paths_class(dims[2]))
  attributes[!vapply(attributes, is.null, logical(1))]
}

# ---------------------------------------------------------------------------
# What the paths are, in words: the grid and the model record, for printing
# and for the headers of exported files. `number` formats a number.

grid_of_paths <- function(x) {
  tsp <- stats::tsp(x)
  list(start = tsp[1], end = tsp[2], frequency = tsp[3], points = NROW(x))
}

# "0 to 30 by 1/12, 361 time points".
describe_grid <- function(grid, number = short_number) {
  if (grid$points == 1) return(sprintf("the single time point %s", number(grid$start)))
  frequency <- grid$frequency
  step <- if (frequency > 1 && frequency == round(frequency)) {
    sprintf("1/%d", as.integer(frequency))
  } else {
    number(1 / frequency)
  }
  sprintf("%s to %s by %s, %s time points", number(grid$start), number(grid$end), step,
          big_count(grid$points))
}

# The points of a curve, from which zero_curve() makes it again.
describe_curve <- function(curve, number) {
  numbers <- function(v) paste(vapply(v, number, ""), collapse = ", ")
  sprintf("; shifted to fit the zero curve of maturities (%s), yields (%s), discounts (%s)",
          numbers(curve$maturities), numbers(curve$yields), numbers(curve$discounts))
}

short_number <- function(x) format(x, digits = 4)

# Lines of at most `width` characters, broken at spaces but never around the
# "=" of "name = value", held together by a placeholder as wide as " = "
# (strwrap() counts a control character as no width, and overran the width).
wrap_text <- function(text, width) {
  gsub("_=_", " = ", strwrap(gsub(" = ", "_=_", text, fixed = TRUE), max(20, width)),
       fixed = TRUE)
}

# Wrapped text after a label, the further lines indented below it.
labelled_lines <- function(label, text, width) {
  lines <- wrap_text(text, width - nchar(label))
  paste0(c(label, rep(strrep(" ", nchar(label)), length(lines) - 1)), lines)
}

# The shortest decimal that reads back as exactly x.
exact_number <- function(x) {
  for (digits in 15:17) {
    text <- sprintf("%.*g", digits, x)
    if (identical(as.numeric(text), x)) break
  }
  text
}

big_count <- function(k) format(k, big.mark = ",", scientific = FALSE, trim = TRUE)

# "0", "0.08333", "5": time values as labels.
time_labels <- function(times) {
  format(as.numeric(times), digits = 4, trim = TRUE, drop0trailing = TRUE)
}

# The rows of time points `times`, which must be on the grid of x.
time_rows <- function(x, times, call) {
  grid <- grid_of_paths(x)
  expected <- sprintf("time points of the grid (%s)", describe_grid(grid))
  if (!is.numeric(times) || length(times) == 0 || anyNA(times)) {
    refuse("times", expected, times, call)
  }
  position <- (times - grid$start) * grid$frequency
  rows <- round(position)
  if (any(abs(position - rows) > 1e-6) || any(rows < 0 | rows >= grid$points)) {
    refuse("times", expected, times, call)
  }
  as.integer(rows) + 1L
}

# About `count` rows of x spread over its grid, at round time values where
# the grid has them.
display_rows <- function(x, count = 7) {
  grid <- grid_of_paths(x)
  if (grid$points <= count) return(seq_len(grid$points))
  candidates <- pretty(c(grid$start, grid$end), count - 1)
  position <- (candidates - grid$start) * grid$frequency
  on_grid <- abs(position - round(position)) < 1e-6 & position >= 0 &
    round(position) < grid$points
  rows <- unique(round(position[on_grid]) + 1)
  if (length(rows) < 3 || length(rows) > count + 2) {
    rows <- unique(round(seq(1, grid$points, length.out = count)))
  }
  as.integer(rows)
}

# Mean, standard deviation and quantiles across scenarios at each of `rows`,
# leaving NA values out: one row per time point.
row_statistics <- function(x, rows, probs) {
  quantile_names <- names(stats::quantile(0, probs))
  result <- matrix(NA_real_, length(rows), 2 + length(probs),
                   dimnames = list(NULL, c("mean", "sd", quantile_names)))
  columns <- seq_len(NCOL(x))
  for (r in seq_along(rows)) {
    values <- .subset(x, rows[r], columns)
    values <- values[!is.na(values)]
    if (length(values) == 0) next
    result[r, ] <- c(mean(values), if (length(values) > 1) stats::sd(values) else NA_real_,
                     stats::quantile(values, probs, names = FALSE))
  }
  result
}

check_probs <- function(probs, call) {
  if (!is.numeric(probs) || length(probs) == 0 || anyNA(probs) || any(probs < 0 | probs > 1)) {
    refuse("probs", "a vector of probabilities between 0 and 1", probs, call)
  }
  probs
}

# ---------------------------------------------------------------------------
# Methods

#' Print, summarise and plot simulated paths
#'
#' Paths returned by [sim_ou()], [sim_cir()] and [sim_gbm()] are time series
#' matrices of class `"quorrin_paths"`, one row per time point and one column
#' per scenario. `print()` describes them in at most about 20 lines whatever
#' their size: the model that made them (see [path_model()]), the grid and
#' the number of scenarios, and the mean, standard deviation and quantiles
#' across scenarios at a few time points (or the values themselves, for a
#' few scenarios at a few time points), with the rows labelled by their time.
#' `summary()` gives the same statistics at every time point, or at chosen
#' ones, as a data frame. `plot()` draws the fan chart of [fan_chart()] and,
#' on request, a few sample paths.
#'
#' Statistics leave out `NA` values; the quantiles are those of
#' [stats::quantile()] with its default type 7.
#'
#' @param x,object Paths returned by a simulator.
#' @param times Time points at which to summarise, which must be on the grid
#'   (`time(x)`); `NULL` for all of them.
#' @param probs Probabilities of the quantiles, between 0 and 1.
#' @param digits Significant digits to print.
#' @param paths The number of sample paths to draw: scenarios 1 to `paths`
#'   (pick others first with `x[, c(5, 17, 99)]`).
#' @param fan `FALSE` to draw the sample paths alone, without the fan chart.
#' @param path_col Colours of the sample paths: one colour, or one per path
#'   drawn (names, `"#RRGGBB"` codes or palette numbers); by default a
#'   translucent grey over a fan chart and distinct colours without one.
#' @param col,legend,xlab,ylab,main,ylim As in [fan_chart()].
#' @param ... Further arguments: for `plot()`, graphical parameters for
#'   [graphics::plot()]; ignored by the others.
#' @return `print()` returns `x` invisibly. `summary()` returns a data frame
#'   of class `"quorrin_summary"` with the columns `time`, `mean`, `sd` and
#'   one per quantile, named as [stats::quantile()] names them; its `print()`
#'   shows the first and last rows when there are many (`print(s, n = Inf)`
#'   shows all). `plot()` returns the quantile table of [fan_chart()]
#'   invisibly, or `NULL` without the fan chart.
#' @seealso [paths-subsets] for subsets, binding and arithmetic,
#'   [scenario_set()] for several factors together.
#' @examples
#' set.seed(1)
#' rates <- sim_cir(10000, horizon = 30, delta = 1/12, x0 = 0.02,
#'                  theta = c(0.015, 0.5, 0.08))
#' rates
#' summary(rates, times = c(1, 10, 30))
#' plot(rates, paths = 3, main = "Short rate")
#' @name paths-methods
NULL

#' @rdname paths-methods
#' @export
print.quorrin_paths <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  cat(format_paths(x, digits), sep = "\n")
  invisible(x)
}

format_paths <- function(x, digits) {
  grid <- grid_of_paths(x)
  scenarios <- NCOL(x)
  width <- getOption("width", 80)
  header <- c(sprintf("Quorrin paths: %s scenario%s at %s time point%s", big_count(scenarios),
                      if (scenarios == 1) "" else "s", big_count(grid$points),
                      if (grid$points == 1) "" else "s"),
              labelled_lines("Model: ", describe_record(path_model(x)), width),
              paste0("Grid:  ", describe_grid(grid)))
  if (scenarios == 0 || grid$points == 0) return(header)
  if (grid$points <= 12 && scenarios <= 6) {
    values <- matrix(as.vector(x), grid$points, scenarios,
                     dimnames = list(time_labels(stats::time(x)), paste0("[,", seq_len(scenarios), "]")))
    return(c(header, utils::capture.output(print(values, digits = digits))))
  }
  rows <- display_rows(x)
  table <- row_statistics(x, rows, c(0.05, 0.25, 0.5, 0.75, 0.95))
  rownames(table) <- time_labels(as.numeric(stats::time(x))[rows])
  missing <- anyNA(x)
  c(header, sprintf("Across scenarios, by time%s:", if (missing) " (NA values left out)" else ""),
    utils::capture.output(print(table, digits = digits)),
    "summary() gives every time point, plot() a fan chart, x[i, j] a subset.")
}

#' @rdname paths-methods
#' @export
summary.quorrin_paths <- function(object, times = NULL, probs = c(0.05, 0.25, 0.5, 0.75, 0.95),
                                  ...) {
  call <- sys.call()
  probs <- check_probs(probs, call)
  rows <- if (is.null(times)) seq_len(nrow(object)) else time_rows(object, times, call)
  statistics <- row_statistics(object, rows, probs)
  frame <- data.frame(time = as.numeric(stats::time(object))[rows], statistics,
                      check.names = FALSE)
  heading <- sprintf("Summary of %s scenario%s: %s", big_count(ncol(object)),
                     if (ncol(object) == 1) "" else "s", describe_record(path_model(object)))
  structure(frame, class = c("quorrin_summary", "data.frame"), heading = heading)
}

#' @rdname paths-methods
#' @param n The number of rows to print; the first and last rows are shown
#'   when there are more.
#' @export
print.quorrin_summary <- function(x, n = 20, digits = 4, ...) {
  check_shown_rows(n, sys.call())
  check_digits(digits, sys.call())
  heading <- attr(x, "heading", exact = TRUE)
  if (!is.null(heading)) cat(wrap_text(heading, getOption("width", 80)), sep = "\n")
  frame <- as.data.frame(unclass(x), check.names = FALSE, stringsAsFactors = FALSE)
  total <- nrow(frame)
  if (total <= n) {
    print(frame, digits = digits, row.names = FALSE)
    return(invisible(x))
  }
  head_rows <- max(1, ceiling(n * 2 / 3))
  shown <- c(seq_len(head_rows), total - (n - head_rows) + seq_len(n - head_rows))
  lines <- utils::capture.output(print(frame[shown, , drop = FALSE], digits = digits, row.names = FALSE))
  note <- sprintf("   ... %s more rows (print(x, n = Inf) shows all)", big_count(total - n))
  cat(append(lines, note, after = 1 + head_rows), sep = "\n")
  invisible(x)
}

#' @rdname paths-methods
#' @export
plot.quorrin_paths <- function(x, paths = 0, fan = TRUE, probs = c(0.05, 0.25, 0.5, 0.75, 0.95),
                               col = "#2B6CB0", path_col = NULL, xlab = "Time",
                               ylab = deparse1(substitute(x)), main = NULL, ylim = NULL,
                               legend = "topleft", ...) {
  call <- sys.call()
  if (!is_whole(paths, 0)) refuse("paths", "a whole number of sample paths to draw", paths, call)
  if (!(isTRUE(fan) || isFALSE(fan))) refuse("fan", "TRUE or FALSE", fan, call)
  if (!fan && paths == 0) refuse("paths", "at least 1 when `fan` is FALSE", paths, call)
  force(ylab)
  # Every argument is checked before anything is drawn, also those the
  # chart without a fan leaves unused.
  check_fan_probs(probs, call)
  check_chart_options(col, list(xlab = xlab, ylab = ylab, main = main), ylim, legend, call)
  check_path_colours(path_col, min(paths, ncol(x)), call)
  shown <- .subset(x, seq_len(nrow(x)), seq_len(min(paths, ncol(x))), drop = FALSE)
  times <- as.numeric(stats::time(x))
  if (fan) {
    if (is.null(ylim) && ncol(shown) > 0) {
      bounds <- row_quantiles(x, range(c(probs, 0.5)))
      finite <- c(bounds[is.finite(bounds)], shown[is.finite(shown)])
      if (length(finite)) ylim <- range(finite)
    }
    table <- fan_chart(x, probs = probs, col = col, xlab = xlab, ylab = ylab, main = main,
                       ylim = ylim, legend = legend, ...)
    if (ncol(shown) > 0) {
      graphics::matlines(times, shown, lty = 1, lwd = 0.8,
                         col = if (is.null(path_col)) "#1A202C80" else path_col)
    }
    return(invisible(table))
  }
  if (is.null(path_col)) path_col <- grDevices::hcl.colors(max(2, ncol(shown)), "Dark 3")
  graphics::matplot(times, shown, type = "l", lty = 1, col = path_col, xlab = xlab, ylab = ylab,
                    main = main, ylim = ylim, ...)
  invisible(NULL)
}

#' Subsets, windows, binding and arithmetic of paths
#'
#' Paths stay a time series matrix (one row per time point, one column per
#' scenario), and these methods keep their class, grid and model record
#' wherever these still hold:
#' \describe{
#'   \item{`x[i, j]`}{Scenarios `j` of time points `i`. A subset of
#'     scenarios (any of them, in any order) keeps everything; one scenario
#'     is a one-column path, as a simulation of one scenario gives. A subset
#'     of time points keeps the class when the rows are evenly spaced and
#'     increasing (a stretch of the grid, or every k-th point of one): its
#'     grid starts at the first chosen time point, with a step k times the
#'     original, and the model record stays (its `delta` remains the step
#'     the paths were simulated with). Any other choice of rows gives a plain
#'     matrix, and a single row with `drop = TRUE` a plain vector, as for a
#'     matrix. `x[k]` indexes the values as a vector, as for a matrix (by
#'     numbers, logical values or a two-column matrix of time points and
#'     scenarios; paths carry no names).}
#'   \item{`window(x, start, end, frequency, deltat)`}{The time points of
#'     [stats::window()], as paths (see `x[i, ]`). Extending beyond the
#'     grid is refused: `start` and `end` lie within it, and `frequency`
#'     (or `deltat`) keeps every k-th of its points.}
#'   \item{`cbind(a, b, ...)`}{The scenarios of paths on the same grid side
#'     by side, such as the blocks of one simulation, copying each block
#'     once (close to the speed of binding plain matrices), with no column
#'     names. The model record is kept when
#'     all blocks carry the same one. Paths on different grids are refused.}
#'   \item{`t(x)`}{A plain matrix of one row per scenario.}
#'   \item{Arithmetic and math functions}{`x + y`, `log(x)`, `100 * x` and
#'     the like keep the class and grid but drop the model record, which no
#'     longer describes the result. Two paths on the same grid combine
#'     element by element without the alignment work of [stats::ts()]
#'     arithmetic; on different grids they are aligned as time series are
#'     and give a plain time series. Comparisons and logical operators give a
#'     logical time series matrix. An operand R's arithmetic cannot take
#'     (text, a list, a vector longer than the paths, an array of other
#'     dimensions, paths on a grid that does not meet theirs) is refused with
#'     a classed error, as are complex values where R defines no result.}
#' }
#'
#' @param x,e1,e2 Paths, or for arithmetic one of them a number or matrix.
#' @param i,j Time point (row) and scenario (column) indices.
#' @param drop Whether a single row is dropped to a vector.
#' @param start,end,frequency,deltat As in [stats::window()].
#' @param extend Must be `FALSE`.
#' @param ... Paths to bind, for `cbind()`; further arguments of
#'   [stats::window()] for `window()`.
#' @param deparse.level Ignored: the scenarios carry no names.
#' @return Paths, or a plain matrix or vector where stated above.
#' @examples
#' set.seed(1)
#' rates <- sim_ou(1000, horizon = 10, delta = 1/12, x0 = 0.02,
#'                 theta = c(0.01, 0.5, 0.01))
#' rates[, 1:10]                          # ten scenarios, all time points
#' rates[seq(1, 121, by = 12), ]          # yearly time points
#' window(rates, start = 5)               # years 5 to 10
#' yearly <- window(rates, deltat = 1)
#' tsp(yearly)
#' both <- cbind(rates[, 1:500], rates[, 501:1000])
#' identical(both, rates)
#' path_model(rates * 100)                # NULL: the record no longer holds
#' @name paths-subsets
NULL

#' @rdname paths-subsets
#' @export
`[.quorrin_paths` <- function(x, i, j, drop = TRUE) {
  if (nargs() - (!missing(drop)) < 3) {
    if (missing(i)) return(x)
    check_value_index(i, dim(x), sys.call())
    return(.subset(x, i))
  }
  call <- sys.call()
  if (!missing(i)) check_index(i, "i", nrow(x), "time point", call)
  if (!missing(j)) check_index(j, "j", ncol(x), "scenario", call)
  # .subset() takes no empty index, so a missing one is every row or column.
  rows <- if (missing(i)) seq_len(nrow(x)) else seq_len(nrow(x))[i]
  values <- .subset(x, if (missing(i)) rows else i, if (missing(j)) seq_len(ncol(x)) else j,
                    drop = FALSE)
  attr(values, "dimnames") <- NULL
  if (length(rows) == 1 && isTRUE(drop)) return(drop(values))
  if (ncol(values) == 0 || !evenly_spaced(rows)) {
    return(if (isTRUE(drop)) drop(values) else values)
  }
  tsp <- stats::tsp(x)
  step <- if (length(rows) > 1) rows[2] - rows[1] else 1L
  record <- path_model(x)
  if (!missing(j)) record <- record_of_columns(record, j)
  attributes(values) <- paths_attributes(values, tsp[1] + (rows[1] - 1) / tsp[3], tsp[3] / step,
                                         record)
  values
}

# Whether row numbers are increasing and evenly spaced.
evenly_spaced <- function(rows) {
  if (length(rows) == 0 || anyNA(rows)) return(FALSE)
  if (length(rows) == 1) return(TRUE)
  step <- rows[2] - rows[1]
  step >= 1 && all(diff(rows) == step)
}

#' @rdname paths-subsets
#' @export
window.quorrin_paths <- function(x, start = NULL, end = NULL, frequency = NULL, deltat = NULL,
                                 extend = FALSE, ...) {
  if (!isFALSE(extend)) {
    refuse("extend", "FALSE: paths cannot be extended beyond their grid", extend, sys.call())
  }
  check_window(x, start, end, frequency, deltat, sys.call())
  tsp <- stats::tsp(x)
  rows <- stats::window(stats::ts(seq_len(nrow(x)), start = tsp[1], frequency = tsp[3]),
                        start = start, end = end, frequency = frequency, deltat = deltat, ...)
  x[as.vector(rows), , drop = FALSE]
}

#' @rdname paths-subsets
#' @export
cbind.quorrin_paths <- function(..., deparse.level = 1) {
  call <- sys.call()
  blocks <- list(...)
  blocks <- blocks[!vapply(blocks, is.null, logical(1))]
  first <- blocks[[1]]
  grid <- grid_of_paths(first)
  for (b in seq_along(blocks)) {
    block <- blocks[[b]]
    if (!(inherits(block, "quorrin_paths") && is.matrix(block))) {
      bad_argument(sprintf(paste("Argument %d of cbind() must be paths, as the simulators",
                                 "return them, not %s."), b, describe(block)), call)
    }
    if (!same_grid(block, first)) {
      bad_argument(sprintf(paste("Argument %d of cbind() runs on the grid %s, not on the grid",
                                 "%s of the first; bind only paths of the same grid."),
                           b, describe_grid(grid_of_paths(block)), describe_grid(grid)), call)
    }
  }
  record <- bound_record(lapply(blocks, path_model))
  # Each block's values are copied once, straight into the result; unclass()
  # or unlist() would first copy every block that carries attributes.
  widths <- vapply(blocks, ncol, integer(1))
  values <- numeric(as.double(grid$points) * sum(widths))
  dim(values) <- c(grid$points, sum(widths))
  ends <- cumsum(widths)
  for (b in seq_along(blocks)) {
    if (widths[b] > 0) values[, seq.int(ends[b] - widths[b] + 1L, ends[b])] <- blocks[[b]]
  }
  attributes(values) <- paths_attributes(values, grid$start, grid$frequency, record)
  values
}

same_grid <- function(a, b) {
  NROW(a) == NROW(b) && isTRUE(all.equal(stats::tsp(a), stats::tsp(b), tolerance = 1e-10))
}

#' @rdname paths-subsets
#' @export
Ops.quorrin_paths <- function(e1, e2) {
  if (!missing(e2)) {
    call <- sys.call()
    if (inherits(e1, "quorrin_paths") && inherits(e2, "quorrin_paths")) {
      if (!same_grid(e1, e2)) check_aligned_paths(e1, e2, call)
      check_complex_operation(.Generic, is.complex(e1) || is.complex(e2), call)
    } else {
      check_other_operand(e1, e2, "quorrin_paths", .Generic, "paths", call)
    }
  }
  if (!missing(e2) && stats::is.ts(e1) && stats::is.ts(e2) && same_grid(e1, e2)) {
    # Both on one grid: strip the other operand's class so that the default
    # arithmetic runs, not the window alignment of time series arithmetic.
    operator <- get(.Generic, envir = baseenv())
    value <- if (inherits(e1, "quorrin_paths")) operator(e1, unclass(e2)) else operator(unclass(e1), e2)
  } else {
    value <- NextMethod(.Generic)
  }
  if (.Generic %in% c("==", "!=", "<", ">", "<=", ">=", "&", "|", "!")) {
    attr(value, "quorrin_model") <- NULL
    class(value) <- setdiff(oldClass(value), "quorrin_paths")
    return(value)
  }
  without_record(value)
}

#' @rdname paths-subsets
#' @export
Math.quorrin_paths <- function(x, ...) {
  check_math_arguments(x, .Generic, list(...), "paths", sys.call())
  without_record(NextMethod(.Generic))
}

without_record <- function(value) {
  if (!is.null(attr(value, "quorrin_model", exact = TRUE))) attr(value, "quorrin_model") <- NULL
  value
}

#' @rdname paths-subsets
#' @export
t.quorrin_paths <- function(x) {
  if (!is.matrix(x)) refuse("x", "paths, as the simulators return them", x, sys.call())
  attributes(x) <- list(dim = dim(x))
  t(x)
}
