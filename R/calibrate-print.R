# print(), summary() and plot() of a calibration.

#' @export
print.quorrin_calibration <- function(x, digits = 4, ...) {
  cat("Calibration of", describe_record(x$model), "\n")
  cat(sprintf("to %s; %s, %s evaluations in %s s\n", count_of(length(x$market), "quote"),
              x$convergence, x$evaluations, format(x$elapsed, digits = 2)))
  shown <- data.frame(start = x$start, fitted = x$parameters,
                      status = ifelse(names(x$parameters) %in% x$fixed, "fixed", "calibrated"))
  print(shown, digits = digits)
  if (!is.null(x$feller)) {
    cat(sprintf("Feller's condition 2 kappa theta >= sigma^2 %s: %s %s %s (reported, not imposed)\n",
                if (x$feller$holds) "holds" else "fails",
                format(x$feller$twice_kappa_theta, digits = digits),
                if (x$feller$holds) ">=" else "<", format(x$feller$sigma_squared, digits = digits)))
  }
  cat(sprintf("relative price errors: root mean square %s, largest %s\n",
              format(sqrt(mean(x$errors^2)), digits = 3),
              format(max(abs(x$errors)), digits = 3)))
  invisible(x)
}

#' @export
summary.quorrin_calibration <- function(object, ...) {
  structure(object, class = c("summary.quorrin_calibration", class(object)))
}

#' @export
print.summary.quorrin_calibration <- function(x, digits = 4, ...) {
  print.quorrin_calibration(x, digits = digits)
  frame <- unclass_quotes(x$quotes)
  keep <- intersect(c("expiry", "tenor", "maturity", "strike", "right"), names(frame))
  table <- cbind(frame[keep], market = x$market, model = x$fitted, error = x$errors,
                 weight = x$weights)
  cat("\nQuotes:\n")
  print(table, digits = digits, row.names = FALSE)
  invisible(x)
}

#' @export
plot.quorrin_calibration <- function(x, ...) {
  graphics::plot(x$market, x$fitted, xlab = "market price", ylab = "model price",
                 main = "Calibration", ...)
  graphics::abline(0, 1, lty = 2)
  invisible(x)
}
