#' Means of a sample within intervals
#'
#' For each half-open interval `[lower[i], upper[i])`, the arithmetic mean
#' of the values of `x` that fall into it. Typical use is a conditional
#' expectation across scenarios, such as the mean short rate at one time
#' point among the scenarios whose rate lies within each of a set of bands,
#' or a tail mean such as the expected shortfall.
#'
#' The values are added in their order in `x`; an interval that holds none
#' of them, or whose lower bound is not below its upper bound, gets `NaN`.
#' `NA` and `NaN` values of `x` are never counted.
#'
#' @param x The sample: a numeric vector (a matrix counts as the vector of
#'   its elements).
#' @param lower,upper Inclusive lower and exclusive upper bounds of the
#'   intervals: numeric vectors of equal length without `NA`; infinite
#'   bounds are allowed.
#' @return A numeric vector with the mean for each interval, in the order of
#'   `lower` and `upper`.
#' @examples
#' interval_means(c(1, 2, 3, 4), lower = c(1, 3), upper = c(3, 5))  # 1.5 3.5
#'
#' # Mean of the worst 5% of final values (expected shortfall)
#' set.seed(1)
#' final <- sim_gbm(10000, 1, 1/12, S0 = 100, mu = 0.05, sigma = 0.2)[13, ]
#' interval_means(final, lower = -Inf, upper = quantile(final, 0.05))
#' @export
interval_means <- function(x, lower, upper) {
  call <- sys.call()
  if (!is.numeric(x) || length(x) > .Machine$integer.max) {
    refuse("x", "a numeric vector of at most 2147483647 values", x, call)
  }
  for (name in c("lower", "upper")) {
    bound <- get(name)
    # The length first: anyNA() expands a long compact sequence such as
    # 1:2^31 into memory.
    if (is.numeric(bound) && length(bound) > .Machine$integer.max) {
      refuse(name, "a numeric vector of at most 2147483647 values", bound, call)
    }
    if (!is.numeric(bound) || anyNA(bound)) {
      refuse(name, "a numeric vector without NA", bound, call)
    }
  }
  if (length(lower) != length(upper)) {
    bad_argument(sprintf("`lower` and `upper` must have the same length, not %s and %s.",
                         whole_number(length(lower)), whole_number(length(upper))), call)
  }
  .Call(`_Quorrin_TAGcorecpp`, x, lower, upper, length(x), length(lower))
}
