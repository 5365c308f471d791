#' Martingale test of deflated prices
#'
#' Tests whether a scenario set is market-consistent: under the
#' risk-neutral measure a price times the deflator (the discount factor of
#' the scenario) is a martingale, so at every time point the mean of the
#' deflated prices over the scenarios must equal today's price, up to
#' sampling error. For each time point the test reports that mean, its
#' standard error (the sample standard deviation over `sqrt(n)`), its ratio
#' to `start` and the z-score `(mean - start) / se`.
#'
#' For the bond prices of [bond_prices()] (an array `[time, scenario,
#' maturity]`), the test is that of the deflated zero-coupon bonds:
#' `E[D(t) P(t, t + tau)] = P(0, t + tau)` for every time point and
#' maturity; `start` is then by default the array's attribute
#' `"initial_prices"`, the matrix of the `P(0, t + tau)`.
#'
#' A time point at which every scenario has the same deflated price (time
#' 0) has no sampling error; its z-score is 0 when its mean is `start` up to
#' rounding (a ratio within `1e-12` of 1) and infinite otherwise. The
#' z-scores are judged against the joint bound
#' `qnorm(1 - (1 - level) / (2 m))` over the `m` time points (and
#' maturities) with a sampling error, Bonferroni's bound: when the set is
#' market-consistent, all `m` z-scores stay within it with a probability of
#' at least `level`. The pointwise bound `qnorm(1 - (1 - level) / 2)` gives
#' the band of the plot.
#'
#' Prices and deflators must be finite. Where the moments of a time
#' point's deflated prices would overflow or underflow, its prices and
#' deflators are scaled by powers of 2 (which round nothing), so that
#' prices near the largest double (or near the smallest) give the z-scores
#' of prices of ordinary size; a mean or standard error that is itself
#' beyond the range of doubles is refused with an error, never reported as
#' a pass.
#'
#' Rows taken from a test (`test[test$time %in% c(1, 5), ]`) keep its
#' class: their print judges the rows kept against the joint bound of the
#' whole test (the bound over its `m` values, not over the rows kept, which
#' were chosen after the fact) and says how many of the test's rows they
#' are. A subset without the test's columns is a plain data frame.
#'
#' @param prices Prices, one row per time point and one column per
#'   scenario: paths of [sim_gbm()] or any numeric matrix; or an array
#'   `[time, scenario, maturity]` of [bond_prices()].
#' @param deflators Deflators of the same time points and scenarios: a
#'   matrix of the dimensions of `prices` (such as [discount_factors()] of
#'   the short rate), or a vector with one value per time point for a
#'   deterministic discount (such as `exp(-r * time(prices))`).
#' @param start Today's price: a single number or one per time point; for
#'   bond prices a matrix `[time, maturity]` or one value per maturity.
#'   By default the first price (of the first scenario).
#' @param level Confidence level of the bounds, between 0 and 1.
#' @return A data frame of class `"quorrin_martingale_test"` with one row
#'   per time point (and maturity) and the columns `time`, `maturity` (bond
#'   prices only), `start`, `mean`, `se`, `ratio` (`mean / start`) and `z`;
#'   its attributes `level`, `bound` (the joint bound), `pointwise`,
#'   `tested` (`m`), `rows` (the number of rows of the whole test) and
#'   `scenarios`. It has a print method that reports the
#'   verdict, and a plot method that draws the ratio with its pointwise band
#'   over time, for bond prices one panel per maturity on a common scale.
#' @examples
#' # A risk-neutral index with jumps, discounted at a constant 3%
#' set.seed(1)
#' kou <- jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10, p_up = 0.4)
#' index <- sim_gbm(5000, horizon = 5, delta = 1/12, S0 = 100,
#'                  mu = 0.03 - jump_compensator(kou), sigma = 0.15, jumps = kou)
#' test <- martingale_test(index, exp(-0.03 * time(index)))
#' test
#' plot(test)
#'
#' # Deflated zero-coupon bonds of a short rate
#' rates <- sim_cir(2000, horizon = 5, delta = 1/12, x0 = 0.02,
#'                  theta = c(0.5 * 0.03, 0.5, 0.1))
#' martingale_test(bond_prices(rates, c(1, 10)), discount_factors(rates))
#' @export
martingale_test <- function(prices, deflators, start = prices[1, 1], level = 0.95) {
  call <- sys.call()
  check_number(level, "level", "a probability strictly between 0 and 1",
               function(v) v > 0 && v < 1, call)
  bonds <- is.array(prices) && length(dim(prices)) == 3
  if (!(is.numeric(prices) && (is.matrix(prices) || bonds) && all(dim(prices) >= 1))) {
    refuse("prices", paste("a numeric matrix of prices (one row per time point, one column",
                           "per scenario) or an array [time, scenario, maturity] of",
                           "bond_prices()"), prices, call)
  }
  if (ncol(prices) < 2) {
    refuse("prices", "prices of at least 2 scenarios, for a standard error", prices, call)
  }
  if (anyNA(prices)) bad_argument("`prices` must not hold NA or NaN values.", call)
  check_no_infinite(prices, "prices", call)
  points <- nrow(prices)
  maturities <- if (bonds) dim(prices)[3] else 1L
  check_deflators(deflators, points, ncol(prices), call)
  if (bonds && missing(start)) {
    start <- attr(prices, "initial_prices", exact = TRUE)
    if (is.null(start)) {
      bad_argument(paste("`start` is needed: these bond prices carry no \"initial_prices\"",
                         "(subsetting drops them); give the prices P(0, t + tau) as a",
                         "matrix [time, maturity]."), call)
    }
  }
  start <- start_matrix(start, points, maturities, bonds, call)
  times <- test_times(prices, deflators)

  columns <- lapply(seq_len(maturities), function(k) {
    slice <- if (bonds) array(prices[, , k, drop = FALSE], dim(prices)[1:2]) else unclass(prices)
    deflated_moments(slice, as.vector(deflators), start[, k])
  })
  result <- do.call(rbind, columns)
  labels <- list(time = rep(times, maturities))
  if (bonds) labels$maturity <- rep(maturity_values(prices), each = points)
  result <- cbind(as.data.frame(labels), start = as.vector(start), result)
  check_representable(result, call)
  tested <- sum(result$se > 0)
  structure(result, class = c("quorrin_martingale_test", "data.frame"), level = level,
            bound = stats::qnorm(1 - (1 - level) / (2 * max(tested, 1))),
            pointwise = stats::qnorm(1 - (1 - level) / 2), tested = tested,
            rows = nrow(result), scenarios = ncol(prices))
}

check_no_infinite <- function(x, name, call) {
  if (!all(is.finite(value_range(x)))) {
    bad_argument(sprintf("`%s` must hold finite values, not Inf or -Inf.", name), call)
  }
}

# A mean or standard error beyond the range of doubles cannot be reported.
check_representable <- function(result, call) {
  beyond <- which(!is.finite(result$mean) | !is.finite(result$se))
  if (length(beyond) == 0) return(invisible(result))
  i <- beyond[1]
  at <- if (is.null(result$maturity)) "" else sprintf(" (maturity %s)", format(result$maturity[i]))
  bad_argument(sprintf(paste("The mean or the standard error of the deflated prices at time %s%s",
                             "is beyond the range of doubles (about 1.8e308): divide `prices`",
                             "and `start` by a large number, as the test does not depend on",
                             "their unit."), format(result$time[i]), at), call)
}

check_deflators <- function(deflators, points, n, call) {
  matrix_ok <- is.matrix(deflators) && nrow(deflators) == points && ncol(deflators) == n
  vector_ok <- is.null(dim(deflators)) && length(deflators) == points
  if (!(is.numeric(deflators) && (matrix_ok || vector_ok))) {
    refuse("deflators", sprintf(paste("a numeric matrix of %s and %s, as `prices`, or a vector",
                                      "of %s (one per time point)"),
                                count_of(points, "row"), count_of(n, "column"),
                                count_of(points, "value")), deflators, call)
  }
  if (anyNA(deflators)) bad_argument("`deflators` must not hold NA or NaN values.", call)
  check_no_infinite(deflators, "deflators", call)
}

# `start` as a matrix [time, maturity].
start_matrix <- function(start, points, maturities, bonds, call) {
  shapes <- if (bonds) {
    sprintf("a matrix of %s and %s ([time, maturity]) or a vector of %s (one per maturity)",
            count_of(points, "row"), count_of(maturities, "column"),
            count_of(maturities, "value"))
  } else {
    sprintf("a single number or a vector of %s (one per time point)",
            count_of(points, "value"))
  }
  expected <- paste(shapes, "of finite non-zero prices")
  ok_values <- is.numeric(start) && length(start) > 0 && all(is.finite(start) & start != 0)
  if (!ok_values) refuse("start", expected, start, call)
  if (bonds) {
    if (is.matrix(start) && nrow(start) == points && ncol(start) == maturities) {
      return(unname(start))
    }
    if (is.null(dim(start)) && length(start) == maturities) {
      return(matrix(start, points, maturities, byrow = TRUE))
    }
  } else if (is.null(dim(start)) && length(start) %in% c(1, points)) {
    return(matrix(as.double(start), points, 1))
  }
  refuse("start", expected, start, call)
}

# Mean, standard error, ratio and z-score of the deflated prices of each
# time point. Rows whose moments overflow or may have underflowed (a mean
# and a standard error both below 2^-400) are taken again with their prices
# and deflators scaled by powers of 2 that bring their largest values near
# 1, and their moments scaled back at the end: scaling by a power of 2
# rounds nothing, so the results are those of the unscaled rows in a wider
# range of doubles.
deflated_moments <- function(prices, deflators, start) {
  if (length(deflators) != nrow(prices)) dim(deflators) <- dim(prices)
  moments <- raw_moments(prices, deflators)
  exponent <- numeric(nrow(prices))
  redo <- which(!is.finite(moments$mean) | !is.finite(moments$se) |
                  pmax(abs(moments$mean), moments$se) < 2^-400)
  if (length(redo) > 0) {
    rows_of <- function(x) if (is.matrix(x)) x[redo, , drop = FALSE] else x[redo]
    price_exponent <- row_exponents(prices[redo, , drop = FALSE])
    deflator_exponent <- row_exponents(rows_of(deflators))
    exponent[redo] <- price_exponent + deflator_exponent
    scaled <- raw_moments(times_power_of_2(prices[redo, , drop = FALSE], -price_exponent),
                          times_power_of_2(rows_of(deflators), -deflator_exponent))
    for (name in names(moments)) moments[[name]][redo] <- scaled[[name]]
  }
  mean <- moments$mean
  se <- moments$se
  exact <- moments$exact
  start <- times_power_of_2(start, -exponent)
  deviation <- mean - start
  z <- deviation / se
  # A start that overflows on the scale of a row scaled up by 2^1024 or more
  # (a subnormal deflator) is infinitely far from the row's mean.
  close <- abs(deviation / start) <= 1e-12 & is.finite(start)
  z[exact] <- ifelse(close[exact], 0, sign(deviation[exact]) * Inf)
  data.frame(mean = times_power_of_2(mean, exponent), se = times_power_of_2(se, exponent),
             ratio = mean / start, z = z)
}

# The mean and standard error of each row of prices times deflators, and
# whether all of its values are the same.
raw_moments <- function(prices, deflators) {
  deflated <- prices * deflators
  n <- ncol(deflated)
  mean <- rowMeans(deflated)
  # Rows where every scenario has the same value (time 0) have no sampling
  # error, though a mean summed in long double may differ from that value
  # in its last digit.
  exact <- rowSums(deflated != deflated[, 1]) == 0
  se <- sqrt(rowSums((deflated - mean)^2) / (n - 1) / n)
  se[exact] <- 0
  list(mean = mean, se = se, exact = exact)
}

# For each row of a matrix (each element of a vector), the exponent e of
# the power 2^e at or below its largest absolute value; 0 for a row of 0s.
row_exponents <- function(x) {
  largest <- if (is.matrix(x)) apply(x, 1, function(row) max(abs(range(row)))) else abs(x)
  ifelse(largest > 0, floor(log2(largest)), 0)
}

# x * 2^e, each element of `e` applied to the rows of `x`; in three factors
# when a single 2^e would leave the range of doubles (|e| beyond 1000 and up
# to about 2150, for products of extreme prices and deflators).
times_power_of_2 <- function(x, e) {
  if (all(abs(e) <= 1000)) return(x * 2^e)
  first <- trunc(e / 3)
  second <- trunc((e - first) / 2)
  x * 2^first * 2^second * 2^(e - first - second)
}

# The time of each row: from the prices' or the deflators' time series,
# from the bond prices' dimnames, or 0, 1, ...
test_times <- function(prices, deflators) {
  if (stats::is.ts(prices)) return(path_times(prices))
  if (stats::is.ts(deflators) && NROW(deflators) == nrow(prices)) return(path_times(deflators))
  labels <- suppressWarnings(as.numeric(rownames(prices)))
  if (length(labels) == nrow(prices) && !anyNA(labels)) return(labels)
  seq_len(nrow(prices)) - 1
}

maturity_values <- function(prices) {
  labels <- suppressWarnings(as.numeric(dimnames(prices)[[3]]))
  if (length(labels) == dim(prices)[3] && !anyNA(labels)) labels else seq_len(dim(prices)[3])
}

# Rows of a test stay a test, whose print judges the rows kept; a subset
# without the test's columns is a plain data frame.
#' @export
`[.quorrin_martingale_test` <- function(x, i, j, ...) {
  call <- sys.call()
  # x[i] takes columns, x[i, j] rows and columns (`drop` aside).
  if (nargs() - ...length() < 3) {
    if (!missing(i)) check_frame_index(i, "i", names(x), "column", call)
  } else {
    if (!missing(i)) check_frame_index(i, "i", rownames(x), "row", call)
    if (!missing(j)) check_frame_index(j, "j", names(x), "column", call)
  }
  result <- NextMethod()
  columns <- c("time", "start", "mean", "se", "ratio", "z")
  if (is.data.frame(result) && !all(columns %in% names(result))) {
    attributes(result)[c("level", "bound", "pointwise", "tested", "rows", "scenarios")] <- NULL
    class(result) <- "data.frame"
  }
  result
}

#' @export
print.quorrin_martingale_test <- function(x, digits = 4, max_rows = 24, ...) {
  call <- sys.call()
  check_digits(digits, call)
  check_number(max_rows, "max_rows", "a whole number of rows of at least 1, or Inf",
               function(v) v == Inf || is_whole(v, 1), call)
  bound <- attr(x, "bound")
  pointwise <- attr(x, "pointwise")
  level <- format(100 * attr(x, "level"))
  has_maturity <- "maturity" %in% names(x)
  points <- length(unique(x$time))
  rows <- attr(x, "rows")
  whole <- is.null(rows) || nrow(x) == rows
  cat(if (whole) "Martingale test" else "Rows of a martingale test", " of deflated ",
      if (has_maturity) "zero-coupon bond " else "", "prices: ", attr(x, "scenarios"),
      " scenarios, ", count_of(points, "time point"),
      if (has_maturity) paste0(", ", length(unique(x$maturity)), " maturities"),
      if (!whole) paste0(" (", nrow(x), " of the test's ", rows, " rows)"), "\n", sep = "")
  if (nrow(x) == 0) return(invisible(x))
  within <- all(abs(x$z) <= bound)
  verdict <- if (is.na(within)) "not computable" else if (within) "yes" else "NO"
  # The rows kept are judged against the whole test's bound: the bound over
  # the rows alone would not hold for rows chosen after the fact.
  form <- if (whole) {
    "every z-score within +/-%.2f (joint %s%% bound over %d values): %s\n"
  } else {
    paste("every z-score of these rows within +/-%.2f (the whole test's joint %s%% bound",
          "over %d values): %s\n")
  }
  cat(sprintf(form, bound, level, attr(x, "tested"), verdict))
  worst <- which.max(abs(x$z))
  if (length(worst) == 1) {
    cat(sprintf(paste("largest |z| = %.2f at time %s%s; %d of %d outside the pointwise %s%%",
                      "band (+/-%.2f)\n\n"),
                abs(x$z[worst]), format(signif(x$time[worst], 6)),
                if (has_maturity) paste0(", maturity ", format(x$maturity[worst])) else "",
                sum(abs(x$z) > pointwise, na.rm = TRUE),
                if (whole) attr(x, "tested") else sum(x$se > 0, na.rm = TRUE), level,
                pointwise))
  }
  times <- unique(x$time)
  groups <- nrow(x) / length(times)
  if (nrow(x) > max_rows) {
    per_group <- max(2, floor(max_rows / groups))
    times <- times[unique(round(seq(1, length(times), length.out = per_group)))]
  }
  shown <- as.data.frame(unclass(x))[x$time %in% times, , drop = FALSE]
  attributes(shown)[c("level", "bound", "pointwise", "tested", "rows", "scenarios")] <- NULL
  print(shown, digits = digits, row.names = FALSE)
  if (nrow(shown) < nrow(x)) {
    cat("(", nrow(shown), " of ", nrow(x), " rows shown)\n", sep = "")
  }
  invisible(x)
}

# One panel per maturity (the test of a price matrix is one panel), each
# with its band under its line and on one y scale, so that the maturities
# compare without their bands hiding one another.
#' @export
plot.quorrin_martingale_test <- function(x, col = "#2B6CB0", xlab = "Time",
                                         ylab = "mean deflated price / start",
                                         main = "Martingale test", ...) {
  check_chart_options(col, list(xlab = xlab, ylab = ylab, main = main), NULL, NULL, sys.call())
  half <- attr(x, "pointwise") * x$se / abs(x$start)
  groups <- if ("maturity" %in% names(x)) x$maturity else rep(1, nrow(x))
  levels <- unique(groups)
  ylim <- range(1, x$ratio - half, x$ratio + half, finite = TRUE)
  panels <- length(levels)
  if (panels > 1) {
    old <- graphics::par(mfrow = grDevices::n2mfrow(panels), mar = c(4, 4, 2.5, 1),
                         oma = c(0, 0, if (is.null(main)) 0 else 2, 0))
    on.exit(graphics::par(old), add = TRUE)
  }
  shade <- grDevices::adjustcolor(col, alpha.f = 0.25)
  for (g in seq_along(levels)) {
    rows <- groups == levels[g]
    times <- x$time[rows]
    title <- if (panels > 1) paste("Maturity", format(levels[g])) else main
    graphics::plot(range(x$time), ylim, type = "n", xlab = xlab, ylab = ylab, main = title,
                   ...)
    graphics::polygon(c(times, rev(times)), c((x$ratio - half)[rows], rev((x$ratio + half)[rows])),
                      col = shade, border = NA)
    graphics::abline(h = 1, lty = 2)
    graphics::lines(times, x$ratio[rows], col = col, lwd = 2)
    if (g == 1) {
      band <- paste0(format(100 * attr(x, "level")), "% band")
      graphics::legend("topleft", legend = c("ratio", band), bty = "n", lwd = c(2, 8),
                       col = c(col, shade))
    }
  }
  if (panels > 1 && !is.null(main)) graphics::title(main = main, outer = TRUE)
  invisible(x)
}
