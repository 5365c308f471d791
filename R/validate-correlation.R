# The correlation rows of validate(): for each pair of Brownian drivers an
# estimate of their correlation from what each factor's increments carry
# of its shocks (driver_shocks(), read as validate-driver-laws.R says),
# with its own standard error, against the declared matrix.
#
# Every pair's estimate solves an estimating equation that holds exactly
# under the model, step by step given the states before the step:
#   E[n | state] = rho d1 + rho^2 d2,
# with, for two exact shocks a, b: n = a b, d1 = (a^2 + b^2) / 2, d2 = 0;
# otherwise n = (e_a - mean_a)(e_b - mean_b), d1 = slope_a slope_b,
# d2 = curvature_a curvature_b / 2, over the steps where either increment
# is a polynomial of degree at most 2 in its shock (Mehler's expansion
# ends there). The sums over the steps are martingale differences, so the
# totals of each unit of scenarios (an antithetic pair, or a scenario) are
# independent observations for the standard error of the ratio.

# Each driver's increments by label, as driver_increments() makes them
# (validate-driver-laws.R), untested_increments(reason) where they cannot
# be read, or NULL for a factor without noise.
driver_shocks <- function(model, name, context) UseMethod("driver_shocks")

#' @export
driver_shocks.default <- function(model, name, context) NULL

# The increments of every driver, by driver name.
all_driver_shocks <- function(context) {
  drivers <- context$model$drivers
  out <- list()
  for (name in names(context$model$factors)) {
    shocks <- driver_shocks(simulated_model(context, name), name, context)
    if (is.null(shocks)) next
    # By position: a list element named "" cannot be taken by its name.
    for (k in seq_along(shocks)) {
      if (is.null(shocks[[k]])) next
      driver <- drivers$driver[drivers$factor == name & drivers$label == names(shocks)[k]]
      out[[driver]] <- shocks[[k]]
    }
  }
  out
}

correlation_rows <- function(context, level) {
  sums <- pair_sums(context)
  if (length(sums$pairs) == 0) return(structure(list(), skipped = sums$skipped))
  bound <- stats::qnorm(1 - (1 - level) / 2)
  parts <- lapply(sums$pairs, function(pair) {
    expected <- context$cor[pair$drivers[1], pair$drivers[2]]
    fit <- ratio_estimate(pair$units)
    z <- if (fit$se > 0) (fit$estimate - expected) / fit$se
         else if (abs(fit$estimate - expected) <= 1e-12) 0 else Inf
    label <- paste(pair$drivers, collapse = " ~ ")
    row <- data.frame(check = "correlation", factor = label, time = NA_real_,
                      estimate = fit$estimate, expected = expected, std_error = fit$se,
                      z = z, bound = bound, lower = fit$estimate - bound * fit$se,
                      upper = fit$estimate + bound * fit$se,
                      verdict = if (isTRUE(abs(z) <= bound)) "pass" else "fail",
                      note = pair$note, p_value = 2 * stats::pnorm(-abs(z)),
                      stringsAsFactors = FALSE)
    list(row = row, detail = data.frame(pair = label, increments = pair$count,
                                        units = nrow(pair$units), estimate = fit$estimate,
                                        expected = expected, std_error = fit$se,
                                        bound = bound))
  })
  structure(parts, skipped = sums$skipped)
}

# The root of sum(n) = rho sum(d1) + rho^2 sum(d2) nearest sum(n) / sum(d1),
# and its delta-method standard error from the units' residuals.
ratio_estimate <- function(units) {
  total <- colSums(units)
  n <- total[["n"]]
  d1 <- total[["d1"]]
  d2 <- total[["d2"]]
  root <- d1^2 + 4 * d2 * n
  estimate <- if (d2 == 0) n / d1 else if (root >= 0) 2 * n / (d1 + sign(d1) * sqrt(root))
              else -d1 / (2 * d2)
  residual <- units[, "n"] - estimate * units[, "d1"] - estimate^2 * units[, "d2"]
  count <- nrow(units)
  se <- sqrt(sum(residual^2) * count / max(count - 1, 1)) / abs(d1 + 2 * estimate * d2)
  list(estimate = estimate, se = se)
}

# For each pair of drivers the per-unit totals of n, d1 and d2, block by
# block of scenarios; the pairs that cannot be estimated, with why.
pair_sums <- function(context) {
  unit <- context$unit
  if (is.null(unit)) unit <- seq_len(context$n)
  units <- if (is.null(context$units)) max(unit) else context$units
  pairs <- list()
  skipped <- character(0)
  for (columns in context$blocks) {
    shocks <- all_driver_shocks(block_context(context, columns))
    drivers <- names(shocks)
    if (length(drivers) < 2) break
    for (pair in utils::combn(drivers, 2, simplify = FALSE)) {
      key <- paste(pair, collapse = " ~ ")
      terms <- pair_terms(shocks[[pair[1]]], shocks[[pair[2]]], pair, context)
      if (is.character(terms)) {
        skipped[[paste("correlation", key)]] <- terms
        next
      }
      entry <- pairs[[key]]
      if (is.null(entry)) {
        entry <- list(drivers = pair, units = matrix(0, units, 3,
                                                     dimnames = list(NULL, c("n", "d1", "d2"))),
                      count = 0, note = terms$note)
      }
      at <- unit[columns]
      entry$units <- entry$units + rowsum_full(vapply(terms[c("n", "d1", "d2")], colSums,
                                                      numeric(length(columns))), at, units)
      entry$count <- entry$count + terms$count
      pairs[[key]] <- entry
    }
  }
  # A pair whose steps all said nothing of its shocks has no estimate.
  for (key in names(pairs)) {
    if (isTRUE(all(colSums(pairs[[key]]$units[, c("d1", "d2"), drop = FALSE]) == 0))) {
      skipped[[paste("correlation", key)]] <- paste(
        "no step of the set carries both drivers' shocks where either increment is a",
        "polynomial of degree at most 2 in its shock")
      pairs[[key]] <- NULL
    }
  }
  list(pairs = unname(pairs), skipped = skipped[!duplicated(names(skipped))])
}

# The sums by unit (rows 1..units) of a column-by-term matrix.
rowsum_full <- function(x, group, units) {
  out <- matrix(0, units, ncol(x))
  s <- rowsum(x, group, reorder = FALSE)
  out[as.integer(rownames(s)), ] <- s
  out
}

# The step-by-scenario terms n, d1, d2 of a pair, its count of steps used
# and note; or the reason the pair cannot be estimated.
pair_terms <- function(a, b, pair, context) {
  for (k in 1:2) {
    s <- list(a, b)[[k]]
    if (!is.null(s$untested)) return(sprintf("%s: %s", pair[k], s$untested))
  }
  # Terms a factor gives for a pair of its own drivers.
  drivers <- context$model$drivers
  at <- match(pair, drivers$driver)
  own <- NULL
  if (drivers$factor[at[1]] == drivers$factor[at[2]]) {
    own <- a$own[[drivers$label[at[2]]]]
    if (is.null(own)) own <- b$own[[drivers$label[at[1]]]]
  }
  if (!is.null(own)) {
    return(list(n = own$values, d1 = own$weight, d2 = 0 * own$weight,
                count = sum(own$weight != 0), note = own$note))
  }
  if (isTRUE(a$exact) && isTRUE(b$exact)) {
    return(list(n = a$values * b$values, d1 = (a$values^2 + b$values^2) / 2,
                d2 = 0 * a$values, count = length(a$values), note = "exact shocks"))
  }
  joint <- c(isTRUE(a$joint), isTRUE(b$joint))
  linear <- c(is_linear(a), is_linear(b))
  if (any(joint & !rev(linear))) {
    return(sprintf(paste("%s is read through another driver's increments, which estimates",
                         "its correlation only with a driver whose increment is linear in",
                         "its shock"), pair[joint][1]))
  }
  steps <- function(x) x + 0 * a$values
  keep <- steps(a$polynomial | b$polynomial) != 0
  d1 <- steps(a$slope * b$slope) * keep
  d2 <- steps(a$curvature * b$curvature / 2) * keep
  notes <- unique(c(a$note, b$note))
  list(n = (a$values - a$mean) * (b$values - b$mean) * keep, d1 = d1, d2 = d2,
       count = sum(d1 != 0 | d2 != 0), note = paste(notes[nzchar(notes)], collapse = "; "))
}

is_linear <- function(s) isTRUE(s$exact) || (all(s$polynomial) && all(s$curvature == 0))
