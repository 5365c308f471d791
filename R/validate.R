# The evidence a reviewer asks of an economic scenario set: one row per
# check, each judged against a joint (Bonferroni) bound over the values it
# summarises, with its p-value, and Holm's overall verdict over the rows
# (validate-verdict.R); the detail is kept for plot() and report(). Means
# are taken over the set's independent units (validate-units.R). What a
# deflated asset is, what a driver's increments are and which closed-form
# moments a factor has, each model answers in its own file (the methods at
# the end of model-*.R):
#   martingale_values(model, name, context)  the factor's self-financing
#       value in domestic currency, a martingale once deflated, or NULL;
#   driver_shocks(model, name, context)      its drivers' implied
#       standardised increments, by driver label, or NULL;
#   factor_moments(model, times)             the closed-form mean and
#       variance of its paths at `times`, or NULL;
#   factor_start(model, name, context)       its outputs' declared starts;
#   martingale_power(model, name, scenario)  log E[X^p] of its deflated
#       value over today's, for the tail rows, or NULL.
# `context` holds the set, its scenario model, the grid and the measure.

#' Validate an economic scenario set
#'
#' Gathers the evidence a reviewer asks of a scenario set made by
#' [simulate()] of a [scenario_model()], as a data frame with one row per
#' check, its p-value and its verdict, and one overall verdict:
#' \describe{
#'   \item{`start`}{for every output, its values at time 0 in every
#'     scenario against the start its model declares (`S0`, `x0`, a shifted
#'     rate's `x0` plus the curve's shift at 0, an exchange rate's `x0`,
#'     Heston's `v0`, the deflator's 1): a deterministic check, failed by
#'     any scenario off by more than rounding, whose note names the first
#'     such scenario.}
#'   \item{`martingale`}{for every asset and exchange rate, the mean over the
#'     scenarios of its deflated self-financing value against today's value,
#'     at every time point: an asset's total return
#'     `S(t) exp(q t)` (times the exchange rate for an asset quoted in a
#'     foreign currency), an exchange rate times the foreign bank account
#'     `X(t) exp(integral of f)`, each times the deflator. The row shows the
#'     worst time point, as a ratio to today's value.}
#'   \item{`tail`}{for the same values, the largest deflated value over
#'     today's, `X = D V / V(0)`, at each time point, against what the
#'     model's own law allows among that many scenarios: `X` is a positive
#'     martingale of mean 1 and `P(X > c) <= E[X^p] / c^p` for every `p >=
#'     1` with a finite moment, the smallest such bound taken (log-normal for
#'     geometric Brownian motion and exchange rates, exactly on the grid;
#'     with the jumps' moments for jumps; `p = 1`, Markov's bound, for a
#'     model without higher moments, Heston). The p-value is the bound times
#'     the `n` scenarios and the `k` time points; `z` is the normal score of
#'     the same two-sided tail and `m = k n`. An outlier scenario or an
#'     explosive path fails it, the note naming the scenario.}
#'   \item{`deflator`}{the mean deflator `D(t)` against its exact mean at
#'     every time point: today's discount factor `P(0, t)` of the domestic
#'     rate's curve, or the model's own closed-form bond price without a
#'     curve. No band is widened: a deflator whose integration rule is biased
#'     at the grid's step shows it once the sampling error is small enough.}
#'   \item{`bond`}{for each of `maturities` `tau`, the deflated zero-coupon
#'     bond `D(t) P(t, t + tau)` of the domestic rate (its closed form in each
#'     scenario, as [bond_prices()] gives it) against today's `P(0, t + tau)`,
#'     as a ratio, at every time point.}
#'   \item{`correlation`}{for each pair of Brownian drivers, an estimate of
#'     their correlation from the set's increments against the declared
#'     `cor`, with no tolerance: each step gives the terms of an estimating
#'     equation whose expectation under the model is exactly a polynomial in
#'     the correlation (the product of the two standardised shocks where both
#'     schemes make them exactly: Ornstein-Uhlenbeck, geometric Brownian
#'     motion, G2++, exchange rates; otherwise Stein's identity on each
#'     increment's law given the step's start, as for the exact and
#'     quadratic-exponential CIR steps and Heston's price and variance), the
#'     estimate its root, the standard error from the residuals of the units'
#'     totals. Each row has its own bound. A pair that no such equation
#'     estimates honestly (a scheme that draws no normal, such as exact CIR
#'     with `d <= 1`, or that hides the shock's sign, the square-root Euler
#'     scheme) is left out, with the reason, in `attr(, "skipped")`.}
#'   \item{`mean`, `variance`}{each output's mean and variance across the
#'     scenarios against their closed forms at every time point, where its
#'     model has them (Ornstein-Uhlenbeck exact and Euler; CIR exact and
#'     quadratic-exponential; G2++), with the curve's shift.}
#'   \item{`market`, `repricing`}{with `quotes`, each instrument's Monte
#'     Carlo price of [price_mc()] against the quote's market price
#'     (`market`) and against the closed-form price of the set's own model
#'     (`repricing`). An instrument that cannot be priced so (no closed form
#'     under the set's model, a date off the grid, a real-world set) has a
#'     row whose verdict is `"not tested"` and whose note says why.}
#' }
#'
#' @section Weighted sets:
#' A set reduced by [reduce_scenarios()] carries weights (`attr(set,
#' "weights")`). Every mean of the martingale, deflator, bond, mean and
#' variance rows is then the weighted mean, each column counting `n w_i`
#' times in the sums above (`L_u` and `k_u` the unit's weighted sum and total
#' weight), so that its standard error is that of the weighted mean with the
#' weights held fixed; the moment rows' closed-form errors take the
#' effective number of scenarios `1 / sum(w^2)` for `n`. The start,
#' correlation and tail rows read the scenarios as they are, unweighted (a
#' reduced set's scenarios are drawn from the whole; a tail row's bound still
#' counts the `n` scenarios kept).
#'
#' @section Antithetic pairs:
#' In a set simulated with `antithetic = TRUE` (see [simulate()]) scenario
#' `2k` is the mirror of scenario `2k - 1`; the set records the scenario
#' number of each column, which subsets and [cbind()] keep. The independent
#' units are the pairs whose two members are both in the set, and the
#' columns on their own (a member whose partner is not in the set). Every
#' mean is the mean over the columns, so that a pair weighs twice a column
#' on its own, and its standard error is that of independent units of
#' unequal size, `sqrt(U / (U - 1) sum_u (L_u - k_u m)^2) / n` over the `U`
#' units of `n` columns (`L_u` the sum of the `k_u` values of unit `u`, `m`
#' the mean): for pairs alone the sample standard deviation of the pairs'
#' means over `sqrt(U)`, as [price_mc()] takes it, and for a set without
#' pairs `s / sqrt(n)`. The variance row still estimates the variance of
#' the paths across scenarios: `(sum_i (x_i - m)^2 + n se(m)^2) / n`, the
#' mean square about the mean plus the squared standard error of the mean
#' (for a set without pairs the sample variance; for pairs the within-pair
#' part `(x_1 - x_2)^2 / 4` plus the pair means' sample variance, both
#' unbiased), with the standard error of the mean of the `(x_i - m)^2` over
#' the units.
#'
#' @section Levels and the overall verdict:
#' Every row summarising `m` values with a sampling error (time points,
#' scenarios and time points for a tail row, one for an instrument) is a
#' test at the level `level` on its own: its bound is
#' `qnorm(1 - (1 - level) / (2 m))` and it fails when its worst `|z|`
#' exceeds it; its p-value is `min(1, m 2 (1 - pnorm(|z|)))` (Bonferroni's
#' within the row), below `1 - level` exactly when it fails. A
#' deterministic row (`start`) has a bound of 0, `z` 0 or `Inf` and a
#' p-value of 1 or 0. The overall verdict, `attr(, "verdict")`, is Holm's
#' step-down ([stats::p.adjust()]) over the p-values of every tested row:
#' `"fail"` when some adjusted p-value is below `1 - level`. A correct set
#' passes it with a probability of at least `level` however many rows there
#' are; `print()` and [report()] show it first. Under `"real_world"` the
#' deflated prices are not martingales and the deflator is not priced by
#' today's curve, so those rows are left out (see `attr(, "skipped")`).
#'
#' @section Sets refused:
#' An output that is not a numeric matrix of the deflator's rows and
#' columns, and any NA, NaN or infinite value, are refused with an error
#' of class `"quorrin_bad_set"` (and `"quorrin_bad_argument"`) naming the
#' output, the time and the scenario. A set of fewer than 30 independent
#' units (scenarios, or antithetic pairs) is refused: the rows' bounds rest
#' on the normal law of means over the units.
#'
#' @param set A scenario set made by `simulate()` of a scenario model,
#'   which carries the model in `attr(set, "scenario_model")`.
#' @param level Confidence level of each row's joint bound and of the
#'   overall verdict, strictly between 0 and 1.
#' @param tolerance Deprecated and without effect: every correlation row is
#'   now an exact estimate with its own standard error. Giving it warns
#'   (class `"quorrin_deprecated"`).
#' @param quotes `NULL`, or quotes made by [option_quotes()],
#'   [cap_quotes()] or [swaption_quotes()] (or a list of them) that the set
#'   should reprice: each instrument gains a `"market"` and a `"repricing"`
#'   row (see above).
#' @param factor For option quotes, the asset they are written on (see
#'   [price_mc()]).
#' @param maturities Times to maturity `tau` of the bond rows, in time units
#'   beyond each time point (the bond pays at `t + tau`); `NULL` for none.
#' @param outer For a nested set (see [simulate.quorrin_scenario_model()]), the
#'   number of the outer scenario whose inner set to validate (one of
#'   `set$outer`; `NULL` when it has only one); `NULL` for any other set.
#' @param ... Not used.
#' @return A data frame of class `"quorrin_validation"` with the columns
#'   `check`, `factor` (an output, a pair of drivers `"a ~ b"`, a bond
#'   `"rate, 10y"` or an instrument), `time` (the worst time point, `NA` for
#'   correlations), `estimate`, `expected`, `std_error`, `z`, `bound`,
#'   `lower`, `upper` (`estimate` plus or minus `bound` standard errors),
#'   `p_value`, `verdict` (`"pass"`, `"fail"` or `"not tested"`) and `note`
#'   (a tail row has no `std_error`, `lower` or `upper`, a `"not tested"`
#'   row no number but its `time`: `NA`); its attributes
#'   `verdict` (the overall verdict), `adjusted` (Holm's adjusted p-values),
#'   `model` (the scenario model), `seed` (what the set records of its
#'   random numbers: the source, and the seed of `attr(set, "seed")` or of
#'   the paths' per-scenario streams), `scenarios`, `units`, `effective` (for a
#'   weighted set, the effective number of scenarios `1 / sum(w^2)`), `grid`,
#'   `level`, `skipped` and `detail` (a list of data frames, one per row, of
#'   every time point or the pair's counts, which
#'   [plot.quorrin_validation()] draws). [report()] writes it as an HTML
#'   page.
#' @seealso [report()] (whose example validates a set), [martingale_test()],
#'   [price_mc()].
#' @export
validate <- function(set, level = 0.95, tolerance = NULL, quotes = NULL, factor = NULL,
                     maturities = c(5, 10, 30), outer = NULL, ...) {
  call <- sys.call()
  if (inherits(set, "quorrin_nested_set")) {
    set <- outer_set(set, outer, call)
  } else if (!is.null(outer)) {
    bad_argument("`outer` chooses an outer scenario of a nested set; `set` is not one.", call)
  }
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
  if (!is.null(tolerance)) {
    warning(warningCondition(paste("`tolerance` has no effect and will be removed: every",
                                   "correlation row is an exact estimate with its own standard",
                                   "error, judged without an allowance."),
                             class = "quorrin_deprecated", call = call))
  }
  if (!is.null(maturities)) maturities <- check_maturities(maturities, call, "maturities")
  missing_outputs <- setdiff(c(names(model$factors), if (!is.null(model$domestic)) "deflator"),
                             names(set))
  if (length(missing_outputs)) {
    bad_argument(sprintf("`set` lacks the output \"%s\" of its scenario model.",
                         missing_outputs[1]), call)
  }
  check_set_shapes(set, call)
  context <- validation_context(set, model)
  if (context$units < validation_minimum_units) {
    bad_argument(sprintf(paste("`set` has %s independent scenarios; validate() needs at least %d",
                               "(%d antithetic pairs for a set of pairs), for the normal law of its",
                               "means on which every row's bound rests. Simulate more scenarios."),
                         big_count(context$units), validation_minimum_units,
                         validation_minimum_units), call)
  }
  consistent <- model$measure == "risk_neutral" && !is.null(model$domestic)
  skipped <- character(0)
  if (!consistent && !is.null(model$domestic)) {
    skipped <- c(martingale = "real-world measure: deflated prices are not martingales",
                 tail = "real-world measure: the deflated values' law is the risk-neutral one",
                 deflator = "real-world measure: the deflator is not priced by today's curve",
                 bond = "real-world measure: deflated bonds are not martingales")
  }
  moments <- closed_moments(context)
  statistics <- c(if (consistent) martingale_statistics(context, maturities),
                  moment_statistics(moments))
  results <- pass_over_units(context, statistics, finite_values_check(context, call))
  parts <- start_rows(context)
  if (consistent) {
    parts <- c(parts, martingale_rows(context, results, level), tail_rows(context, results, level),
               deflator_rows(context, results, level), bond_rows(context, results, level))
  }
  correlations <- correlation_rows(context, level)
  skipped <- c(skipped, attr(correlations, "skipped"))
  parts <- c(parts, correlations,
             moment_rows(context, moments, results, level),
             repricing_rows(set, quotes, level, factor, call))
  rows <- do.call(rbind, lapply(parts, function(part) {
    row <- part$row
    if (is.null(row$p_value)) row$p_value <- NA_real_
    row[c("check", "factor", "time", "estimate", "expected", "std_error", "z", "bound", "lower",
          "upper", "p_value", "verdict", "note")]
  }))
  rownames(rows) <- NULL
  rows <- implied_p_values(rows, level)
  overall <- overall_verdict(rows, level)
  structure(rows, class = c("quorrin_validation", "data.frame"), model = model,
            seed = set_seed_text(set), scenarios = context$n, units = context$units,
            antithetic = context$units < context$n, effective = context$effective,
            grid = grid_of_paths(set[[1]]), level = level,
            skipped = skipped, verdict = overall$verdict, adjusted = overall$adjusted,
            detail = lapply(parts, `[[`, "detail"))
}

# The fewest independent units (scenarios, or antithetic pairs) whose means
# the rows' normal bounds describe: with fewer, a standard error from a
# handful of values fails sound sets at will.
validation_minimum_units <- 30L

validation_context <- function(set, model) {
  first <- set[[1]]
  n <- ncol(first)
  unit <- set_units(set, n)
  sizes <- tabulate(unit)
  # A weighted set's columns count n weight_i each (see unit_sums()).
  weights <- set_weights(set)
  weight <- if (!is.null(weights)) n * weights
  if (!is.null(weight)) sizes <- as.vector(rowsum(weight, unit))
  list(set = set, model = model, measure = model$measure, times = path_times(first),
       delta = grid_step(first), n = n, cor = model$cor, unit = unit, units = length(sizes),
       unit_square = sum(sizes^2), weight = weight,
       effective = if (!is.null(weights)) effective_scenarios(weights),
       scenario = scenario_labels(set, n),
       rate_record = if (!is.null(model$domestic)) path_model(set[[model$domestic]]),
       blocks = validation_blocks(n, nrow(first), unit))
}

# The scenario number of each column: the run's, or the column's own.
scenario_labels <- function(set, n) {
  columns <- attr(set, "scenario_run", exact = TRUE)$columns
  if (length(columns) == n) as.numeric(columns) else seq_len(n)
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
# or real rate, carried_rates(); see scenario_model()).
simulated_model <- function(context, name) {
  scenario <- context$model
  factors <- scenario$factors
  if (name %in% names(factors)) {
    m <- factors[[name]]
    theta <- if (factor_role(m) == "rate") factor_dynamics(m, name, scenario)$theta
  } else {
    for (owner in names(factors)) {
      carried <- carried_rates(factors[[owner]], owner, scenario)[[name]]
      if (!is.null(carried)) break
    }
    m <- carried$model
    theta <- carried$theta
  }
  simulated <- with_step(m, context$delta)
  if (!is.null(theta)) simulated$parameters$theta <- theta
  # A model started from a state keeps the model its moved shift was fitted under.
  if (!is.null(simulated$shift) && is.null(simulated$shift$at)) {
    simulated$shift$fitted <- with_step(m, context$delta)
  }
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
    if (factor_role(factors[[name]]) == "rate") names <- c(names, name)
    names <- c(names, names(carried_rates(factors[[name]], name, context$model)))
  }
  names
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
# set's values of those scenarios as plain matrices, and their units (the
# block holds whole units; `pairs` as block_pairs() gives them).
block_context <- function(context, columns) {
  context$set <- lapply(unclass(context$set), block_values, columns)
  context$n <- length(columns)
  if (!is.null(context$weight)) context$weight <- context$weight[columns]
  context$unit <- match(context$unit[columns], unique(context$unit[columns]))
  context$pairs <- block_pairs(context$unit)
  context$units <- context$pairs$units
  context$scenario <- context$scenario[columns]
  context$blocks <- list(seq_len(length(columns)))
  # The short rates' means over each step as the drifts read them.
  rates <- rate_outputs(context)
  context$averages <- lapply(stats::setNames(rates, rates), validation_rate_means,
                             context = context)
  context
}

# A check summarised over its values (time points): the z-scores against
# the joint bound over the m values with a sampling error, and the row of the
# worst one, with the p-value of the row, min(1, m 2 (1 - pnorm(|z|))) over
# its worst z (Bonferroni's within the row). A value without sampling error
# is 0 standard errors off when it equals the expected value up to rounding
# and infinitely many otherwise (a p-value of 0).
summarised_check <- function(check, factor, detail, level, note = "") {
  se <- detail$std_error
  deviation <- detail$estimate - detail$expected
  # A row may bring its own z-scores (NA where the plain one applies).
  z <- deviation / se
  if (!is.null(detail$z)) z <- ifelse(is.na(detail$z), z, detail$z)
  exact <- se == 0
  close <- abs(deviation) <= 1e-12 * pmax(1, abs(detail$expected))
  z[exact] <- ifelse(close[exact], 0, sign(deviation[exact]) * Inf)
  z[is.na(z)] <- Inf
  detail$z <- z
  m <- max(sum(!exact), 1)
  bound <- stats::qnorm(1 - (1 - level) / (2 * m))
  worst <- which.max(abs(z))
  row <- check_row(check, factor, detail$time[worst], detail$estimate[worst],
                   detail$expected[worst], se[worst], z[worst], bound,
                   p_value = bonferroni_p(z[worst], m), note = note)
  detail$bound <- bound
  list(row = row, detail = detail)
}

# One row of the table; `verdict` follows |z| <= bound unless given.
check_row <- function(check, factor, time, estimate, expected, std_error, z, bound, p_value,
                      note = "", verdict = NULL) {
  if (is.null(verdict)) verdict <- if (isTRUE(abs(z) <= bound)) "pass" else "fail"
  half <- bound * std_error
  data.frame(check = check, factor = factor, time = time, estimate = estimate,
             expected = expected, std_error = std_error, z = z, bound = bound,
             lower = estimate - half, upper = estimate + half, p_value = p_value,
             verdict = verdict, note = note, stringsAsFactors = FALSE)
}

# The p-value of the worst of m z-scores, Bonferroni's.
bonferroni_p <- function(z, m) {
  if (is.na(z)) return(NA_real_)
  min(1, m * 2 * stats::pnorm(abs(z), lower.tail = FALSE))
}

# The mean of the short rate `rate` over each step as the set's drifts read
# it: the domestic rate's I / delta, I the integral the deflator took over
# the step (see ?simulate.quorrin_scenario_model), recovered from the
# deflator; a foreign rate's trapezoid averages.
validation_rate_means <- function(rate, context) {
  drift_rate(rate, context$model$domestic, context$set$deflator, context$set[[rate]],
             context$delta)
}

# The step-by-scenario drift of the geometric Brownian motion of an asset or
# exchange rate, as the scenario model gives it (see scenario_model()).
asset_drift <- function(model, name, context) {
  bar <- function(rate) {
    average <- context$averages[[rate]]
    if (is.null(average)) validation_rate_means(rate, context) else average
  }
  dynamics <- factor_dynamics(model, name, context$model)
  mu <- if (!is.null(dynamics$against)) {
    bar(context$model$domestic) - bar(dynamics$against)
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
  cat(verdict_line(x), "\n", sep = "")
  cat(sprintf("Validation of %s scenarios%s on %s (%s measure)\n",
              big_count(attr(x, "scenarios")), units_text(x), describe_grid(grid),
              attr(x, "model")$measure))
  cat(sprintf("%s; each row at level %s: %s\n", attr(x, "seed"), format(attr(x, "level")),
              rows_text(x)))
  shown <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  attributes(shown)[setdiff(names(attributes(shown)), c("names", "row.names", "class"))] <- NULL
  # Rows that could not be tested are listed after the table, by reason.
  untested <- shown$verdict == "not tested"
  print(shown[!untested, c("check", "factor", "time", "estimate", "expected", "std_error", "z",
                           "bound", "p_value", "verdict")], digits = digits, row.names = FALSE)
  reasons <- sub(";.*$", "", sub("^not tested: ", "", shown$note))
  for (why in unique(reasons[untested])) {
    rows <- untested & reasons == why
    cat(sprintf("Not tested (%s): %s\n", why,
                paste(shown$check[rows], shown$factor[rows], collapse = "; ")))
  }
  skipped <- attr(x, "skipped")
  if (length(skipped)) cat(paste0("Not tested: ", names(skipped), " (", skipped, ")"), sep = "\n")
  invisible(x)
}

# "Overall: PASS ..." for the whole set, Holm's step-down over its rows.
verdict_line <- function(x) {
  tested <- sum(!is.na(x$p_value))
  adjusted <- attr(x, "adjusted")
  failing <- which(!is.na(adjusted) & adjusted < 1 - attr(x, "level"))
  sprintf("Overall: %s at level %s over %s (Holm's step-down)%s",
          toupper(attr(x, "verdict")), format(attr(x, "level")), count_of(tested, "tested row"),
          if (length(failing)) {
            sprintf(": %s", paste(x$check[failing], x$factor[failing], collapse = ", "))
          } else "")
}

units_text <- function(x) {
  effective <- attr(x, "effective")
  weighted <- if (is.null(effective)) "" else {
    sprintf(", weighted (effective number %s)", format(effective, digits = 4))
  }
  paste0(weighted, pair_text(x))
}

pair_text <- function(x) {
  units <- attr(x, "units")
  if (is.null(units) || !isTRUE(attr(x, "antithetic"))) return("")
  sprintf(" (%s independent units: antithetic pairs)", big_count(units))
}

rows_text <- function(x) {
  fails <- sum(x$verdict == "fail")
  untested <- sum(x$verdict == "not tested")
  paste0(if (fails == 0) "every tested row passes" else sprintf("%d of %d rows fail", fails, nrow(x)),
         if (untested) sprintf(", %d not tested", untested) else "")
}
