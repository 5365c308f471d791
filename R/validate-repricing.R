# The repricing rows of validate(): each quoted instrument, the scenario
# set's Monte Carlo price against its closed form (price_mc()).

# A row per quoted instrument with a closed-form price: the set's Monte
# Carlo price against it, within the joint bound of price_mc().
repricing_rows <- function(set, quotes, level, factor, call) {
  if (is.null(quotes)) return(list())
  sets <- if (inherits(quotes, "data.frame")) list(quotes) else quotes
  if (!is.list(sets) || length(sets) == 0) {
    refuse("quotes", "NULL, quotes, or a list of quotes", quotes, call)
  }
  parts <- list()
  for (q in sets) {
    table <- price_mc(set, q, level = level, factor = factor)
    critical <- attr(table, "critical")
    for (i in which(!is.na(table$model))) {
      detail <- data.frame(time = table$expiry[i], estimate = table$mc[i],
                           expected = table$model[i], std_error = table$se[i],
                           z = table$z[i], bound = critical)
      half <- critical * table$se[i]
      row <- data.frame(check = "repricing", factor = instrument_label(table, i),
                        time = table$expiry[i], estimate = table$mc[i],
                        expected = table$model[i], std_error = table$se[i], z = table$z[i],
                        bound = critical, lower = table$mc[i] - half, upper = table$mc[i] + half,
                        verdict = if (table$verdict[i] == "within") "pass" else "fail",
                        note = "price_mc() against the closed form", stringsAsFactors = FALSE)
      parts <- c(parts, list(list(row = row, detail = detail)))
    }
  }
  parts
}

# "call 100, 1y", "swaption 1y x 5y at 0.025", "cap 5y at 0.03".
instrument_label <- function(table, i) {
  strike <- format(signif(table$strike[i], 4))
  if (!is.null(table$right)) {
    return(sprintf("%s %s, %sy", table$right[i], strike, format(table$expiry[i])))
  }
  if (!is.null(table$tenor)) {
    return(sprintf("swaption %sy x %sy at %s", format(table$expiry[i]), format(table$tenor[i]),
                   strike))
  }
  sprintf("cap %sy at %s", format(if (is.null(table$maturity)) table$expiry[i]
                                  else table$maturity[i]), strike)
}
