# The quote sets of a calibration: their weights, spreads, vegas and the
# errors of model prices in the units of the objective.

# `quotes` as a list of quote sets (one for a single set), each checked.
quote_sets <- function(quotes, call) {
  expected <- paste("quotes made by swaption_quotes(), cap_quotes() or option_quotes(),",
                    "or a list of them")
  if (inherits(quotes, "quorrin_quotes")) return(list(quotes))
  if (!is.list(quotes) || inherits(quotes, "data.frame") || length(quotes) == 0 ||
      !all(vapply(quotes, inherits, TRUE, "quorrin_quotes"))) {
    refuse("quotes", expected, quotes, call)
  }
  quotes
}

# A per-set argument (`weights`, `spread`): for one set the value itself,
# for several NULL or a list of one value per set.
per_set <- function(x, sets, name, call) {
  if (length(sets) == 1) return(list(x))
  if (is.null(x)) return(vector("list", length(sets)))
  if (!is.list(x) || length(x) != length(sets)) {
    refuse(name, sprintf("NULL or a list of %s, one per quote set", count_of(length(sets),
                                                                             "entry")), x, call)
  }
  unname(x)
}

# How a quote set's instruments are quoted again at other prices or
# volatilities: its constructor and the arguments that describe the
# instruments (the frame's columns and the attributes the constructor
# takes; a column of one value given once).
requote_terms <- function(quotes) {
  maker <- if (inherits(quotes, "quorrin_swaption_quotes")) {
    swaption_quotes
  } else if (inherits(quotes, "quorrin_cap_quotes")) {
    cap_quotes
  } else if (inherits(quotes, "quorrin_inflation_quotes")) {
    inflation_quotes
  } else {
    option_quotes
  }
  frame <- unclass_quotes(quotes)
  formal <- setdiff(names(formals(maker)), c("vol", "price"))
  args <- list()
  for (name in intersect(formal, names(frame))) {
    column <- frame[[name]]
    args[[name]] <- if (length(unique(column)) == 1) column[1] else column
  }
  for (name in setdiff(intersect(formal, names(attributes(quotes))), names(args))) {
    args[[name]] <- attr(quotes, name)
  }
  # A shift is given only with shifted log-normal quotes (the others store 0).
  if (!any(frame$type == "shifted_lognormal")) args$shift <- NULL
  list(maker = maker, args = args, n = nrow(frame))
}

requote <- function(terms, ...) do.call(terms$maker, c(terms$args, list(...)))

# The volatilities of `prices` for the quotes' instruments, in the quotes'
# own law, by the quotes' constructor, all at once; where a price has no
# volatility (outside the no-arbitrage bounds), NA, found one quote at a
# time.
requoted_vols <- function(terms, prices) {
  whole <- tryCatch(requote(terms, price = prices)$vol,
                    quorrin_bad_argument = function(e) NULL)
  if (!is.null(whole)) return(whole)
  vapply(seq_len(terms$n), function(i) {
    one <- terms
    one$args <- lapply(terms$args, function(a) if (length(a) == terms$n) a[i] else a)
    tryCatch(requote(one, price = prices[i])$vol, quorrin_bad_argument = function(e) NA_real_)
  }, 0)
}

# The slope of each quote's price in its own volatility, by central
# differences.
quote_vegas <- function(terms, vols) {
  h <- 1e-5 * vols
  (requote(terms, vol = vols + h)$price - requote(terms, vol = vols - h)$price) / (2 * h)
}

# The largest volatility error a fit may leave on a quote when no
# tolerance or spread is given: 5 basis points of a normal volatility, 2
# points (0.02) of a Black or Black-Scholes one; each several times the
# scatter of quotes a desk would call well fitted.
default_vol_tolerance <- function(quotes) {
  law <- quotes_vol_law(quotes)
  ifelse(law == "normal", 5e-4, 0.02)
}

quotes_vol_law <- function(quotes) {
  law <- unclass_quotes(quotes)$type
  if (is.null(law)) rep("lognormal", nrow(quotes)) else law
}

# One set ready to calibrate: its market prices and volatilities, vegas,
# weights (given, or by vega, over the spread in the objective's units),
# the copy priced by the model and the tolerance of its volatility errors.
prepared_set <- function(quotes, weights, spread, objective, call) {
  frame <- unclass_quotes(quotes)
  n <- nrow(frame)
  terms <- requote_terms(quotes)
  market <- frame$price
  vega <- quote_vegas(terms, frame$vol)
  if (objective == "relative_price" && !all(is.finite(market) & market > 0)) {
    bad_quote("Calibration needs positive prices: a quote of price 0 has no relative error.",
              call)
  }
  if (identical(weights, "vega")) {
    weights <- vega / mean(vega)
  } else if (!is.null(weights) &&
               (!is.numeric(weights) || !(length(weights) %in% c(1, n)) ||
                  !all(is.finite(weights) & weights >= 0))) {
    refuse("weights", sprintf(paste("NULL, \"vega\", or non-negative finite weights (one, or",
                                    "one per quote: %d)"), n), weights, call)
  }
  weights <- rep_len(if (is.null(weights)) 1 else as.double(weights), n)
  if (!is.null(spread)) {
    if (!is.numeric(spread) || !(length(spread) %in% c(1, n)) ||
        !all(is.finite(spread) & spread > 0)) {
      refuse("spread", sprintf(paste("NULL or positive finite bid-ask spreads in the quotes'",
                                     "volatility units (one, or one per quote: %d)"), n),
             spread, call)
    }
    spread <- rep_len(as.double(spread), n)
    scale <- switch(objective, vol = 1, price = vega, relative_price = vega / market)
    weights <- weights / (scale * spread)^2
    # A spread so small that its weight is not a finite number weighs nothing
    # the minimiser can use.
    if (!all(is.finite(weights))) {
      refuse("spread", sprintf(paste("bid-ask spreads whose weights 1 / spread^2 are finite",
                                     "numbers (one, or one per quote: %d)"), n), spread, call)
    }
  }
  priced <- quotes
  if (inherits(quotes, c("quorrin_swaption_quotes", "quorrin_cap_quotes"))) {
    attr(priced, "instruments") <- rate_instruments(quotes, call)
  }
  list(quotes = quotes, priced = priced, terms = terms, market = market, market_vol = frame$vol,
       vega = vega, weights = weights, spread = spread, law = quotes_vol_law(quotes))
}

# Model less market in the objective's units: volatility (where a price
# has no volatility, its price error over the quote's vega, the first-order
# volatility error), price, or price relative to the market's.
set_errors <- function(set, prices, objective) {
  if (!all(is.finite(prices))) return(rep(NA_real_, length(prices)))
  switch(objective,
         vol = {
           vols <- requoted_vols(set$terms, prices)
           linear <- (prices - set$market) / set$vega
           ifelse(is.na(vols), linear, vols - set$market_vol)
         },
         price = prices - set$market,
         relative_price = prices / set$market - 1)
}

# The volatility errors of fitted prices, model less market: those of the
# implied volatilities, or the first-order ones of the price errors where
# a price has none.
vol_misses <- function(set, prices, fitted_vol) {
  ifelse(is.na(fitted_vol), (prices - set$market) / set$vega, fitted_vol - set$market_vol)
}
