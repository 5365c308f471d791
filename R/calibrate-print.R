# print(), summary() and plot() of a calibration.

objective_words <- list(vol = "volatility errors", price = "price errors",
                        relative_price = "relative price errors")

# The instruments' columns of a fit's quotes, sets one after another (a
# column a set lacks is NA there).
quote_columns <- function(quotes) {
  if (inherits(quotes, "quorrin_quotes")) quotes <- list(quotes)
  columns <- c("expiry", "tenor", "maturity", "strike", "right")
  frames <- lapply(quotes, function(q) unclass_quotes(q)[intersect(columns, names(q))])
  used <- intersect(columns, unlist(lapply(frames, names)))
  do.call(rbind, lapply(frames, function(f) {
    for (name in setdiff(used, names(f))) f[[name]] <- NA
    f[used]
  }))
}

#' @export
print.quorrin_calibration <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  cat("Calibration of", describe_record(x$model), "\n")
  cat(sprintf("to %s%s in %s evaluations, %s s; %s\n", count_of(length(x$market), "quote"),
              if (x$sets > 1) sprintf(" in %d sets", x$sets) else "",
              x$evaluations, format(x$elapsed, digits = 2), minimiser_outcome(x$convergence)))
  cat(sprintf("objective: the weighted sum of squared %s, %s\n",
              objective_words[[x$objective_kind]], format(x$objective, digits = digits)))
  se <- rep(NA_real_, length(x$parameters))
  names(se) <- names(x$parameters)
  se[x$free] <- sqrt(pmax(diag(x$covariance), 0))
  shown <- data.frame(start = x$start, fitted = x$parameters, std_error = se,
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
  if (any(is.finite(x$vol_errors))) {
    cat(sprintf("volatility errors (basis points): root mean square %s, largest %s\n",
                format(1e4 * sqrt(mean(x$vol_errors^2, na.rm = TRUE)), digits = 3),
                format(1e4 * max(abs(x$vol_errors), na.rm = TRUE), digits = 3)))
  }
  invisible(x)
}

#' @export
summary.quorrin_calibration <- function(object, ...) {
  structure(object, class = c("summary.quorrin_calibration", class(object)))
}

#' @export
print.summary.quorrin_calibration <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  print.quorrin_calibration(x, digits = digits)
  frame <- quote_columns(x$quotes)
  if (x$sets > 1) frame <- cbind(set = x$set, frame)
  table <- cbind(frame, market = x$market, model = x$fitted, error = x$errors,
                 market_vol = x$market_vol, model_vol = x$fitted_vol,
                 vol_error_bp = 1e4 * x$vol_errors, weight = x$weights)
  cat("\nQuotes:\n")
  print(table, digits = digits, row.names = FALSE)
  invisible(x)
}

# The market's volatilities as points and the model's as lines, one colour
# per expiry, across strikes (options), tenors (swaptions) or maturities
# (caps).
#' @export
plot.quorrin_calibration <- function(x, ...) {
  if (x$sets > 1) {
    old <- graphics::par(mfrow = c(1, x$sets))
    on.exit(graphics::par(old), add = TRUE)
    for (k in seq_len(x$sets)) {
      one <- x
      at <- x$set == k
      one$quotes <- x$quotes[[k]]
      one$sets <- 1
      one$market_vol <- x$market_vol[at]
      one$fitted_vol <- x$fitted_vol[at]
      plot.quorrin_calibration(one, ...)
    }
    return(invisible(x))
  }
  frame <- unclass_quotes(x$quotes)
  along <- intersect(c("strike", "tenor", "maturity"), names(frame))[1]
  group <- if (along == "maturity") rep(0, nrow(frame)) else frame$expiry
  at_x <- frame[[along]]
  vols <- c(x$market_vol, x$fitted_vol)
  # The caller's labels, given in `...`, replace the defaults.
  labels <- utils::modifyList(list(xlab = along, ylab = "volatility",
                                   main = "Calibration: market (points), model (lines)"),
                              list(...))
  check_labels(labels[intersect(names(labels), c("xlab", "ylab", "main", "sub"))], sys.call())
  do.call(graphics::plot, c(list(range(at_x), range(vols[is.finite(vols)]), type = "n"), labels),
          quote = TRUE)
  groups <- sort(unique(group))
  for (k in seq_along(groups)) {
    at <- which(group == groups[k])
    at <- at[order(at_x[at])]
    graphics::points(at_x[at], x$market_vol[at], col = k, pch = 19)
    graphics::lines(at_x[at], x$fitted_vol[at], col = k)
  }
  if (length(groups) > 1) {
    graphics::legend("topright", legend = paste("expiry", format(groups)), col = seq_along(groups),
                     pch = 19, lty = 1, bty = "n", cex = 0.8)
  }
  invisible(x)
}

# What nlminb()'s closing message means for a fit, in words; its code kept
# in brackets for those who know them.
minimiser_outcome <- function(message) {
  code <- suppressWarnings(as.integer(sub(".*\\(([0-9]+)\\)\\s*$", "\\1", message)))
  words <- if (is.na(code)) {
    NULL
  } else if (code %in% 3:6) {
    "the minimiser converged"
  } else if (code == 7) {
    paste("the minimiser stopped where the quotes leave a direction of the parameters",
          "undetermined (the fit is a minimum, not the only one)")
  } else if (code == 8) {
    paste("the minimiser stopped short of proving a minimum (no step improved the fit;",
          "the errors below say how well it fits)")
  } else if (code %in% 9:10) {
    "the minimiser reached its limit of evaluations or iterations before converging"
  }
  if (is.null(words)) return(sprintf("the minimiser said: %s", message))
  sprintf("%s (nlminb: %s)", words, message)
}
