# The correlation rows of validate(): each pair of drivers' realised
# correlation, from the implied increments each factor gives
# (driver_shocks()), against the declared matrix.

# Each driver's increments as list(values = a step-by-scenario matrix,
# exact = whether they are the shocks themselves, estimator = "covariance"
# where they carry noise of their own, note = how they are estimated).
driver_shocks <- function(model, name, context) UseMethod("driver_shocks")

#' @export
driver_shocks.default <- function(model, name, context) NULL

# The standardised increments of every driver that has them, by driver name.
all_driver_shocks <- function(context) {
  drivers <- context$model$drivers
  out <- list()
  for (name in names(context$model$factors)) {
    shocks <- driver_shocks(simulated_model(context, name), name, context)
    if (is.null(shocks)) next
    # By position: a list element named "" cannot be taken by its name.
    for (k in seq_along(shocks)) {
      if (is.null(shocks[[k]]$values)) next
      driver <- drivers$driver[drivers$factor == name & drivers$label == names(shocks)[k]]
      out[[driver]] <- shocks[[k]]
    }
  }
  out
}

correlation_rows <- function(context, level, tolerance) {
  sums <- driver_sums(context)
  drivers <- names(sums$about)
  if (length(drivers) < 2) return(list())
  pairs <- utils::combn(drivers, 2, simplify = FALSE)
  bound <- stats::qnorm(1 - (1 - level) / (2 * length(pairs)))
  count <- sums$count
  mu <- sums$linear / count
  variance <- diag(sums$cross) / count - mu^2
  lapply(pairs, function(pair) {
    a <- sums$about[[pair[1]]]
    b <- sums$about[[pair[2]]]
    # Increments that carry noise of their own (jumps) keep their unit
    # scale: their covariance with the others is the correlation.
    unit <- c(identical(a$estimator, "covariance"), identical(b$estimator, "covariance"))
    scale <- sqrt(variance[pair])
    scale[unit] <- 1
    covariance <- sums$cross[pair[1], pair[2]] / count - prod(mu[pair])
    estimate <- covariance / prod(scale)
    se <- if (any(unit)) {
      sqrt(max(product_variance(sums, pair, mu) - covariance^2, 0) / count) / prod(scale)
    } else {
      (1 - estimate^2) / sqrt(count)
    }
    expected <- context$cor[pair[1], pair[2]]
    approximate <- isFALSE(a$exact) || isFALSE(b$exact)
    allowance <- if (approximate) tolerance else 0
    notes <- unique(c(a$note, b$note))
    notes <- notes[nzchar(notes)]
    pass <- abs(estimate - expected) <= bound * se + allowance
    label <- paste(pair, collapse = " ~ ")
    row <- data.frame(check = "correlation", factor = label, time = NA_real_,
                      estimate = estimate, expected = expected, std_error = se,
                      z = (estimate - expected) / se, bound = bound,
                      lower = estimate - bound * se - allowance,
                      upper = estimate + bound * se + allowance,
                      verdict = if (isTRUE(pass)) "pass" else "fail",
                      note = paste(c(if (any(unit)) "covariance of increments",
                                     if (approximate) sprintf("approximate, within +/-%s",
                                                              format(tolerance)),
                                     notes), collapse = "; "),
                      stringsAsFactors = FALSE)
    list(row = row, detail = data.frame(pair = label, increments = count, estimate = estimate,
                                        expected = expected, std_error = se,
                                        allowance = allowance, bound = bound))
  })
}

# The sums over every step and scenario, block by block, of each driver's
# increments, of the products of every two (`cross`), and for drivers
# whose covariance is the estimate, the sums that give the variance of the
# products of their centred increments.
driver_sums <- function(context) {
  sums <- NULL
  for (columns in context$blocks) {
    shocks <- all_driver_shocks(block_context(context, columns))
    values <- lapply(shocks, `[[`, "values")
    if (is.null(sums)) {
      k <- length(values)
      sums <- list(about = lapply(shocks, `[[<-`, "values", NULL), count = 0,
                   linear = numeric(k), cross = matrix(0, k, k, dimnames = list(names(values),
                                                                             names(values))),
                   powers = list())
    }
    if (length(values) == 0) return(sums)
    sums$count <- sums$count + length(values[[1]])
    sums$linear <- sums$linear + vapply(values, sum, 0)
    for (i in seq_along(values)) {
      for (j in seq_len(i)) {
        sums$cross[i, j] <- sums$cross[j, i] <- sums$cross[i, j] + sum(values[[i]] * values[[j]])
      }
    }
    unit <- vapply(sums$about, function(s) identical(s$estimator, "covariance"), NA)
    for (i in seq_along(values)) {
      for (j in seq_along(values)) {
        if (i >= j || !(unit[i] || unit[j])) next
        key <- paste(sort(names(values)[c(i, j)]), collapse = "\r")
        a <- values[[i]]
        b <- values[[j]]
        ab <- a * b
        add <- c(a2b2 = sum(ab * ab), a2b = sum(ab * a), ab2 = sum(ab * b))
        names(add) <- c("a2b2", paste0(names(values)[i], "^2"), paste0(names(values)[j], "^2"))
        previous <- sums$powers[[key]]
        sums$powers[[key]] <- if (is.null(previous)) add else previous + add
      }
    }
  }
  sums
}

# E[(a - mu_a)^2 (b - mu_b)^2] from the raw sums of a pair of drivers.
product_variance <- function(sums, pair, mu) {
  key <- paste(sort(pair), collapse = "\r")
  p <- sums$powers[[key]] / sums$count
  e2 <- diag(sums$cross)[pair] / sums$count
  ma <- mu[pair[1]]
  mb <- mu[pair[2]]
  # a^2 b and a b^2, named by the driver squared.
  a2b <- p[[paste0(pair[1], "^2")]]
  ab2 <- p[[paste0(pair[2], "^2")]]
  eab <- sums$cross[pair[1], pair[2]] / sums$count
  p[["a2b2"]] - 2 * mb * a2b - 2 * ma * ab2 + mb^2 * e2[1] + ma^2 * e2[2] +
    4 * ma * mb * eab - 3 * ma^2 * mb^2
}
