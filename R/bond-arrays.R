#' Print and plot arrays of bond prices, yields and swap rates
#'
#' The arrays `[time, scenario, maturity]` of [bond_prices()],
#' [zero_yields()], [coupon_bond_prices()], [swap_rates()] and
#' [swap_annuities()] (`[time, scenario, tenor]`) are numeric arrays with a
#' class (`"quorrin_bond_prices"` and so on, then `"quorrin_term_array"`
#' and `"array"`) that prints and plots them. They index, compute and keep
#' their attributes as arrays do, and the methods for arrays (such as
#' [as.data.frame()]) apply: `x["5", , "10"]` and `x[, 1:10, , drop =
#' FALSE]` are plain matrices and arrays, as are the results of arithmetic
#' and math functions (`100 * x`, `log(x)`), which are no longer the
#' quantity the class names.
#'
#' `print()` shows what the array holds and the mean across scenarios at a
#' few time points for up to 8 maturities. `plot()` draws a fan chart
#' ([fan_chart()]) of each maturity chosen, one panel each, against time.
#'
#' @param x An array of one of the functions above.
#' @param digits Significant digits of the printed means.
#' @param maturities The maturities (or tenors) to draw, as numbers or as
#'   the labels of the array's third dimension; by default all of them when
#'   there are at most 6, otherwise 6 spread evenly from the first to the
#'   last.
#' @param probs,col,xlab,ylim,legend As in [fan_chart()]; the legend is drawn
#'   in the first panel only.
#' @param ylab Label of the y axes; by default a word for what the array
#'   holds, such as `"Bond price"`, `"Zero yield"` or `"Swap rate"`.
#' @param main Title: by default each panel is titled with its maturity;
#'   a title given heads the whole plot (a single panel takes it as its own).
#' @param ... Further graphical parameters for [fan_chart()] (print: unused).
#' @return `print()` returns `x` invisibly; `plot()` returns invisibly a list
#'   of the quantile tables of [fan_chart()], one per maturity drawn, named
#'   by the maturities.
#' @examples
#' set.seed(1)
#' rates <- sim_cir(2000, horizon = 10, delta = 1/12, x0 = 0.02,
#'                  theta = c(0.5 * 0.03, 0.5, 0.1))
#' yields <- zero_yields(rates, c(1, 5, 10, 30))
#' yields
#' plot(yields)
#' plot(swap_rates(rates, 10, frequency = 2))
#' @name term-arrays
NULL

# For each kind of array: what it holds, its axis label and the name of its
# third dimension.
term_array_kinds <- list(
  bond_prices = c(title = "Zero-coupon bond prices", label = "Bond price"),
  zero_yields = c(title = "Zero yields", label = "Zero yield"),
  coupon_bond_prices = c(title = "Coupon bond prices", label = "Coupon bond price"),
  swap_rates = c(title = "Par swap rates", label = "Swap rate"),
  swap_annuities = c(title = "Swap annuities", label = "Swap annuity")
)

term_array_class <- function(kind) c(paste0("quorrin_", kind), "quorrin_term_array", "array")

term_array_kind <- function(x) {
  kind <- term_array_kinds[[sub("^quorrin_", "", class(x)[1])]]
  if (is.null(kind)) kind <- c(title = "Values", label = "Value")
  kind
}

# The name of the third dimension, "maturity" or "tenor".
term_dimension <- function(x) {
  name <- names(dimnames(x))[3]
  if (is.null(name) || is.na(name) || !nzchar(name)) "maturity" else name
}

# The times of the first dimension, from its labels.
term_times <- function(x) {
  times <- suppressWarnings(as.numeric(dimnames(x)[[1]]))
  if (length(times) != dim(x)[1] || anyNA(times)) times <- seq_len(dim(x)[1]) - 1
  times
}

# A time series of `count` points at `times` when they are evenly spaced,
# for display_rows() and the x axis of fan_chart(); NULL otherwise.
term_grid <- function(times) {
  count <- length(times)
  if (count == 1) return(stats::ts(1, start = times[1]))
  steps <- diff(times)
  if (!all(abs(steps - steps[1]) <= 1e-9 * abs(steps[1])) || !(steps[1] > 0)) return(NULL)
  frequency <- (count - 1) / (times[count] - times[1])
  if (abs(frequency - round(frequency)) < 1e-6) frequency <- round(frequency)
  stats::ts(seq_len(count), start = times[1], frequency = frequency)
}

# Up to `count` positions spread evenly over 1, ..., total, first and last
# included.
spread_positions <- function(total, count) {
  if (total <= count) return(seq_len(total))
  unique(round(seq(1, total, length.out = count)))
}

#' @rdname term-arrays
#' @export
print.quorrin_term_array <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  dims <- dim(x)
  dimension <- term_dimension(x)
  times <- term_times(x)
  ends <- dimnames(x)[[3]]
  span <- if (dims[3] <= 6) {
    paste(ends, collapse = ", ")
  } else {
    paste(ends[1], "to", ends[dims[3]])
  }
  cat(sprintf("%s [time, scenario, %s]\n%s at %s (%s to %s), %s (%s)\n",
              term_array_kind(x)[["title"]], dimension, count_of_big(dims[2], "scenario"),
              count_of_big(dims[1], "time point"), time_labels(times[1]),
              time_labels(times[dims[1]]), count_of_big(dims[3], dimension), span))
  if (any(dims == 0)) return(invisible(x))
  grid <- term_grid(times)
  rows <- if (is.null(grid)) spread_positions(dims[1], 7) else display_rows(grid)
  columns <- spread_positions(dims[3], 8)
  table <- matrix(NA_real_, length(rows), length(columns),
                  dimnames = list(time_labels(times[rows]), ends[columns]))
  for (k in seq_along(columns)) {
    slice <- .subset(x, rows, seq_len(dims[2]), columns[k], drop = FALSE)
    dim(slice) <- c(length(rows), dims[2])
    table[, k] <- rowMeans(slice)
  }
  cat(sprintf("Mean across scenarios, by time and %s%s:\n", dimension,
              if (length(columns) < dims[3]) {
                sprintf(" (%d of %s shown)", length(columns), big_count(dims[3]))
              } else {
                ""
              }))
  print(table, digits = digits)
  cat(sprintf("plot() draws a fan chart per %s; x[time, scenario, %s] is an array.\n",
              dimension, dimension))
  invisible(x)
}

# "1 maturity", "1,000 scenarios", "3 maturities".
count_of_big <- function(k, thing) {
  plural <- if (grepl("y$", thing)) sub("y$", "ies", thing) else paste0(thing, "s")
  paste(big_count(k), if (k == 1) thing else plural)
}

#' @rdname term-arrays
#' @export
plot.quorrin_term_array <- function(x, maturities = NULL,
                                    probs = c(0.05, 0.25, 0.5, 0.75, 0.95), col = "#2B6CB0",
                                    xlab = "Time", ylab = NULL, main = NULL, ylim = NULL,
                                    legend = "topleft", ...) {
  call <- sys.call()
  if (is.null(ylab)) ylab <- term_array_kind(x)[["label"]]
  check_fan_probs(probs, call)
  check_chart_options(col, list(xlab = xlab, ylab = ylab, main = main), ylim, legend, call)
  if (any(dim(x) == 0)) bad_argument("`x` holds no values to plot.", call)
  chosen <- chosen_maturities(dimnames(x)[[3]], maturities, call)
  dimension <- term_dimension(x)
  times <- term_times(x)
  grid <- term_grid(times)
  titles <- paste(toupper(substring(dimension, 1, 1)), substring(dimension, 2), " ",
                  dimnames(x)[[3]][chosen], sep = "")
  panels <- length(chosen)
  if (panels > 1) {
    old <- graphics::par(mfrow = grDevices::n2mfrow(panels), mar = c(4, 4, 2.5, 1),
                         oma = c(0, 0, if (is.null(main)) 0 else 2, 0))
    on.exit(graphics::par(old), add = TRUE)
  }
  tables <- list()
  for (p in seq_along(chosen)) {
    slice <- .subset(x, seq_len(dim(x)[1]), seq_len(dim(x)[2]), chosen[p], drop = FALSE)
    dim(slice) <- dim(x)[1:2]
    if (!is.null(grid)) slice <- stats::ts(slice, start = stats::tsp(grid)[1],
                                           frequency = stats::tsp(grid)[3])
    tables[[p]] <- fan_chart(slice, probs = probs, col = col, xlab = xlab, ylab = ylab,
                             main = if (panels == 1 && !is.null(main)) main else titles[p],
                             ylim = ylim,
                             legend = if (p == 1) legend, ...)
  }
  if (panels > 1 && !is.null(main)) graphics::title(main = main, outer = TRUE)
  names(tables) <- dimnames(x)[[3]][chosen]
  invisible(tables)
}

# The positions of the maturities to draw among the labels `ends`: those
# asked for (numbers or labels), or up to 6 spread evenly.
chosen_maturities <- function(ends, maturities, call) {
  if (is.null(maturities)) return(spread_positions(length(ends), 6))
  values <- suppressWarnings(as.numeric(ends))
  position <- if (length(maturities) > length(ends)) {
    NULL
  } else if (is.character(maturities)) {
    match(maturities, ends)
  } else if (is.numeric(maturities)) {
    vapply(maturities, function(m) {
      hit <- which(is.finite(m) & abs(values - m) <= 1e-9 * max(1, abs(m)))
      if (length(hit)) hit[1] else NA_integer_
    }, integer(1))
  }
  if (length(maturities) == 0 || is.null(position) || anyNA(position)) {
    shown <- if (length(ends) <= 6) paste(ends, collapse = ", ") else
      paste(ends[1], "to", ends[length(ends)])
    refuse("maturities", sprintf("NULL or maturities of `x` (%s)", shown), maturities, call)
  }
  position
}

# Arithmetic and math functions give plain arrays: the result is no longer
# the quantity the class names.
#' @export
Ops.quorrin_term_array <- function(e1, e2) {
  if (!missing(e2)) {
    check_other_operand(e1, e2, "quorrin_term_array", .Generic, "a term array", sys.call())
  }
  without_term_class(NextMethod(.Generic))
}

#' @export
Math.quorrin_term_array <- function(x, ...) {
  check_math_arguments(x, .Generic, list(...), "a term array", sys.call())
  without_term_class(NextMethod(.Generic))
}

without_term_class <- function(value) {
  kinds <- c(paste0("quorrin_", names(term_array_kinds)), "quorrin_term_array")
  class(value) <- setdiff(oldClass(value), kinds)
  value
}
