# Quotes print as a surface: volatilities (or prices) by expiry and tenor,
# strike or, for caps, maturity.

#' @export
print.quorrin_quotes <- function(x, what = c("vol", "price"), digits = 4, ...) {
  what <- check_choice(what, "what", c("vol", "price"), sys.call())
  check_digits(digits, sys.call())
  frame <- as.data.frame(unclass_quotes(x))
  kind <- sub("^quorrin_(.*)_quotes$", "\\1", class(x)[1])
  law <- if (kind == "option") "Black-Scholes" else quote_law_label(frame)
  title <- switch(kind, option = "Option",
                  paste(rights_label(frame$right), if (kind == "swaption") "swaption" else ""))
  cat(sprintf("%s quotes: %s, %s\n", trimws(title), count_of(nrow(frame), "quote"), law))
  if (kind == "option") {
    cat(sprintf("spot %s, dividend yield %s\n", format(attr(x, "spot")),
                format(attr(x, "dividend"))))
  } else {
    cat(sprintf("%s payments a time unit; strikes %s\n", format(attr(x, "frequency")),
                if (isTRUE(all.equal(frame$strike, frame$forward, tolerance = 1e-12)))
                  "at the money" else "as given"))
  }
  rows <- if (kind == "cap") rep("", nrow(frame)) else format(frame$expiry)
  columns <- switch(kind, swaption = frame$tenor, cap = frame$maturity,
                    option = paste(frame$strike, frame$right))
  if (kind != "option" && length(unique(frame$right)) > 1) {
    columns <- paste(columns, frame$right)
  }
  heading <- switch(kind, swaption = "expiry \\ tenor", cap = "maturity",
                    option = "expiry \\ strike")
  # Several quotes in one cell (a smile of strikes): the strike joins the
  # column; quotes alike in every term print as the table they are.
  if (kind != "option" && anyDuplicated(paste(rows, columns))) {
    columns <- paste0(columns, " K=", format(frame$strike, digits = digits))
    heading <- paste(heading, "strike")
  }
  if (anyDuplicated(paste(rows, columns))) {
    cat(sprintf("%s:\n", if (what == "vol") "Volatilities" else "Prices"))
    print(frame, digits = digits, row.names = FALSE)
    return(invisible(x))
  }
  surface <- tapply(frame[[what]], list(rows, factor(columns, unique(columns))), identity)
  if (kind != "cap") surface <- surface[order(as.numeric(rownames(surface))), , drop = FALSE]
  names(dimnames(surface)) <- c(if (kind == "cap") "" else "expiry",
                                switch(kind, swaption = "tenor", cap = "maturity",
                                       option = "strike"))
  cat(sprintf("%s (%s):\n", if (what == "vol") "Volatilities" else "Prices", heading))
  print(signif(surface, digits))
  invisible(x)
}

# "Payer", "Receiver", "Payer and receiver" (caps: "Cap", "Floor", ...).
rights_label <- function(right) {
  rights <- unique(right)
  label <- paste(rights, collapse = " and ")
  paste0(toupper(substr(label, 1, 1)), substring(label, 2))
}

# The quoting law of swaption or cap quotes, with the shift of shifted ones.
quote_law_label <- function(frame) {
  switch(frame$type[1], normal = "normal (Bachelier)", lognormal = "log-normal (Black)",
         sprintf("shifted log-normal (Black), shift %s",
                 if (length(unique(frame$shift)) == 1) format(frame$shift[1]) else "as given"))
}

unclass_quotes <- function(x) {
  class(x) <- "data.frame"
  x
}
