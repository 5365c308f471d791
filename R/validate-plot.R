# The page of charts of a validation: a panel per martingale, deflator and
# moment row (the estimate over time against its expected value, with the
# joint band), and one panel of every correlation with its interval.

#' Plot a validation
#'
#' Draws the page of charts of [validate()]: for each martingale, deflator,
#' mean and variance row the estimate at every time point against its
#' expected value (the deflator as a ratio to today's discount factor, the
#' moments less their closed forms, where the band can be seen at many
#' scenarios), and for each bond row the deflated bond over today's price,
#' with the row's joint band (`bound` standard errors), and
#' one panel of the realised correlations less the declared ones, with
#' their intervals. Failed rows are titled in red.
#'
#' @param x A validation made by [validate()].
#' @param mfrow Rows and columns of the panels; by default as square a grid
#'   as the panels need, with two or three columns.
#' @param ... Passed to the panels' `plot()`.
#' @return `x`, invisibly.
#' @export
plot.quorrin_validation <- function(x, mfrow = NULL, ...) {
  check_mfrow(mfrow, sys.call())
  detail <- attr(x, "detail")
  over_time <- which(x$check %in% time_checks)
  correlations <- which(x$check == "correlation")
  panels <- length(over_time) + (length(correlations) > 0)
  if (panels == 0) return(invisible(x))
  if (is.null(mfrow)) {
    columns <- if (panels <= 2) panels else if (panels <= 6) 2 else 3
    mfrow <- c(ceiling(panels / columns), columns)
  }
  old <- graphics::par(mfrow = mfrow, mar = c(4, 4.5, 2.5, 1) + 0.1)
  on.exit(graphics::par(old))
  for (i in over_time) time_panel(x[i, ], detail[[i]], ...)
  if (length(correlations)) correlation_panel(x[correlations, ], ...)
  invisible(x)
}

verdict_colour <- function(verdict) if (verdict == "fail") "#C53030" else "black"

# The checks drawn over time, each in a panel of its own.
time_checks <- c("martingale", "deflator", "bond", "mean", "variance")

time_panel <- function(row, detail, ...) {
  half <- detail$bound * detail$std_error
  estimate <- detail$estimate
  expected <- rep_len(detail$expected, nrow(detail))
  if (row$check %in% c("deflator")) {
    # As a ratio to today's discount factor, where the band can be seen.
    half <- half / expected
    estimate <- estimate / expected
    expected <- rep_len(1, length(expected))
  } else if (row$check %in% c("mean", "variance")) {
    # Less the closed form, which at many scenarios hides the band.
    estimate <- estimate - expected
    expected <- rep_len(0, length(expected))
  }
  ylim <- range(estimate - half, estimate + half, expected, finite = TRUE)
  ylab <- switch(row$check, martingale = "deflated / today", deflator = "mean D(t) / P(0, t)",
                 bond = "mean D(t) P(t, T) / P(0, T)",
                 mean = "mean - closed form", variance = "variance - closed form")
  graphics::plot(range(detail$time), ylim, type = "n", xlab = "Time", ylab = ylab,
                 main = sprintf("%s: %s (%s)", row$check, row$factor, row$verdict),
                 col.main = verdict_colour(row$verdict), ...)
  shade <- grDevices::adjustcolor("#2B6CB0", alpha.f = 0.25)
  graphics::polygon(c(detail$time, rev(detail$time)), c(estimate - half, rev(estimate + half)),
                    col = shade, border = NA)
  graphics::lines(detail$time, estimate, col = "#2B6CB0", lwd = 2)
  graphics::lines(detail$time, expected, lty = 2, lwd = 1.5)
  graphics::legend("topleft", legend = c("estimate", "joint band", "expected"), bty = "n",
                   lwd = c(2, 8, 1.5), lty = c(1, 1, 2), col = c("#2B6CB0", shade, "black"),
                   cex = 0.8)
}

correlation_panel <- function(rows, ...) {
  k <- nrow(rows)
  at <- rev(seq_len(k))
  # Drawn as realised less declared, where intervals of a few thousandths
  # can be seen.
  lower <- rows$lower - rows$expected
  upper <- rows$upper - rows$expected
  estimate <- rows$estimate - rows$expected
  labels <- sprintf("%s (%s)", rows$factor, format(round(rows$expected, 3)))
  xlim <- range(0, lower, upper, finite = TRUE)
  old <- graphics::par(mar = c(4, max(4, 0.5 * max(nchar(labels))), 2.5, 1) + 0.1)
  on.exit(graphics::par(old))
  graphics::plot(xlim, c(0.5, k + 0.5), type = "n", yaxt = "n",
                 xlab = "realised - declared correlation", ylab = "",
                 main = "correlations (declared in brackets)", ...)
  graphics::axis(2, at = at, labels = labels, las = 1, cex.axis = 0.8)
  graphics::abline(v = 0, lty = 2)
  colours <- ifelse(rows$verdict == "pass", "#2B6CB0", "#C53030")
  graphics::segments(lower, at, upper, at, col = colours, lwd = 3)
  graphics::points(estimate, at, pch = 19, col = colours)
}
