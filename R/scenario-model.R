# The declared generator: named factors built from declared models, one
# correlation matrix over all their Brownian drivers, and a measure.

#' A scenario generator declared once
#'
#' Declares the factors of an economic scenario set (short rates, assets,
#' exchange rates, each a declared model such as [cir_model()],
#' [gbm_model()] or [fx_model()]), the correlation of their Brownian
#' drivers and the measure, once; [simulate()] then makes the set under R's
#' generators or per-scenario streams.
#'
#' The first short-rate factor is the domestic short rate: it gives the
#' assets their drift under the measure and the set its deflator. Each
#' factor contributes its Brownian drivers to `cor`: one, named by the
#' factor, for a short rate or an asset; two for an exchange rate, named
#' `"<factor>.spot"` and `"<factor>.foreign"` (its foreign short rate).
#' Correlations a model fixes itself (between the drivers of one factor)
#' are filled in, and a `cor` that gives them must agree.
#'
#' @param ... The factors, as `name = model`, each a declared model.
#' @param cor `NULL` for independent drivers, or a correlation matrix with
#'   a row and a column per driver, named by the drivers (in any order):
#'   symmetric, with a unit diagonal, entries in `[-1, 1]`, positive
#'   semi-definite. Refused otherwise with an error of class
#'   `"quorrin_bad_correlation"` (also `"quorrin_bad_argument"`) that says
#'   which rule fails. A factor whose scheme cannot carry a correlation
#'   (the exact Cox-Ingersoll-Ross scheme with `d = 4 theta[1] /
#'   theta[3]^2 <= 1`, which draws its own variates) is refused as a
#'   correlated factor, with an error of class `"quorrin_not_supported"`
#'   (also `"quorrin_bad_correlation"`) that names `method = "qe"`.
#' @param measure `"risk_neutral"` or `"real_world"`; see [ou_model()] and
#'   [gbm_model()] for the drift each model takes under each.
#' @return An object of class `"quorrin_scenario_model"`; `print()` shows
#'   its factors in the order they are made, with their models, the measure
#'   and the correlation matrix.
#' @seealso [simulate.quorrin_scenario_model()] to simulate it,
#'   [scenario_model_from()] to read it back from a file.
#' @examples
#' today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
#' usd <- ou_model(c(0.03 * 0.2, 0.2, 0.008), x0 = 0.03)
#' model <- scenario_model(
#'   rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, curve = today, method = "qe"),
#'   usd = fx_model(0.1, x0 = 1.1, foreign = usd),
#'   equity = gbm_model(0.18, S0 = 100, dividend = 0.02),
#'   cor = matrix(c(1, 0.2, 0.1, -0.3,
#'                  0.2, 1, 0.3, 0,
#'                  0.1, 0.3, 1, 0,
#'                  -0.3, 0, 0, 1), 4,
#'                dimnames = rep(list(c("rate", "usd.spot", "usd.foreign", "equity")), 2)))
#' model
#' @export
scenario_model <- function(..., cor = NULL, measure = c("risk_neutral", "real_world")) {
  call <- sys.call()
  factors <- list(...)
  for (argument in c("cor", "measure")) {
    if (inherits(get(argument), "quorrin_model")) {
      bad_argument(sprintf(paste("`%s` is an argument of scenario_model(), not a factor: name",
                                 "the factor otherwise."), argument), call)
    }
  }
  check_declared_factors(factors, call)
  measure <- check_choice(measure, "measure", c("risk_neutral", "real_world"), call)
  roles <- vapply(factors, factor_role, "")
  rates <- names(factors)[roles == "rate"]
  if (length(rates) == 0 && any(roles != "rate")) {
    bad_argument(paste("A scenario model with assets or exchange rates needs a short-rate",
                       "factor (such as rate = ou_model(...)): the first one is the domestic",
                       "short rate of their drifts and of the deflator."), call)
  }
  check_currencies(factors, roles, call)
  drivers <- driver_table(factors)
  model <- structure(list(factors = factors, cor = check_driver_cor(cor, drivers, factors, call),
                          measure = measure, drivers = drivers,
                          domestic = if (length(rates)) rates[1]),
                     class = "quorrin_scenario_model")
  check_correlations_carried(model, call)
}

check_declared_factors <- function(factors, call) {
  if (length(factors) == 0) {
    bad_argument("A scenario model needs at least one factor, given as name = model.", call)
  }
  labels <- names(factors)
  if (is.null(labels) || anyNA(labels) || any(labels == "")) {
    bad_argument(paste("Every factor of a scenario model must be named, as in",
                       "scenario_model(rate = ou_model(...))."), call)
  }
  if (anyDuplicated(labels)) {
    bad_argument(sprintf("Factor names must be unique; `%s` is given twice.",
                         labels[anyDuplicated(labels)]), call)
  }
  reserved <- intersect(labels, c("scenario", "time", "deflator"))
  if (length(reserved)) {
    bad_argument(sprintf("`%s` cannot name a factor: the scenario set uses it itself.",
                         reserved[1]), call)
  }
  dotted <- grep(".", labels, fixed = TRUE, value = TRUE)
  if (length(dotted)) {
    bad_argument(sprintf(paste("Factor names cannot contain \".\", which joins a factor's name",
                               "to its drivers' labels; rename `%s`."), dotted[1]), call)
  }
  for (name in labels) {
    if (!is_declared_model(factors[[name]])) {
      refuse(name, paste("a declared model, such as ou_model(), cir_model(), gbm_model() or",
                         "fx_model()"), factors[[name]], call)
    }
  }
  invisible(factors)
}

# An asset's currency must be an exchange-rate factor of the model.
check_currencies <- function(factors, roles, call) {
  for (name in names(factors)) {
    currency <- factors[[name]][["currency"]]
    if (is.null(currency)) next
    if (!(currency %in% names(factors)[roles == "fx"])) {
      bad_argument(sprintf(paste("`%s` is quoted in the currency \"%s\", which must be an",
                                 "fx_model() factor of the scenario model."), name, currency),
                   call)
    }
  }
  invisible(factors)
}

# One row per Brownian driver: its name, its factor and its label there.
driver_table <- function(factors) {
  rows <- lapply(names(factors), function(name) {
    labels <- model_drivers(factors[[name]])
    data.frame(driver = if (identical(labels, "")) name else paste(name, labels, sep = "."),
               factor = name, label = labels, stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

bad_correlation <- function(message, call) {
  stop(errorCondition(message, class = c("quorrin_bad_correlation", "quorrin_bad_argument"),
                      call = call))
}

# The checked correlation matrix, in the order of the drivers, with the
# correlations the models fix filled in.
check_driver_cor <- function(cor, drivers, factors, call) {
  names <- drivers$driver
  k <- length(names)
  fixed <- diag(k)
  dimnames(fixed) <- list(names, names)
  for (name in names(factors)) {
    own <- model_correlation(factors[[name]])
    if (is.null(own)) next
    at <- paste(name, rownames(own), sep = ".")
    fixed[at, at] <- own
  }
  given <- !is.null(cor)
  if (!given) {
    cor <- fixed
  } else {
    cor <- check_cor_shape(cor, names, call)
    own_pairs <- fixed != diag(k)
    if (any(abs(cor[own_pairs] - fixed[own_pairs]) > 1e-12)) {
      at <- which(own_pairs & abs(cor - fixed) > 1e-12, arr.ind = TRUE)[1, ]
      bad_correlation(sprintf(paste("`cor[\"%s\", \"%s\"]` is %s, but the model fixes that",
                                    "correlation at %s; give the model's value or leave it out",
                                    "of the matrix's pairs."), names[at[1]], names[at[2]],
                              format(cor[at[1], at[2]]), format(fixed[at[1], at[2]])), call)
    }
  }
  check_cor_values(cor, call)
  cor
}

check_cor_shape <- function(cor, names, call) {
  k <- length(names)
  if (!(is.matrix(cor) && is.numeric(cor) && nrow(cor) == k && ncol(cor) == k)) {
    bad_correlation(sprintf(paste("`cor` must be a %d x %d numeric matrix, a row and a column",
                                  "for each driver (%s), not %s."), k, k,
                            paste0("\"", names, "\"", collapse = ", "), describe(cor)), call)
  }
  if (k == 1 && is.null(dimnames(cor))) dimnames(cor) <- list(names, names)
  rows <- rownames(cor)
  columns <- colnames(cor)
  if (is.null(rows) && !is.null(columns)) rows <- columns
  if (is.null(columns) && !is.null(rows)) columns <- rows
  if (is.null(rows) || !setequal(rows, names) || !setequal(columns, names) ||
      anyDuplicated(rows) || anyDuplicated(columns)) {
    bad_correlation(sprintf(paste("`cor` must be named by the drivers, rows and columns: %s;",
                                  "it is named %s."),
                            paste0("\"", names, "\"", collapse = ", "),
                            if (is.null(rows)) "not at all"
                            else paste0("\"", union(rows, columns), "\"", collapse = ", ")),
                    call)
  }
  dimnames(cor) <- list(rows, columns)
  cor <- cor[names, names, drop = FALSE]
  storage.mode(cor) <- "double"
  cor
}

check_cor_values <- function(cor, call) {
  tolerance <- 100 * .Machine$double.eps
  if (!all(is.finite(cor))) bad_correlation("`cor` must hold finite numbers only.", call)
  asymmetric <- which(abs(cor - t(cor)) > tolerance, arr.ind = TRUE)
  if (nrow(asymmetric)) {
    at <- asymmetric[1, ]
    bad_correlation(sprintf("`cor` must be symmetric: `cor[\"%s\", \"%s\"]` is %s but `cor[\"%s\", \"%s\"]` is %s.",
                            rownames(cor)[at[1]], colnames(cor)[at[2]], format(cor[at[1], at[2]]),
                            rownames(cor)[at[2]], colnames(cor)[at[1]], format(cor[at[2], at[1]])),
                    call)
  }
  if (any(abs(diag(cor) - 1) > tolerance)) {
    bad_correlation(sprintf("`cor` must have 1 in every diagonal element; `cor[\"%s\", \"%s\"]` is %s.",
                            rownames(cor)[which(abs(diag(cor) - 1) > tolerance)[1]],
                            rownames(cor)[which(abs(diag(cor) - 1) > tolerance)[1]],
                            format(diag(cor)[abs(diag(cor) - 1) > tolerance][1])), call)
  }
  if (any(abs(cor) > 1)) {
    bad_correlation("`cor` must have every element between -1 and 1.", call)
  }
  smallest <- min(eigen(cor, symmetric = TRUE, only.values = TRUE)$values)
  if (smallest < -1e-10) {
    bad_correlation(sprintf(paste("`cor` must be positive semi-definite, a matrix that some",
                                  "drivers can have; its smallest eigenvalue is %s."),
                            format(smallest, digits = 3)), call)
  }
  invisible(cor)
}

#' @rdname scenario_model
#' @param x A scenario model.
#' @param digits Significant digits of the parameters and correlations.
#' @export
print.quorrin_scenario_model <- function(x, digits = 4, ...) {
  check_digits(digits, sys.call())
  number <- function(v) format(v, digits = digits)
  width <- getOption("width", 80)
  factors <- x$factors
  order <- factor_order(factors)
  roles <- c(rate = "short rate", fx = "exchange rate", index = "price index", asset = "asset",
             credit = "default intensity")
  label <- vapply(order, function(name) {
    role <- roles[[factor_role(factors[[name]])]]
    if (identical(name, x$domestic)) role <- paste0(role, ", domestic")
    role
  }, "")
  pad <- formatC(order, width = -max(nchar(order)))
  label <- formatC(label, width = -max(nchar(label)))
  lines <- c(sprintf("Quorrin scenario model: %s, %s, %s measure",
                     count_of(length(factors), "factor"), count_of(nrow(x$drivers), "driver"),
                     sub("_", "-", x$measure)),
             "Factors, in the order they are made:")
  for (k in seq_along(order)) {
    lines <- c(lines, labelled_lines(sprintf("  %s  %s  ", pad[k], label[k]),
                                     describe_factor(factors[[order[k]]], x$measure, number),
                                     width))
  }
  cor <- x$cor
  lines <- c(lines, if (nrow(cor) == 1) "One driver." else if (all(cor == diag(nrow(cor)))) {
    "Drivers independent (no correlation)."
  } else {
    c("Correlation of the drivers:",
      utils::capture.output(print(noquote(format(round(cor, 3), digits = 3)), right = TRUE)))
  }, "simulate(x, nsim, horizon = , delta = ) makes a scenario set with its deflator.")
  cat(lines, sep = "\n")
  invisible(x)
}

# A factor's model in words, with what the measure takes from it.
describe_factor <- function(model, measure, number = short_number) {
  m <- unclass(model)
  text <- describe_record(model, number)
  extras <- c(if (!is.null(m$parameters$dividend) && m$parameters$dividend != 0) {
                sprintf("dividend = %s", number(m$parameters$dividend))
              },
              if (measure == "real_world") sprintf("premium = %s", number(m$premium)),
              if (measure == "real_world" && !is.null(m$foreign)) {
                sprintf("foreign premium = %s", number(unclass(m$foreign)$premium))
              },
              if (measure == "real_world" && !is.null(m$real)) {
                sprintf("real premium = %s", number(unclass(m$real)$premium))
              },
              if (!is.null(m$currency)) sprintf("quoted in `%s`", m$currency))
  if (length(extras)) text <- paste0(text, "; ", paste(extras, collapse = ", "))
  text
}

# The lower-triangular factor L of a checked correlation matrix (L t(L) =
# cor), for both random sources: R's Cholesky factor, as correlated_shocks()
# takes it, when cor is positive definite; else the same recursion without
# pivoting, in which a pivot that vanishes (up to rounding) leaves its
# column zero, so that the driver is a combination of those before it.
driver_factor <- function(cor) {
  values <- unname(cor)
  upper <- tryCatch(chol(values), error = function(e) NULL)
  if (!is.null(upper)) return(t(upper))
  k <- nrow(values)
  factor <- matrix(0, k, k)
  for (j in seq_len(k)) {
    before <- seq_len(j - 1L)
    pivot <- values[j, j] - sum(factor[j, before]^2)
    if (pivot <= 1e-10) next
    factor[j, j] <- sqrt(pivot)
    for (i in seq_len(k)[-seq_len(j)]) {
      factor[i, j] <- (values[i, j] - sum(factor[i, before] * factor[j, before])) / factor[j, j]
    }
  }
  factor
}

# The factors in the order they are made: short rates, exchange rates,
# price indices, assets, default intensities, each in the order of the model.
factor_order <- function(factors) {
  roles <- vapply(factors, factor_role, "")
  names(factors)[order(match(roles, c("rate", "fx", "index", "asset", "credit")))]
}

# A factor whose scheme cannot carry a correlation (correlation_loss()) is
# refused when one of its drivers is correlated with another, under either
# random source, so that no correlation is dropped silently.
check_correlations_carried <- function(model, call) {
  drivers <- model$drivers
  for (name in names(model$factors)) {
    reason <- correlation_loss(model$factors[[name]])
    if (is.null(reason)) next
    own <- drivers$driver[drivers$factor == name]
    others <- model$cor[own, setdiff(colnames(model$cor), own), drop = FALSE]
    if (any(others != 0)) {
      stop(errorCondition(sprintf(paste(
        "`%s` is correlated with other drivers, but %s, so the correlation would be lost.",
        "Use `method = \"qe\"`, which drives the rate by its correlated shock in every regime,",
        "or leave its row of `cor` at 0."), name, reason),
        class = c("quorrin_not_supported", "quorrin_bad_correlation", "quorrin_bad_argument"),
        call = call))
    }
  }
  invisible(model)
}
