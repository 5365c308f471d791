# Argument checks of the methods of paths and scenario sets (subsets,
# windows, printing, plotting), so that a bad argument ends in a classed
# refusal that names the grid rather than in an error, a warning or a
# garbled result of the default methods.

# A time point (row) or scenario (column) index of a matrix with `extent`
# rows or columns: numbers within the extent (negative ones dropping) or
# logicals no longer than it. Paths carry no row or column names.
check_index <- function(index, name, extent, what, call) {
  expected <- sprintf(paste("%s numbers between 1 and %s (or negative ones to leave out), or",
                            "logical values, without NA"), what, whole_number(extent))
  if (is.character(index)) {
    refuse(name, paste0(expected, " (paths carry no names)"), index, call)
  }
  if (!(is.numeric(index) || is.logical(index)) || anyNA(index) || !is.null(dim(index))) {
    refuse(name, expected, index, call)
  }
  if (is.logical(index)) {
    if (length(index) > extent) refuse(name, expected, index, call)
    return(invisible(index))
  }
  if (length(index) > 0 && (any(abs(index) >= extent + 1) ||
                              (any(index < 0) && any(index > 0)))) {
    refuse(name, expected, index, call)
  }
  invisible(index)
}

# The single index of x[i] on paths of dimensions `dims`: the values as a
# vector (numbers, negative ones dropping, or logical values), or a matrix
# of (time point, scenario) pairs. A number beyond the values gives NA, as
# for a matrix.
check_value_index <- function(i, dims, call) {
  expected <- paste("value numbers (negative ones to leave out, not mixed with positive ones",
                    "or NA), logical values, or a two-column matrix of time points and scenarios")
  if (is.character(i)) refuse("i", paste0(expected, " (paths carry no names)"), i, call)
  if (!(is.numeric(i) || is.logical(i))) refuse("i", expected, i, call)
  if (is.numeric(i) && is.matrix(i) && ncol(i) == 2) {
    if (anyNA(i) || any(i < 1) || any(i[, 1] >= dims[1] + 1) || any(i[, 2] >= dims[2] + 1)) {
      refuse("i", sprintf(paste("a matrix of time points between 1 and %s and scenarios between",
                                "1 and %s, without NA"), whole_number(dims[1]),
                          whole_number(dims[2])), i, call)
    }
  } else if (is.numeric(i) && length(i)) {
    negative <- if (anyNA(i)) any(i < 0, na.rm = TRUE) else min(i) < 0
    if (negative && (anyNA(i) || max(i) > 0)) refuse("i", expected, i, call)
  }
  invisible(i)
}

# The factors x[i] keeps of a set of the factors `labels`: names or numbers
# of them, or logical values, each factor at most once.
check_factor_index <- function(i, labels, call) {
  expected <- sprintf("factors of the set (%s), by name or number, each at most once",
                      paste(labels, collapse = ", "))
  if (!(is.character(i) || is.numeric(i) || is.logical(i)) || anyNA(i) ||
      !is.null(dim(i)) || length(i) > length(labels)) {
    refuse("i", expected, i, call)
  }
  positions <- if (is.character(i)) {
    match(i, labels)
  } else {
    tryCatch(seq_along(labels)[i], error = function(e) NULL)
  }
  if (length(positions) == 0 || anyNA(positions) || anyDuplicated(positions)) {
    refuse("i", expected, i, call)
  }
  positions
}

# The colours of the sample paths of plot(): NULL, or one colour or one per
# path drawn (`paths`), as names, "#RRGGBB" codes or palette numbers.
check_path_colours <- function(path_col, paths, call) {
  if (is.null(path_col)) return(invisible(NULL))
  kind <- is.character(path_col) ||
    (is.numeric(path_col) && all(is.finite(path_col) & path_col >= 0 &
                                   path_col == trunc(path_col) & path_col <= 1e6))
  fits <- length(path_col) >= 1 && length(path_col) <= max(1, paths) && is.null(dim(path_col)) &&
    !is.object(path_col)
  if (!(fits && kind && !anyNA(path_col) &&
        !is.null(tryCatch(grDevices::col2rgb(path_col), error = function(e) NULL)))) {
    refuse("path_col", sprintf(paste("NULL, or one colour or up to %s (one per path drawn),",
                                     "such as \"grey40\" or \"#1A202C80\""),
                               whole_number(max(1, paths))), path_col, call)
  }
  invisible(path_col)
}

# The arguments of window() on the grid of `x`: `start` and `end` as time
# values (or c(major, minor) as for ts()) within the grid, in order, and a
# `frequency` or `deltat` that keeps every k-th point of the grid.
check_window <- function(x, start, end, frequency, deltat, call) {
  grid <- grid_of_paths(x)
  tolerance <- getOption("ts.eps", 1e-05) / grid$frequency
  span <- sprintf("a time within the grid (%s)", describe_grid(grid))
  time_value <- function(value, name) {
    if (is.null(value)) return(NULL)
    if (!(is.numeric(value) && length(value) %in% 1:2 && is.null(dim(value)) &&
          all(is.finite(value)))) {
      refuse(name, paste0(span, ", as one number or c(major, minor)"), value, call)
    }
    time <- if (length(value) == 2) value[1] + (value[2] - 1) / grid$frequency else value
    if (time < grid$start - tolerance || time > grid$end + tolerance) {
      refuse(name, span, value, call)
    }
    time
  }
  from <- time_value(start, "start")
  to <- time_value(end, "end")
  if (!is.null(from) && !is.null(to) && from > to + tolerance) {
    bad_argument(sprintf("`start` (%s) must not be after `end` (%s).", short_number(from),
                         short_number(to)), call)
  }
  if (!is.null(frequency) && !is.null(deltat)) {
    bad_argument("Give `frequency` or `deltat`, not both.", call)
  }
  name <- if (is.null(deltat)) "frequency" else "deltat"
  value <- if (is.null(deltat)) frequency else deltat
  if (is.null(value)) return(invisible(NULL))
  expected <- if (is.null(deltat)) {
    sprintf("the grid's frequency %s divided by a whole number", short_number(grid$frequency))
  } else {
    sprintf("the grid's step %s times a whole number", short_number(1 / grid$frequency))
  }
  if (!(is_number(value) && is.finite(value) && value > 0)) refuse(name, expected, value, call)
  step <- if (is.null(deltat)) grid$frequency / value else value * grid$frequency
  # Beyond 2^52 every double is whole, and window() overflows on the step.
  if (is.finite(step) && step > 2^52) {
    refuse(name, paste(expected, "of at most 2^52 grid steps"), value, call)
  }
  if (!(is.finite(step) && step >= 1 - 1e-5 &&
        abs(step - round(step)) < getOption("ts.eps", 1e-05))) {
    refuse(name, expected, value, call)
  }
  invisible(NULL)
}

# The panels of plot() of a set: NULL or two whole numbers of at least 1.
check_mfrow <- function(mfrow, call) {
  if (is.null(mfrow)) return(invisible(NULL))
  if (!(is.numeric(mfrow) && length(mfrow) == 2 && !anyNA(mfrow) && all(is.finite(mfrow)) &&
        all(mfrow >= 1 & mfrow == trunc(mfrow)))) {
    refuse("mfrow", "NULL or two whole numbers of at least 1 (rows and columns of panels)",
           mfrow, call)
  }
  invisible(mfrow)
}

# Significant digits of print(): what format() and print() accept.
check_digits <- function(digits, call) {
  if (!is_whole(digits, 1, 22)) refuse("digits", "a whole number from 1 to 22", digits, call)
  invisible(digits)
}

# The rows print() shows of a summary: a whole number of at least 1, or Inf.
check_shown_rows <- function(n, call) {
  if (!(is_number(n) && (n == Inf || is_whole(n, 1)))) {
    refuse("n", "a whole number of rows of at least 1, or Inf", n, call)
  }
  invisible(n)
}

# The other operand of arithmetic or a comparison on `x` (paths or a term
# array, `what`), checked before R's arithmetic, whose errors say nothing of
# the paths: numbers, logical or complex values, as one value, a vector no
# longer than `x` or an array of the dimensions of `x`; no complex value
# where an order or a remainder is asked for.
check_operand <- function(other, x, generic, what, call) {
  dims <- paste(dim(x), collapse = " x ")
  shape <- if (stats::is.ts(other)) TRUE else if (is.null(dim(other))) {
    length(other) >= 1 && length(other) <= length(x)
  } else {
    identical(as.integer(dim(other)), as.integer(dim(x)))
  }
  if (!(is.numeric(other) || is.logical(other) || is.complex(other)) || !shape) {
    bad_argument(sprintf(paste("The operand of `%s` beside %s must be numbers, logical or",
                               "complex values: one, a vector of at most %s or an array of",
                               "dimensions %s, not %s."), generic, what,
                         whole_number(length(x)), dims, describe(other)), call)
  }
  check_complex_operation(generic, is.complex(other) || is.complex(x), call)
}

# The operand of `e1` and `e2` that is not of `class`, checked against the
# one that is.
check_other_operand <- function(e1, e2, class, generic, what, call) {
  if (inherits(e1, class)) {
    check_operand(e2, e1, generic, what, call)
  } else {
    check_operand(e1, e2, generic, what, call)
  }
}

check_complex_operation <- function(generic, complex, call) {
  if (complex && generic %in% c("<", ">", "<=", ">=", "%%", "%/%")) {
    bad_argument(sprintf(paste("`%s` is not defined for complex values; compare or divide",
                               "Re(), Im() or Mod() of them."), generic), call)
  }
}

# Two paths on different grids combine where their time points meet, as
# time series do: the same step and phase, time points in common and as
# many scenarios.
check_aligned_paths <- function(e1, e2, call) {
  a <- stats::tsp(e1)
  b <- stats::tsp(e2)
  near <- function(u, v) abs(u - v) <= 1e-8 * max(1, abs(u), abs(v))
  phase <- (a[1] - b[1]) * a[3]
  aligned <- near(a[3], b[3]) && near(phase, round(phase)) &&
    max(a[1], b[1]) <= min(a[2], b[2]) + 1e-8 / a[3] && NCOL(e1) == NCOL(e2)
  if (!aligned) {
    bad_argument(sprintf(paste("Paths on the grids %s (%s) and %s (%s) do not combine: paths on",
                               "different grids combine where their time points meet, which",
                               "needs the same step and phase, time points in common and as",
                               "many scenarios."),
                         describe_grid(grid_of_paths(e1)), count_of(NCOL(e1), "scenario"),
                         describe_grid(grid_of_paths(e2)), count_of(NCOL(e2), "scenario")),
                 call)
  }
}

# The functions of the Math group that R defines for complex values.
complex_math <- c("abs", "sqrt", "round", "signif", "exp", "log", "cos", "sin", "tan", "acos",
                  "asin", "atan", "cosh", "sinh", "tanh", "acosh", "asinh", "atanh", "cumsum",
                  "cumprod")

# `x` and the further argument (the digits of round() and signif(), the base
# of log()) of a math function on paths or a term array (`what`).
check_math_arguments <- function(x, generic, extra, what, call) {
  if (!(is.numeric(x) || is.logical(x) || is.complex(x))) {
    refuse("x", paste(what, "of numbers"), x, call)
  }
  if (is.complex(x) && !generic %in% complex_math) {
    bad_argument(sprintf(paste("%s() is not defined for complex values, as `x` holds; take",
                               "Re(), Im() or Mod() of them first."), generic), call)
  }
  if (length(extra) == 0) return(invisible(x))
  value <- extra[[1]]
  if (generic %in% c("round", "signif") &&
      !(is.numeric(value) && length(value) >= 1 && length(value) <= length(x))) {
    refuse("digits", sprintf("a number of digits, or at most %s of them",
                             whole_number(length(x))), value, call)
  }
  if (generic == "log" && !((is.numeric(value) || is.complex(value)) && length(value) == 1)) {
    refuse("base", "a single number", value, call)
  }
  invisible(x)
}

# The rows or columns of a data frame with the names `labels` (a martingale
# test): numbers within them (negative ones to leave out), names, or
# logical values, without NA.
check_frame_index <- function(index, name, labels, what, call) {
  ok <- if (is.character(index)) {
    is.null(dim(index)) && all(index %in% labels)
  } else {
    tryCatch({
      check_index(index, name, length(labels), what, call)
      TRUE
    }, quorrin_bad_argument = function(e) FALSE)
  }
  if (!ok) {
    refuse(name, sprintf(paste("%s numbers between 1 and %s (or negative ones to leave out),",
                               "%s names, or logical values, without NA"), what,
                         whole_number(length(labels)), what), index, call)
  }
  invisible(index)
}
