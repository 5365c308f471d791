# The weights of a scenario set: attr(set, "weights"), one non-negative
# weight per column summing to 1, as reduce_scenarios() gives them (a set
# without the attribute weighs its columns equally). The rules written once
# for every function that reads them: statistics across scenarios, subsets,
# binding, files.

set_weights <- function(x) attr(x, "weights", exact = TRUE)

# The weights of `from` on `to`, whose columns are columns `j` of `from`
# (all, the weights as they are, when NULL): the kept columns' weights,
# rescaled to sum to 1.
keep_weights <- function(to, from, j = NULL) {
  weights <- set_weights(from)
  if (is.null(weights)) return(to)
  if (!is.null(j)) weights <- normalised_weights(weights[j])
  attr(to, "weights") <- weights
  to
}

# Weights scaled to sum to 1; a subset whose kept scenarios all weigh 0
# represents nothing and is refused.
normalised_weights <- function(weights, call = NULL) {
  total <- sum(weights)
  if (!(total > 0)) {
    bad_argument(paste("The scenarios kept all have weight 0, so the subset represents",
                       "nothing; keep at least one scenario of positive weight."), call)
  }
  weights / total
}

# A vector of weights for n columns, as a file or a user gives them.
check_weights <- function(weights, n, name, call) {
  if (!(is.double(weights) && length(weights) == n && is.null(dim(weights)) &&
        all(is.finite(weights)) && all(weights >= 0) &&
        abs(sum(weights) - 1) <= 1e-9)) {
    refuse(name, sprintf("%s non-negative weights summing to 1", big_count(n)), weights, call)
  }
  weights
}

# The mean, standard deviation and quantiles of each row of x at `rows`
# under the column weights w (NA values left out, the rest renormalised):
# the weighted mean; the standard deviation sqrt(sum w (x - m)^2 / (1 -
# sum w^2)), which is sd() for equal weights; the quantile at p the
# smallest value whose cumulative weight reaches p (the inverse of the
# weighted distribution function; for equal weights quantile() of type 1).
weighted_row_statistics <- function(x, rows, probs, w) {
  quantile_names <- names(stats::quantile(0, probs))
  result <- matrix(NA_real_, length(rows), 2 + length(probs),
                   dimnames = list(NULL, c("mean", "sd", quantile_names)))
  columns <- seq_len(NCOL(x))
  for (r in seq_along(rows)) {
    values <- .subset(x, rows[r], columns)
    kept <- !is.na(values) & w > 0
    if (!any(kept)) next
    values <- values[kept]
    weights <- w[kept] / sum(w[kept])
    m <- sum(weights * values)
    squares <- sum(weights^2)
    s <- if (squares < 1) sqrt(sum(weights * (values - m)^2) / (1 - squares)) else NA_real_
    result[r, ] <- c(m, s, weighted_quantiles(values, weights, probs))
  }
  result
}

weighted_quantiles <- function(values, weights, probs) {
  order <- order(values)
  cumulative <- cumsum(weights[order])
  # The cumulative weights of equal weights fall short of k / n by rounding.
  at <- vapply(probs, function(p) which(cumulative >= p - 1e-12)[1], 1L)
  values[order][pmax(at, 1L)]
}

# The statistics of a factor's rows, weighted when the set is.
set_row_statistics <- function(set, x, rows, probs) {
  w <- set_weights(set)
  if (is.null(w)) row_statistics(x, rows, probs) else weighted_row_statistics(x, rows, probs, w)
}

# The weights' effective number of scenarios, 1 / sum(w^2).
effective_scenarios <- function(weights) 1 / sum(weights^2)

# The line print() gives a weighted set, or NULL.
describe_set_weights <- function(x) {
  w <- set_weights(x)
  if (is.null(w)) return(NULL)
  sprintf("Weighted scenarios (a reduced set): effective number %s, weights %s to %s",
          format(effective_scenarios(w), digits = 4), format(min(w), digits = 3),
          format(max(w), digits = 3))
}

# The header field of a weighted set's file: the weights in the order of
# the columns, each to the last digit.
describe_weights <- function(weights) {
  paste(vapply(weights, exact_number, ""), collapse = " ")
}

# The weights of a file's header field, checked against its n scenarios.
weights_of_header <- function(text, n, call) {
  weights <- suppressWarnings(as.double(strsplit(text, " ", fixed = TRUE)[[1]]))
  ok <- length(weights) == n && all(is.finite(weights)) && all(weights >= 0) &&
    abs(sum(weights) - 1) <= 1e-9
  if (!ok) {
    bad_file(sprintf("its header's weights are not %s non-negative numbers summing to 1.",
                     big_count(n)), call = call)
  }
  weights
}

# The standard errors of the weighted means `means` of the columns of x
# (one row per scenario) over the independent units `units`, the weights
# held fixed: with the weights scaled to sum to the n scenarios, w_i = n
# weight_i, L_u the unit's sum of w_i x_i and k_u of w_i,
#   sqrt(U / (U - 1) sum_u (L_u - k_u mean)^2) / n,
# the rule of validate()'s units, which for equal weights is theirs.
weighted_mean_errors <- function(x, weights, units, means) {
  n <- length(weights)
  scaled <- weights * n
  sums <- rowsum(x * scaled, units)
  sizes <- as.vector(rowsum(scaled, units))
  count <- nrow(sums)
  deviations <- sums - outer(sizes, means)
  sqrt(count / (count - 1) * colSums(deviations^2)) / n
}
