# What a reduced set preserves of the set it was reduced from.

#' What a reduced scenario set preserves
#'
#' Sets the weighted statistics of a reduced set ([reduce_scenarios()])
#' beside those of the whole set it represents.
#'
#' For a set simulated from a [scenario_model()] with a short rate, the
#' rows `martingale` (each asset's and exchange rate's deflated value over
#' today's, as [validate()] forms it), `deflator` (the mean deflator) and,
#' for each of `maturities`, `bond` (the deflated bond `D(t) P(t, t + tau)`)
#' at every time point: the whole set's mean, the reduced set's weighted
#' mean and their `difference` (reduced less whole); for the deflator also
#' `yield_bp`, the difference in the yields `-log(D) / t`, in basis points.
#' Then the rows `quantile`, at `times`, of every factor: the quantiles at
#' `probs` of the whole set and the weighted ones of the reduced set, both
#' by the rule of `summary()` of a weighted set (the smallest value whose
#' cumulative weight reaches the probability; the whole set's scenarios
#' weigh equally).
#'
#' @param reduced A weighted set made by [reduce_scenarios()].
#' @param whole The set it was reduced from (the same factors and grid).
#' @param times The time points of the quantile rows; by default a few
#'   spread over the grid, as `print()` of a set shows them.
#' @param probs The probabilities of the quantile rows.
#' @param maturities Times to maturity of the bond rows (`NULL` for none).
#' @return A data frame with the columns `check`, `factor`, `time`,
#'   `statistic` (`"mean"` or the quantile's probability, as `"5%"`),
#'   `whole`, `reduced`, `difference` and `yield_bp` (`NA` but for the
#'   deflator after time 0).
#' @seealso [reduce_scenarios()].
#' @export
reduction_report <- function(reduced, whole, times = NULL, probs = c(0.05, 0.5, 0.95),
                             maturities = NULL) {
  call <- sys.call()
  if (!inherits(reduced, "quorrin_set") || is.null(set_weights(reduced))) {
    refuse("reduced", "a weighted set made by reduce_scenarios()", reduced, call)
  }
  if (!inherits(whole, "quorrin_set") || !identical(names(whole), names(reduced)) ||
      !same_grid(whole[[1]], reduced[[1]])) {
    refuse("whole", "the scenario set `reduced` was reduced from (the same factors and grid)",
           whole, call)
  }
  probs <- check_probs(probs, call)
  if (!is.null(maturities)) maturities <- check_maturities(maturities, call, "maturities")
  rows <- if (is.null(times)) display_rows(whole[[1]]) else time_rows(whole[[1]], times, call)
  parts <- list()
  model <- attr(whole, "scenario_model", exact = TRUE)
  if (inherits(model, "quorrin_scenario_model") && !is.null(model$domestic) &&
      !is.null(whole$deflator) && !is.null(attr(reduced, "scenario_model", exact = TRUE))) {
    parts <- c(parts, list(mean_rows(reduced, whole, maturities, call)))
  }
  parts <- c(parts, list(quantile_rows(reduced, whole, rows, probs)))
  frame <- do.call(rbind, parts)
  rownames(frame) <- NULL
  frame
}

mean_rows <- function(reduced, whole, maturities, call) {
  all <- matched_values(whole, maturities, call)
  kept <- matched_values(reduced, maturities, call)
  w <- set_weights(reduced)
  means <- rowMeans(all$values)
  weighted <- as.vector(kept$values %*% w)
  check <- sub(":.*$", "", all$keys)
  factor <- ifelse(check == "martingale", sub("^martingale:", "", all$keys),
                   ifelse(check == "bond", paste0(model_domestic(whole), ", ",
                                                  sub("^bond:", "", all$keys), "y"),
                          "deflator"))
  time <- rep(all$times, length.out = length(means))
  # A deflated value is shown over today's (its value at time 0).
  start <- means[match(all$keys, all$keys)]
  scale <- ifelse(check == "martingale", start, 1)
  yield <- ifelse(check == "deflator" & time > 0,
                  1e4 * (log(means) - log(weighted)) / time, NA_real_)
  data.frame(check = check, factor = factor, time = time, statistic = "mean",
             whole = means / scale, reduced = weighted / scale,
             difference = (weighted - means) / scale, yield_bp = yield,
             stringsAsFactors = FALSE)
}

model_domestic <- function(set) attr(set, "scenario_model", exact = TRUE)$domestic

quantile_rows <- function(reduced, whole, rows, probs) {
  w <- set_weights(reduced)
  equal <- rep(1 / set_scenarios(whole), set_scenarios(whole))
  labels <- names(stats::quantile(0, probs))
  times <- as.numeric(stats::time(whole[[1]]))[rows]
  parts <- lapply(names(whole), function(name) {
    a <- weighted_row_statistics(whole[[name]], rows, probs, equal)[, labels, drop = FALSE]
    b <- weighted_row_statistics(reduced[[name]], rows, probs, w)[, labels, drop = FALSE]
    data.frame(check = "quantile", factor = name, time = rep(times, length(labels)),
               statistic = rep(labels, each = length(rows)), whole = as.vector(a),
               reduced = as.vector(b), difference = as.vector(b - a), yield_bp = NA_real_,
               stringsAsFactors = FALSE)
  })
  do.call(rbind, parts)
}
