# The overall verdict of a validation: Holm's step-down over the p-values of
# its rows, which holds the family-wise level over all the rows however many
# there are ("not tested" rows have none and are left out).

# A row that carries no p-value of its own (a row made elsewhere with z and
# bound only) gets the one its bound implies: the bound is
# qnorm(1 - (1 - level) / (2 m)), so m 2 (1 - pnorm(|z|)) is
# (1 - level) (1 - pnorm(|z|)) / (1 - pnorm(bound)). A band widened by an
# allowance (lower and upper beyond `bound` standard errors) counts the
# deviation beyond the allowance, as its verdict does.
implied_p_values <- function(rows, level) {
  if (is.null(rows$p_value)) rows$p_value <- NA_real_
  missing <- is.na(rows$p_value) & !is.na(rows$z) & rows$verdict != "not tested"
  for (i in which(missing)) {
    half <- (rows$upper[i] - rows$lower[i]) / 2
    allowance <- max(half - rows$bound[i] * rows$std_error[i], 0)
    excess <- max(abs(rows$estimate[i] - rows$expected[i]) - allowance, 0) / rows$std_error[i]
    if (is.na(excess)) excess <- abs(rows$z[i])
    rows$p_value[i] <- min(1, (1 - level) * stats::pnorm(excess, lower.tail = FALSE) /
                             stats::pnorm(rows$bound[i], lower.tail = FALSE))
  }
  rows
}

overall_verdict <- function(rows, level) {
  tested <- !is.na(rows$p_value)
  if (!any(tested)) return(list(verdict = "pass", adjusted = rows$p_value))
  adjusted <- rep(NA_real_, nrow(rows))
  adjusted[tested] <- stats::p.adjust(rows$p_value[tested], method = "holm")
  list(verdict = if (any(adjusted[tested] < 1 - level)) "fail" else "pass", adjusted = adjusted)
}
