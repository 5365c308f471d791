# The repricing rows of validate(): each quoted instrument's Monte Carlo
# price from the set (price_mc()) against the quote's market price
# ("market") and against the closed-form price of the set's own model
# ("repricing"). An instrument that cannot be priced so has a "not tested"
# row saying why; none is left out.

repricing_rows <- function(set, quotes, level, factor, call) {
  if (is.null(quotes)) return(list())
  sets <- if (inherits(quotes, "data.frame")) list(quotes) else quotes
  if (!is.list(sets) || length(sets) == 0) {
    refuse("quotes", "NULL, quotes, or a list of quotes", quotes, call)
  }
  bound <- stats::qnorm(1 - (1 - level) / 2)
  parts <- list()
  for (q in sets) {
    frame <- unclass_quotes(q)
    table <- if (!identical(attr(set, "scenario_model")$measure, "risk_neutral")) {
      "a real-world set prices nothing: its deflated payoffs are not prices"
    } else {
      tryCatch(price_mc(set, q, level = level, factor = factor),
               quorrin_off_grid = function(e) conditionMessage(e))
    }
    if (is.character(table)) {
      why <- table
      for (i in seq_len(nrow(frame))) {
        parts <- c(parts, untested_rows(instrument_label(frame, i), instrument_time(frame, i),
                                        why))
      }
      next
    }
    for (i in seq_len(nrow(table))) {
      label <- instrument_label(table, i)
      market <- instrument_row("market", label, table, i, table$market[i], bound,
                               "price_mc() against the quote's market price",
                               "the quote has no market price")
      model <- instrument_row("repricing", label, table, i, table$model[i], bound,
                              "price_mc() against the set model's closed form",
                              paste("no closed form under the set's model (see price_mc());",
                                    "its Monte Carlo price is", format(signif(table$mc[i], 6))))
      parts <- c(parts, list(market, model))
    }
  }
  parts
}

instrument_row <- function(check, label, table, i, expected, bound, note, untested) {
  time <- instrument_time(table, i)
  if (is.na(expected)) return(untested_rows(label, time, untested, check)[[1]])
  z <- (table$mc[i] - expected) / table$se[i]
  row <- check_row(check, label, time, table$mc[i], expected, table$se[i], z, bound,
                   p_value = bonferroni_p(z, 1), note = note)
  list(row = row, detail = data.frame(time = time, estimate = table$mc[i],
                                      expected = expected, std_error = table$se[i], z = z,
                                      bound = bound))
}

# When an instrument pays or is exercised: its expiry, else its maturity (caps).
instrument_time <- function(table, i) {
  if (!is.null(table$expiry)) table$expiry[i] else table$maturity[i]
}

untested_rows <- function(label, time, why, check = "repricing") {
  row <- check_row(check, label, time, NA_real_, NA_real_, NA_real_, NA_real_, NA_real_,
                   p_value = NA_real_, note = paste("not tested:", why), verdict = "not tested")
  list(list(row = row, detail = data.frame(time = time)))
}

# "call 100, 1y", "swaption 1y x 5y at 0.025" ("receiver swaption ..."),
# "cap 5y at 0.03" ("floor 5y at ...").
instrument_label <- function(table, i) {
  strike <- format(signif(table$strike[i], 4))
  right <- if (is.null(table$right)) NA_character_ else table$right[i]
  if (!is.null(table$tenor)) {
    return(sprintf("%sswaption %sy x %sy at %s",
                   if (identical(right, "receiver")) "receiver " else "",
                   format(table$expiry[i]), format(table$tenor[i]), strike))
  }
  if (!is.null(table$maturity)) {
    return(sprintf("%s %sy at %s", if (identical(right, "floor")) "floor" else "cap",
                   format(table$maturity[i]), strike))
  }
  sprintf("%s %s, %sy", right, strike, format(table$expiry[i]))
}
