# Quotes print as a surface: volatilities (or prices) by expiry and tenor,
# strike or, for caps, maturity.

#' @export
print.quorrin_quotes <- function(x, what = c("vol", "price"), digits = 4, ...) {
  what <- check_choice(what, "what", c("vol", "price"), sys.call())
  check_digits(digits, sys.call())
  frame <- as.data.frame(unclass_quotes(x))
  kind <- sub("^quorrin_(.*)_quotes$", "\\1", class(x)[1])
  law <- switch(kind, option = "Black-Scholes",
                if (frame$type[1] == "normal") "normal (Bachelier)" else "log-normal (Black)")
  cat(sprintf("%s quotes: %s, %s\n",
              switch(kind, swaption = "Payer swaption", cap = "Cap", option = "Option"),
              count_of(nrow(frame), "quote"), law))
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
  heading <- switch(kind, swaption = "expiry \\ tenor", cap = "maturity",
                    option = "expiry \\ strike")
  surface <- tapply(frame[[what]], list(rows, factor(columns, unique(columns))), identity)
  if (kind != "cap") surface <- surface[order(as.numeric(rownames(surface))), , drop = FALSE]
  names(dimnames(surface)) <- c(if (kind == "cap") "" else "expiry",
                                switch(kind, swaption = "tenor", cap = "maturity",
                                       option = "strike"))
  cat(sprintf("%s (%s):\n", if (what == "vol") "Volatilities" else "Prices", heading))
  print(signif(surface, digits))
  invisible(x)
}

unclass_quotes <- function(x) {
  class(x) <- "data.frame"
  x
}
