#' Fan chart of a scenario set
#'
#' Draws, in base graphics, the quantiles across scenarios at each time
#' point of a set of paths: nested bands between symmetric pairs of
#' quantiles, shaded darker toward the centre, and the median as a line,
#' with time on the x axis. Only the quantiles are drawn, never the paths
#' themselves, so a chart of 100,000 scenarios is as quick to draw and as
#' legible as one of 100.
#'
#' The quantiles are those of [stats::quantile()] with its default type 7,
#' computed per time point by a partial sort of that time point's values;
#' `NA` and `NaN` values are left out. The probabilities below 0.5 are
#' paired with those above it from the outside in (the smallest with the
#' largest); a probability without a partner is drawn as a dashed line.
#'
#' @param x The paths: a numeric matrix with one row per time point and one
#'   column per scenario, such as the result of [sim_ou()], [sim_cir()] or
#'   [sim_gbm()]. The x axis shows `time(x)` for a time series and `0, 1,
#'   ...` otherwise.
#' @param probs Probabilities of the quantiles, between 0 and 1. The median
#'   is drawn whether or not 0.5 is among them.
#' @param col Colour of the innermost band, in any form that
#'   [grDevices::col2rgb()] accepts; the outer bands are lighter shades of it.
#' @param xlab,ylab,main Axis labels and title, as in [graphics::plot()]:
#'   `NULL`, character strings or other atomic values, or expressions.
#' @param ylim Range of the y axis: two finite numbers, or `NULL` (the
#'   default) for the range of the quantiles.
#' @param legend Position of the legend: one of the keywords of
#'   [graphics::legend()] (such as `"topleft"`), the x and y coordinates of
#'   its top left corner, or `NULL` for none.
#' @param ... Further graphical parameters for [graphics::plot()], which
#'   sets up the chart.
#' @return Invisibly, the quantile table: a matrix with one row per time
#'   point and one column per element of `probs`, named as
#'   [stats::quantile()] names them; a time series matrix when `x` is a time
#'   series.
#' @examples
#' set.seed(1)
#' rates <- sim_cir(10000, horizon = 10, delta = 1/12, x0 = 0.02,
#'                  theta = c(0.5 * 0.03, 0.5, 0.1))
#' table <- fan_chart(rates, main = "Short rate", ylab = "rate")
#' table[nrow(table), ]  # quantiles after ten years
#' @export
fan_chart <- function(x, probs = c(0.05, 0.25, 0.5, 0.75, 0.95), col = "#2B6CB0",
                      xlab = "Time", ylab = deparse1(substitute(x)), main = NULL,
                      ylim = NULL, legend = "topleft", ...) {
  call <- sys.call()
  if (!(is.matrix(x) && is.numeric(x) && nrow(x) >= 1 && ncol(x) >= 1)) {
    refuse("x", paste("a numeric matrix with at least one row (time point) and one",
                      "column (scenario)"), x, call)
  }
  check_fan_probs(probs, call)
  check_chart_options(col, list(xlab = xlab, ylab = ylab, main = main), ylim, legend, call)
  levels <- sort(unique(c(probs, 0.5)))
  quantiles <- row_quantiles(x, levels)
  times <- if (stats::is.ts(x)) as.numeric(stats::time(x)) else seq_len(nrow(x)) - 1

  below <- which(levels < 0.5)
  above <- rev(which(levels > 0.5))
  bands <- min(length(below), length(above))
  shades <- grDevices::colorRampPalette(c("white", col))(bands + 1)[-1]
  median_col <- grDevices::colorRampPalette(c(col, "black"))(3)[2]
  if (is.null(ylim)) {
    finite <- quantiles[is.finite(quantiles)]
    ylim <- if (length(finite)) range(finite) else c(0, 1)
  }
  graphics::plot(range(times), ylim, type = "n", xlab = xlab, ylab = ylab, main = main, ...)
  for (b in seq_len(bands)) {
    graphics::polygon(c(times, rev(times)),
                      c(quantiles[, below[b]], rev(quantiles[, above[b]])),
                      col = shades[b], border = NA)
  }
  for (single in c(below[-seq_len(bands)], above[-seq_len(bands)])) {
    graphics::lines(times, quantiles[, single], col = median_col, lty = 2)
  }
  graphics::lines(times, quantiles[, levels == 0.5], col = median_col, lwd = 2)
  if (!is.null(legend)) {
    percent <- function(p) paste0(format(100 * p, trim = TRUE), "%")
    labels <- c(paste(percent(levels[below[seq_len(bands)]]), "to",
                      percent(levels[above[seq_len(bands)]])), "median")
    # Thick line segments stand for the bands, so that bands and median
    # share one column of keys.
    old <- graphics::par(lend = "butt")
    on.exit(graphics::par(old), add = TRUE)
    graphics::legend(legend[1], if (is.numeric(legend)) legend[2], legend = labels, bty = "n",
                     lty = 1, seg.len = 1.5,
                     lwd = c(rep(8, bands), 2), col = c(shades, median_col))
  }

  table <- quantiles[, match(probs, levels), drop = FALSE]
  colnames(table) <- names(stats::quantile(0, probs))
  if (stats::is.ts(x)) {
    table <- stats::ts(table, start = stats::tsp(x)[1], frequency = stats::tsp(x)[3])
  }
  invisible(table)
}

# The probabilities of the quantiles drawn, checked without a copy of a
# long vector.
check_fan_probs <- function(probs, call) {
  if (!is.numeric(probs) || length(probs) == 0 || length(probs) > .Machine$integer.max ||
      anyNA(probs) ||
      !isTRUE(all(value_range(probs) >= 0 & value_range(probs) <= 1))) {
    refuse("probs", "a vector of probabilities between 0 and 1", probs, call)
  }
  invisible(probs)
}

legend_keywords <- c("bottomright", "bottom", "bottomleft", "left", "topleft", "top",
                     "topright", "right", "center")

# The drawing options of a fan chart, checked before anything is drawn.
check_chart_options <- function(col, labels, ylim, legend, call) {
  # A number is an index into the palette.
  colour <- (is.character(col) && length(col) == 1 && !is.na(col) || is_whole(col, 0)) &&
    !is.null(tryCatch(grDevices::col2rgb(col), error = function(e) NULL))
  if (!colour) refuse("col", "a single colour, such as \"#2B6CB0\" or \"grey40\"", col, call)
  check_labels(labels, call)
  if (!is.null(ylim) && !(is.numeric(ylim) && length(ylim) == 2 && all(is.finite(ylim)))) {
    refuse("ylim", "NULL or two finite numbers", ylim, call)
  }
  keyword <- is.character(legend) && length(legend) == 1 && legend %in% legend_keywords
  corner <- is.numeric(legend) && length(legend) == 2 && all(is.finite(legend))
  if (!is.null(legend) && !keyword && !corner) {
    refuse("legend", paste0("NULL, the x and y coordinates of a corner, or one of ",
                            paste0("\"", legend_keywords, "\"", collapse = ", ")), legend, call)
  }
}

# Axis labels and titles, a named list of them, as graphics::plot() takes them.
check_labels <- function(labels, call) {
  for (name in names(labels)) {
    label <- labels[[name]]
    text <- is.atomic(label) && length(label) <= .Machine$integer.max
    if (!(is.null(label) || text || is.language(label) || is.expression(label))) {
      refuse(name, "NULL, a character string or an expression", label, call)
    }
  }
}

# Type 7 quantiles of each row of x at the probabilities `levels`, without
# NA values.
row_quantiles <- function(x, levels) {
  values <- unclass(x)
  result <- matrix(NA_real_, nrow(values), length(levels))
  for (i in seq_len(nrow(values))) {
    result[i, ] <- stats::quantile(values[i, ], levels, names = FALSE, na.rm = TRUE)
  }
  result
}
