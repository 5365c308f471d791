# A representative weighted subset of a scenario set: fewer scenarios, with
# weights that keep what the whole set says (scenario-weights.R says how
# the weights are read).

#' Reduce a scenario set to a weighted subset
#'
#' Chooses `n` scenarios of a scenario set and a weight for each, so that
#' the subset represents the whole set: a valuation that runs every policy
#' through every scenario then runs through `n`.
#'
#' \describe{
#'   \item{`"moments"`}{Stratified sampling, then weights that match the
#'     whole set's means. Each scenario's matched values are the deflator
#'     and the deflated value of every asset and exchange rate (the
#'     martingale values of [validate()]) and, for each of `maturities`, the
#'     deflated zero-coupon bond `D(t) P(t, t + tau)`, at every time point.
#'     The scenarios are ranked by the sum of their matched values, each
#'     standardised by its standard deviation across the whole set, and cut
#'     into `n` strata of equal size (`floor(k N / n)` scenarios up to
#'     stratum `k`); one scenario is drawn from each, uniformly. The weights
#'     are then those of least relative entropy to equal weights whose
#'     weighted means equal the whole set's, `w_i` proportional to
#'     `exp(t(lambda) z_i)` (`z_i` the scenario's standardised values), with
#'     `lambda` found by Newton's method on the dual (the log of the mean of
#'     `exp(t(lambda) z_i)`, minimised): the weights are positive, sum to 1,
#'     and match every mean to within `1e-10` standard deviations. Matched
#'     values that do not vary across the set (time 0) are matched by any
#'     weights. When no such weights exist (more matched values than the
#'     `n` scenarios span) the call fails with an error of class
#'     `"quorrin_reduction_failed"`: choose a larger `n`, or fewer
#'     `maturities`. The set must be made by [simulate()] of a
#'     [scenario_model()] with a domestic short rate (its deflator);
#'     otherwise the call is refused (class `"quorrin_no_deflator"`).}
#'   \item{`"clusters"`}{[stats::kmeans()] (Hartigan-Wong, `n` centres
#'     started from `n` scenarios drawn at random, at most 100 iterations)
#'     of the scenarios' paths: every output at every time point,
#'     standardised by its mean and standard deviation across the whole set
#'     at that time point (those that do not vary left out). Each cluster is
#'     represented by its medoid, the member of least total Euclidean
#'     distance to the other members in the standardised values, with the
#'     weight of the cluster's size over `N`. Any set of paths can be
#'     reduced so.}
#' }
#' Both methods draw their random numbers from R's generator after
#' `set.seed(seed)` and put R's random number state back as it was, so that
#' a reduction is the same whatever was drawn before it.
#'
#' The reduced set is the subset `set[, j]` of the chosen columns `j` (in
#' their order in the set; it keeps the scenario model and run of a set
#' simulated from a model, and so the scenario numbers and antithetic
#' pairs), with the weights in `attr(, "weights")`. The weights are read by
#' `print()` and `summary()` of a set (weighted means, standard deviations
#' and quantiles; see [scenario_set()]), [price_mc()], [validate()] and
#' [reduction_report()], and written by [write_scenarios()] (the header's
#' `weights`, read back by [read_scenarios()]). A subset of scenarios
#' `x[, j]` keeps the chosen scenarios' weights rescaled to sum to 1 (and is
#' refused when they all weigh 0); a subset of time points, of factors or
#' `window()` keeps the weights as they are; `cbind()` of a weighted set is
#' refused, since each set's weights represent its own whole.
#'
#' @param set A scenario set of `N` scenarios without weights.
#' @param n The number of scenarios to keep: a whole number from 1 to `N`.
#' @param method `"moments"` (the default) or `"clusters"`.
#' @param maturities For `"moments"`, the times to maturity of the deflated
#'   bonds whose means are matched as well (`NULL` for none).
#' @param seed The seed of [set.seed()] for the method's random choices.
#' @return The reduced set: `n` scenarios with `attr(, "weights")`,
#'   non-negative weights summing to 1, and `attr(, "reduction")`, a list of
#'   the `method`, the `whole` number of scenarios, the `seed`, and for
#'   `"moments"` the number of `matched` means and the largest remaining
#'   difference `error` in standard deviations.
#' @seealso [reduction_report()] for what the subset preserves.
#' @examples
#' today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.027))
#' model <- scenario_model(r = ou_model(c(0, 0.1, 0.01), x0 = 0, curve = today),
#'                         equity = gbm_model(0.2, S0 = 100))
#' set <- simulate(model, 2000, seed = 1, horizon = 5, delta = 1)
#' reduced <- reduce_scenarios(set, 100)
#' summary(reduced, times = 5)
#' head(reduction_report(reduced, set))
#' @export
reduce_scenarios <- function(set, n, method = c("moments", "clusters"), maturities = NULL,
                             seed = 1) {
  call <- sys.call()
  if (inherits(set, "quorrin_nested_set") || !inherits(set, "quorrin_set")) {
    refuse("set", "a scenario set", set, call)
  }
  if (!is.null(set_weights(set))) {
    bad_argument(paste("`set` is already weighted (a reduced set); reduce the whole set it",
                       "came from."), call)
  }
  total <- set_scenarios(set)
  if (!is_whole(n, 1)) refuse("n", "a whole number of scenarios of at least 1", n, call)
  if (n > total) {
    bad_argument(sprintf("`n` (%s) must be at most the set's %s scenarios.", big_count(n),
                         big_count(total)), call)
  }
  method <- check_choice(method, "method", c("moments", "clusters"), call)
  if (!is_whole(seed, -.Machine$integer.max)) {
    refuse("seed", "a whole number for set.seed()", seed, call)
  }
  if (!is.null(maturities)) maturities <- check_maturities(maturities, call, "maturities")
  if (!is.null(maturities) && method != "moments") {
    bad_argument("`maturities` are matched by method = \"moments\" only.", call)
  }
  check_finite_set(set, call)
  chosen <- keeping_seed({
    set.seed(seed)
    if (method == "moments") moment_reduction(set, n, maturities, call)
    else cluster_reduction(set, n, call)
  })
  order <- order(chosen$columns)
  reduced <- set[, chosen$columns[order]]
  attr(reduced, "weights") <- chosen$weights[order]
  attr(reduced, "reduction") <- c(list(method = method, whole = total, seed = seed),
                                  chosen$about)
  reduced
}

check_finite_set <- function(set, call) {
  for (name in names(set)) {
    if (!all(is.finite(set[[name]]))) {
      bad_argument(sprintf(paste("`set` has a value of `%s` that is NA or infinite; only",
                                 "finite scenarios can be reduced."), name), call)
    }
  }
}

# The matched values of every scenario: a (value x scenario) matrix of the
# deflator, the deflated assets and bonds at every time point, as the
# martingale rows of validate() form them.
matched_values <- function(set, maturities, call) {
  model <- attr(set, "scenario_model", exact = TRUE)
  if (!inherits(model, "quorrin_scenario_model") || is.null(model$domestic) ||
      is.null(set$deflator)) {
    stop(errorCondition(paste("Matching means needs the deflator of a set simulated from a",
                              "scenario_model() with a short rate; reduce this set with",
                              "method = \"clusters\"."),
                        class = c("quorrin_no_deflator", "quorrin_bad_argument"), call = call))
  }
  check_set_shapes(set, call)
  context <- validation_context(set, model)
  statistics <- martingale_statistics(context, maturities)
  whole <- block_context(context, seq_len(context$n))
  values <- lapply(statistics, function(s) s$values(whole))
  values <- values[!vapply(values, is.null, logical(1))]
  list(values = do.call(rbind, lapply(values, unclass)), times = context$times,
       keys = rep(names(values), vapply(values, nrow, 1L)))
}

# The values standardised across the scenarios (rows that do not vary left
# out): (x - mean) / sd for every row.
standardised_rows <- function(x) {
  centre <- rowMeans(x)
  spread <- sqrt(rowSums((x - centre)^2) / max(ncol(x) - 1, 1))
  varies <- spread > 1e-13 * pmax(abs(centre), 1e-300)
  (x[varies, , drop = FALSE] - centre[varies]) / spread[varies]
}

moment_reduction <- function(set, n, maturities, call) {
  z <- standardised_rows(matched_values(set, maturities, call)$values)
  total <- ncol(z)
  ends <- floor(seq_len(n) * total / n)
  starts <- c(0, ends[-n]) + 1
  ranked <- order(colSums(z))
  columns <- ranked[starts + floor(stats::runif(n) * (ends - starts + 1))]
  fit <- entropy_weights(z[, columns, drop = FALSE])
  if (!(fit$error <= moment_tolerance)) {
    stop(errorCondition(sprintf(paste("No weights of %s scenarios match the whole set's %s means",
                                      "(%s standard deviations remain after %d Newton steps):",
                                      "choose a larger `n`, or fewer `maturities`."),
                                big_count(n), big_count(nrow(z)), format(fit$error, digits = 3),
                                fit$steps),
                        class = "quorrin_reduction_failed", call = call))
  }
  list(columns = columns, weights = fit$weights,
       about = list(matched = nrow(z), error = fit$error))
}

# The largest difference, in standard deviations, between a weighted mean
# and the whole set's that "moments" leaves.
moment_tolerance <- 1e-10

# The weights of least relative entropy to equal ones with sum_i w_i z_i = 0
# for the columns z_i: w proportional to exp(t(lambda) z_i), lambda the
# minimum of the convex dual log(mean(exp(t(lambda) z_i))), by Newton's method
# (on the Hessian's positive eigen-directions) with a backtracking line
# search.
entropy_weights <- function(z, steps = 200L) {
  m <- nrow(z)
  lambda <- numeric(m)
  dual <- function(lambda) {
    e <- as.vector(crossprod(z, lambda))
    top <- max(e)
    w <- exp(e - top)
    list(value = top + log(sum(w)), weights = w / sum(w))
  }
  current <- dual(lambda)
  step <- 0L
  repeat {
    w <- current$weights
    gradient <- as.vector(z %*% w)
    error <- max(abs(gradient), 0)
    if (error <= moment_tolerance / 10 || step >= steps) break
    step <- step + 1L
    hessian <- z %*% (t(z) * w) - tcrossprod(gradient)
    e <- eigen(hessian, symmetric = TRUE)
    kept <- e$values > 1e-14 * max(e$values, 0)
    if (!any(kept)) break
    direction <- -as.vector(e$vectors[, kept, drop = FALSE] %*%
                              (crossprod(e$vectors[, kept, drop = FALSE], gradient) /
                                 e$values[kept]))
    t <- 1
    slope <- sum(gradient * direction)
    repeat {
      trial <- dual(lambda + t * direction)
      if (trial$value <= current$value + 1e-4 * t * slope || t < 1e-12) break
      t <- t / 2
    }
    if (t < 1e-12) break
    lambda <- lambda + t * direction
    current <- trial
  }
  list(weights = current$weights, error = max(abs(as.vector(z %*% current$weights)), 0),
       steps = step)
}

# Every output of the set at every time point, standardised.
path_values <- function(set) {
  standardised_rows(do.call(rbind, lapply(unclass(set), unclass)))
}

cluster_reduction <- function(set, n, call) {
  total <- set_scenarios(set)
  if (n == total) {
    return(list(columns = seq_len(total), weights = rep(1 / total, total), about = list()))
  }
  points <- t(path_values(set))
  if (ncol(points) == 0) {
    bad_argument("The set's paths do not vary across its scenarios: there is nothing to cluster.",
                 call)
  }
  fit <- tryCatch(stats::kmeans(points, centers = n, iter.max = 100L),
                  error = function(e) {
                    bad_argument(sprintf(paste("The scenarios cannot be put in %s clusters (%s);",
                                               "choose a smaller `n`."), big_count(n),
                                         conditionMessage(e)), call)
                  })
  clusters <- split(seq_len(total), fit$cluster)
  columns <- vapply(clusters, function(members) {
    if (length(members) == 1) return(members)
    distances <- as.matrix(stats::dist(points[members, , drop = FALSE]))
    members[which.min(rowSums(distances))]
  }, 1L)
  list(columns = unname(columns), weights = unname(lengths(clusters)) / total,
       about = list(iterations = fit$iter))
}
