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
validate <- function(set, level = 0.95, tolerance = 0.05, quotes = NULL, factor = NULL,
                     maturities = c(5, 10, 30), ...) {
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
  if (!is.null(maturities)) maturities <- check_maturities(maturities, call, "maturities")
  missing_outputs <- setdiff(c(names(model$factors), if (!is.null(model$domestic)) "deflator"),
                             names(set))
  if (length(missing_outputs)) {
    bad_argument(sprintf("`set` lacks the output \"%s\" of its scenario model.",
                         missing_outputs[1]), call)
  }
  check_set_shapes(set, call)
  context <- validation_context(set, model)
  if (context$units < 2) {
    bad_argument(paste("`set` must have at least 2 scenarios (2 antithetic pairs for a set of",
                       "pairs), for a standard error."), call)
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
  parts <- c(parts, correlation_rows(context, level, tolerance),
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
            antithetic = context$units < context$n,
            grid = grid_of_paths(set[[1]]), level = level, tolerance = tolerance,
            skipped = skipped, verdict = overall$verdict, adjusted = overall$adjusted,
            detail = lapply(parts, `[[`, "detail"))
}

validation_context <- function(set, model) {
  first <- set[[1]]
  n <- ncol(first)
  unit <- set_units(set, n)
  sizes <- tabulate(unit)
  list(set = set, model = model, measure = model$measure, times = path_times(first),
       delta = grid_step(first), n = n, cor = model$cor, unit = unit, units = length(sizes),
       unit_square = sum(sizes^2), scenario = scenario_labels(set, n),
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
  context$unit <- match(context$unit[columns], unique(context$unit[columns]))
  context$pairs <- block_pairs(context$unit)
  context$units <- context$pairs$units
  context$scenario <- context$scenario[columns]
  context$blocks <- list(seq_len(length(columns)))
  # The short rates' step averages, which several drifts read.
  rates <- rate_outputs(context)
  context$averages <- lapply(stats::setNames(context$set[rates], rates), step_average)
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
  z <- deviation / se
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
  cat(verdict_line(x), "\n", sep = "")
  cat(sprintf("Validation of %s scenarios%s on %s (%s measure)\n",
              big_count(attr(x, "scenarios")), units_text(x), describe_grid(grid),
              attr(x, "model")$measure))
  cat(sprintf("%s; each row at level %s: %s\n", attr(x, "seed"), format(attr(x, "level")),
              rows_text(x)))
  shown <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  attributes(shown)[setdiff(names(attributes(shown)), c("names", "row.names", "class"))] <- NULL
  print(shown[, c("check", "factor", "time", "estimate", "expected", "std_error", "z",
                  "bound", "p_value", "verdict")], digits = digits, row.names = FALSE)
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
