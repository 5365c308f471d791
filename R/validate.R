# The evidence a reviewer asks of an economic scenario set: one row per
# check, each judged against a joint (Bonferroni) bound over the time
# points or pairs it summarises, with the detail kept for plot() and
# report(). What a deflated asset is, what a driver's increments are and
# which closed-form moments a factor has, each model answers in its own
# file (the methods at the end of model-*.R):
#   martingale_values(model, name, context)  the factor's self-financing
#       value in domestic currency, a martingale once deflated, or NULL;
#   driver_shocks(model, name, context)      its drivers' implied
#       standardised increments, by driver label, or NULL;
#   factor_moments(model, times)             the closed-form mean and
#       variance of its paths at `times`, or NULL.
# `context` holds the set, its scenario model, the grid and the measure.

#' Validate an economic scenario set
#'
#' Gathers the evidence a reviewer asks of a scenario set made by
#' [simulate()] of a [scenario_model()], as a data frame with one row per
#' check and a verdict:
#' \describe{
#'   \item{`martingale`}{for every asset and exchange rate, the mean over the
#'     scenarios of its deflated self-financing value against today's value,
#'     at every time point ([martingale_test()]): an asset's total return
#'     `S(t) exp(q t)` (times the exchange rate for an asset quoted in a
#'     foreign currency), an exchange rate times the foreign bank account
#'     `X(t) exp(integral of f)`, each times the deflator. The row shows the
#'     worst time point, as a ratio to today's value.}
#'   \item{`deflator`}{the mean deflator `D(t)` against today's discount
#'     factor `P(0, t)` at every time point: the domestic rate's curve, or
#'     the model's own closed-form bond price without a curve. The
#'     comparison is with the continuous-time price, so the discretisation
#'     of an Euler scheme may show at a large number of scenarios.}
#'   \item{`correlation`}{for each pair of Brownian drivers, the realised
#'     correlation of their implied standardised increments, pooled over the
#'     steps and scenarios, against the declared `cor`, with the standard
#'     error `(1 - rho^2) / sqrt(N)` over the `N` increments. The
#'     increments are exact for Ornstein-Uhlenbeck rates and geometric
#'     Brownian motion; for an asset with jumps the estimate is the
#'     covariance of the increments (which the jumps do not bias) with its
#'     sampling error; for a Cox-Ingersoll-Ross rate the increments are
#'     standardised by the exact conditional moments of a step, an
#'     approximation: such rows (their `note` says so) are judged within
#'     `tolerance` of the declared value on top of the bound. A Heston
#'     factor's drivers have no such rows: its quadratic-exponential
#'     variance step draws no Gaussian increment, and the price's increment
#'     rests on the variance's.}
#'   \item{`mean`, `variance`}{each short rate's mean and variance across the
#'     scenarios against their closed forms at every time point, where the
#'     scheme has them (Ornstein-Uhlenbeck exact and Euler; CIR exact and
#'     quadratic-exponential), with the curve's shift.}
#' }
#' Every row is a test at the level `level` on its own, its bound
#' `qnorm(1 - (1 - level) / (2 m))` joint over the `m` values it
#' summarises (Bonferroni's): a correct set passes a given row with a
#' probability of at least `level`, and some of `k` rows may fail by chance
#' with a probability of up to `k (1 - level)`. Under `"real_world"` the
#' deflated prices are not martingales and the deflator is not priced by
#' today's curve, so those rows are left out (see `attr(, "skipped")`).
#'
#' @param set A scenario set made by `simulate()` of a scenario model,
#'   which carries the model in `attr(set, "scenario_model")`.
#' @param level Confidence level of each row's joint bound, strictly
#'   between 0 and 1.
#' @param tolerance The absolute difference allowed, on top of the
#'   statistical bound, for the correlation rows that rest on an
#'   approximation: a number in `[0, 1]`.
#' @param quotes `NULL`, or quotes made by [option_quotes()],
#'   [cap_quotes()] or [swaption_quotes()] (or a list of them) that the set
#'   should reprice: each instrument gains a `"repricing"` row, the Monte
#'   Carlo price of [price_mc()] against the closed-form model price, within
#'   the joint (Bonferroni) bound over the instruments of its quotes.
#'   Instruments without a closed form under the set's model are left out
#'   (see [price_mc()]).
#' @param factor For option quotes, the asset they are written on (see
#'   [price_mc()]).
#' @param ... Not used.
#' @return A data frame of class `"quorrin_validation"` with the columns
#'   `check`, `factor` (a factor, or a pair of drivers `"a ~ b"`), `time`
#'   (the worst time point, `NA` for correlations), `estimate`,
#'   `expected`, `std_error`, `z`, `bound`, `lower`, `upper` (`estimate`
#'   plus or minus `bound` standard errors, widened by `tolerance` where it
#'   applies), `verdict` (`"pass"` or `"fail"`) and `note`; its attributes
#'   `model` (the scenario model), `seed` (what the set records of its
#'   random numbers: the source, and the seed of `attr(set, "seed")` or of
#'   the paths' per-scenario streams), `scenarios`, `grid`, `level`, `skipped` and `detail`
#'   (a list of data frames, one per row, of every time point or the pair's
#'   counts, which [plot.quorrin_validation()] draws). [report()] writes it
#'   as an HTML page.
#' @seealso [report()] (whose example validates a set), [martingale_test()].
#' @export
validate <- function(set, level = 0.95, tolerance = 0.05, quotes = NULL, factor = NULL, ...) {
  call <- sys.call()
  if (!inherits(set, "quorrin_set")) {
    refuse("set", "a scenario set made by simulate() of a scenario_model()", set, call)
  }
  model <- attr(set, "scenario_model", exact = TRUE)
  if (!inherits(model, "quorrin_scenario_model")) {
    bad_argument(paste("`set` carries no scenario model: validate() needs the set simulate()",
                       "returns for a scenario_model(), which keeps the model in",
                       "attr(set, \"scenario_model\")."), call)
  }
  check_number(level, "level", "a probability strictly between 0 and 1",
               function(v) v > 0 && v < 1, call)
  check_number(tolerance, "tolerance", "a number between 0 and 1",
               function(v) v >= 0 && v <= 1, call)
  missing_outputs <- setdiff(c(names(model$factors), if (!is.null(model$domestic)) "deflator"),
                             names(set))
  if (length(missing_outputs)) {
    bad_argument(sprintf("`set` lacks the output \"%s\" of its scenario model.",
                         missing_outputs[1]), call)
  }
  if (set_scenarios(set) < 2) {
    bad_argument("`set` must have at least 2 scenarios, for a standard error.", call)
  }
  context <- validation_context(set, model)
  parts <- list()
  skipped <- character(0)
  if (model$measure == "risk_neutral" && !is.null(model$domestic)) {
    parts <- c(parts, martingale_rows(context, level), deflator_rows(context, level))
  } else if (!is.null(model$domestic)) {
    skipped <- c(martingale = "real-world measure: deflated prices are not martingales",
                 deflator = "real-world measure: the deflator is not priced by today's curve")
  }
  parts <- c(parts, correlation_rows(context, level, tolerance), moment_rows(context, level),
             repricing_rows(set, quotes, level, factor, call))
  rows <- do.call(rbind, lapply(parts, `[[`, "row"))
  rownames(rows) <- NULL
  structure(rows, class = c("quorrin_validation", "data.frame"), model = model,
            seed = set_seed_text(set), scenarios = set_scenarios(set),
            grid = grid_of_paths(set[[1]]), level = level, tolerance = tolerance,
            skipped = skipped, detail = lapply(parts, `[[`, "detail"))
}

validation_context <- function(set, model) {
  first <- set[[1]]
  list(set = set, model = model, measure = model$measure, times = path_times(first),
       delta = grid_step(first), n = ncol(first), cor = model$cor,
       blocks = validation_blocks(ncol(first), nrow(first)))
}

# What the set records of its random numbers: the seed simulate() keeps, or
# the streams of its paths.
set_seed_text <- function(set) {
  seed <- attr(set, "seed", exact = TRUE)
  if (is.null(seed)) seed <- attr(set, "scenario_run", exact = TRUE)$seed
  if (is.null(seed)) {
    rng <- path_model(set[[1]])$rng
    if (!is.null(rng)) seed <- rng$seed
  }
  source <- if (is.null(path_model(set[[1]])$rng)) "R's generators" else "per-scenario streams"
  if (is.null(seed)) return(paste(source, "(seed not recorded)"))
  sprintf("%s, seed %s", source, paste(format(seed, digits = 15), collapse = " "))
}

# A factor's declared model as it was simulated: with the grid's step and
# the drift the measure gives a short rate (the quanto drift of a foreign
# rate; see scenario_model()).
simulated_model <- function(context, name) {
  scenario <- context$model
  factors <- scenario$factors
  if (name %in% names(factors)) {
    m <- factors[[name]]
    theta <- if (factor_role(m) == "rate") factor_dynamics(m, name, scenario)$theta
  } else {
    fx <- sub("\\.foreign$", "", name)
    m <- factors[[fx]]$foreign
    theta <- factor_dynamics(factors[[fx]], fx, scenario)$foreign_theta
  }
  simulated <- with_step(m, context$delta)
  if (!is.null(theta)) simulated$parameters$theta <- theta
  if (!is.null(simulated$shift)) simulated$shift$fitted <- with_step(m, context$delta)
  simulated
}

with_step <- function(m, delta) {
  m$delta <- delta
  m
}

# The names of the set's short-rate outputs, with their models.
rate_outputs <- function(context) {
  factors <- context$model$factors
  names <- character(0)
  for (name in names(factors)) {
    role <- factor_role(factors[[name]])
    if (role == "rate") names <- c(names, name)
    if (role == "fx") names <- c(names, paste0(name, ".foreign"))
  }
  names
}

# The scenarios in blocks of about 2^19 values of a factor, so that every
# temporary matrix of a check is small: a set of 100,000 x 361 values is read
# block by block rather than copied whole for each step of a check.
validation_blocks <- function(n, rows) {
  size <- max(1L, floor(2^19 / rows))
  split(seq_len(n), ceiling(seq_len(n) / size))
}

block_values <- function(x, columns) .subset(x, seq_len(nrow(x)), columns, drop = FALSE)

# The bank account exp(integral of the rate) of the trapezoid rule, as
# discount_factors(rates, "trapezoid") integrates it, block by block of
# scenarios: the integral of each block is one cumsum() (accumulated in long
# double) over its columns, less the sum up to each column's start.
trapezoid_account <- function(rates, delta, blocks) {
  k <- nrow(rates)
  account <- matrix(1, k, ncol(rates))
  if (k == 1) return(account)
  for (columns in blocks) {
    v <- block_values(rates, columns)
    total <- cumsum((v[-k, , drop = FALSE] + v[-1, , drop = FALSE]) / 2 * delta)
    ends <- (k - 1) * seq_along(columns)
    before <- c(0, total[ends[-length(ends)]])
    integral <- matrix(0, k, length(columns))
    integral[-1, ] <- total - rep(before, each = k - 1)
    account[, columns] <- exp(integral)
  }
  account
}

# The context of a block of scenarios: the same model, grid and measure, the
# set's values of those scenarios as plain matrices.
block_context <- function(context, columns) {
  context$set <- lapply(unclass(context$set), block_values, columns)
  context$n <- length(columns)
  # The short rates' step averages, which several drifts read.
  rates <- rate_outputs(context)
  context$averages <- lapply(stats::setNames(context$set[rates], rates), step_average)
  context
}

# The mean, variance and fourth central moment of each row of a matrix, from
# sums over the blocks of the powers of the values less the row's first
# value (which keeps the sums from cancelling, and a row whose values are all
# the same at a variance of exactly 0).
row_moments <- function(x, blocks) {
  rows <- nrow(x)
  reference <- .subset(x, seq_len(rows), 1L)
  sums <- matrix(0, rows, 4)
  for (columns in blocks) {
    y <- block_values(x, columns) - reference
    y2 <- y * y
    sums <- sums + cbind(rowSums(y), rowSums(y2), rowSums(y2 * y), rowSums(y2 * y2))
  }
  n <- ncol(x)
  mu <- sums[, 1] / n
  e2 <- sums[, 2] / n
  list(mean = reference + mu,
       variance = pmax(sums[, 2] - n * mu^2, 0) / (n - 1),
       fourth = pmax(sums[, 4] / n - 4 * mu * sums[, 3] / n + 6 * mu^2 * e2 - 3 * mu^4, 0))
}

# A check summarised over its values (time points): the z-scores against
# the joint bound over the values with a sampling error, and the row of the
# worst one. A value without sampling error is 0 standard errors off when
# it equals the expected value up to rounding and infinitely many otherwise.
# `allowance` (in the detail, 0 by default) widens the band of each value by
# a known deterministic error, such as that of the grid's integration rule.
summarised_check <- function(check, factor, detail, level, note = "") {
  se <- detail$std_error
  if (is.null(detail$allowance)) detail$allowance <- 0
  allowance <- rep_len(detail$allowance, nrow(detail))
  deviation <- detail$estimate - detail$expected
  z <- deviation / se
  exact <- se == 0
  close <- abs(deviation) <= 1e-12 * pmax(1, abs(detail$expected)) + allowance
  z[exact] <- ifelse(close[exact], 0, sign(deviation[exact]) * Inf)
  detail$z <- z
  m <- max(sum(!exact), 1)
  bound <- stats::qnorm(1 - (1 - level) / (2 * m))
  excess <- (abs(deviation) - allowance) / se
  excess[exact] <- ifelse(close[exact], -Inf, Inf)
  worst <- if (all(exact)) which.max(abs(deviation)) else which.max(excess)
  pass <- all(excess <= bound)
  half <- bound * se[worst] + allowance[worst]
  row <- data.frame(check = check, factor = factor, time = detail$time[worst],
                    estimate = detail$estimate[worst], expected = detail$expected[worst],
                    std_error = se[worst], z = z[worst], bound = bound,
                    lower = detail$estimate[worst] - half,
                    upper = detail$estimate[worst] + half,
                    verdict = if (isTRUE(pass)) "pass" else "fail", note = note,
                    stringsAsFactors = FALSE)
  detail$bound <- bound
  list(row = row, detail = detail)
}

martingale_rows <- function(context, level) {
  deflator <- context$set$deflator
  parts <- list()
  for (name in names(context$model$factors)) {
    values <- martingale_values(simulated_model(context, name), name, context)
    if (is.null(values)) next
    test <- martingale_test(values, deflator, start = values[1, 1], level = level)
    scale <- abs(test$start)
    detail <- data.frame(time = test$time, estimate = test$ratio, expected = 1,
                         std_error = test$se / scale)
    parts[[length(parts) + 1]] <- summarised_check(
      "martingale", name, detail, level, "deflated value / today's value")
  }
  parts
}

martingale_values <- function(model, name, context) UseMethod("martingale_values")

#' @export
martingale_values.default <- function(model, name, context) NULL

deflator_rows <- function(context, level) {
  times <- context$times
  rate <- simulated_model(context, context$model$domestic)
  curve <- rate$shift$curve
  today <- if (!is.null(curve)) discount(curve, times) else exp(model_log_discount(rate, times))
  # The deflator integrates by the trapezoid rule, whose error on today's own
  # forward rates is no sampling error: the band allows for it.
  forwards <- if (!is.null(curve)) forward(curve, times) else model_forward(rate, times)
  steps <- (forwards[-1] + forwards[-length(forwards)]) / 2 * diff(times)
  ruled <- exp(-cumsum(c(0, steps)))
  moments <- row_moments(context$set$deflator, context$blocks)
  detail <- data.frame(time = times, estimate = moments$mean, expected = today,
                       std_error = sqrt(moments$variance / context$n),
                       allowance = abs(ruled - today))
  list(summarised_check("deflator", "deflator", detail, level,
                        paste(if (is.null(curve)) "against the model's bond prices"
                              else "against today's curve",
                              "(band widened by the trapezoid rule's error on its forwards)")))
}

# list(mean, variance, note) at `times` for a model with its grid's step.
factor_moments <- function(model, times) UseMethod("factor_moments")

#' @export
factor_moments.default <- function(model, times) NULL

moment_rows <- function(context, level) {
  parts <- list()
  n <- context$n
  for (name in rate_outputs(context)) {
    model <- simulated_model(context, name)
    closed <- factor_moments(model, context$times)
    if (is.null(closed)) next
    moments <- row_moments(context$set[[name]], context$blocks)
    # The variance's sampling error from the fourth central moment.
    se_variance <- sqrt(pmax(moments$fourth - moments$variance^2, 0) / n)
    mean_detail <- data.frame(time = context$times, estimate = moments$mean,
                              expected = closed$mean,
                              std_error = sqrt(moments$variance / n))
    variance_detail <- data.frame(time = context$times, estimate = moments$variance,
                                  expected = closed$variance, std_error = se_variance)
    parts <- c(parts, list(summarised_check("mean", name, mean_detail, level, closed$note),
                           summarised_check("variance", name, variance_detail, level,
                                            closed$note)))
  }
  parts
}

# The step-by-scenario drift of the geometric Brownian motion of an asset or
# exchange rate, as the scenario model gives it (see scenario_model()).
asset_drift <- function(model, name, context) {
  bar <- function(rate) {
    average <- context$averages[[rate]]
    if (is.null(average)) step_average(context$set[[rate]]) else average
  }
  dynamics <- factor_dynamics(model, name, context$model)
  mu <- if (factor_role(model) == "fx") {
    bar(context$model$domestic) - bar(paste0(name, ".foreign"))
  } else {
    bar(dynamics$rate)
  }
  for (term in dynamics$terms) mu <- mu - term
  mu
}

# The implied standard normal increments of a geometric Brownian motion of
# volatility sigma and step-by-scenario drift mu.
gbm_increments <- function(prices, mu, sigma, delta) {
  v <- log(unclass(prices))
  k <- nrow(v)
  (v[-1, , drop = FALSE] - v[-k, , drop = FALSE] - (mu - sigma^2 / 2) * delta) /
    (sigma * sqrt(delta))
}

#' @export
print.quorrin_validation <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  grid <- attr(x, "grid")
  # A subset of the rows is a data frame of them.
  if (is.null(grid)) {
    print(as.data.frame(unclass(x), stringsAsFactors = FALSE), digits = digits, ...)
    return(invisible(x))
  }
  fails <- sum(x$verdict == "fail")
  cat(sprintf("Validation of %s scenarios on %s (%s measure)\n",
              big_count(attr(x, "scenarios")), describe_grid(grid), attr(x, "model")$measure))
  cat(sprintf("%s; each row at level %s: %s\n", attr(x, "seed"), format(attr(x, "level")),
              if (fails == 0) "every row passes"
              else sprintf("%d of %d rows FAIL", fails, nrow(x))))
  shown <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  attributes(shown)[c("model", "seed", "scenarios", "grid", "level", "tolerance", "skipped",
                      "detail")] <- NULL
  print(shown[, c("check", "factor", "time", "estimate", "expected", "std_error", "z",
                  "bound", "verdict")], digits = digits, row.names = FALSE)
  skipped <- attr(x, "skipped")
  if (length(skipped)) cat(paste0("Not tested: ", names(skipped), " (", skipped, ")"), sep = "\n")
  invisible(x)
}
