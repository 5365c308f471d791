# The independent units of a scenario set and the sums validate() forms over
# them, block by block of scenarios.
#
# A set of antithetic pairs (attr(set, "scenario_run")$antithetic) records
# the scenario number of each column; scenario 2k pairs with 2k - 1, as
# price_mc() pairs them. A unit is a pair whose two members are both in the
# set, or a column on its own (every column of a set without pairs, and a
# member whose partner is not in the set). Units are independent; the two
# members of a pair are not.
#
# Every mean of validate() is the mean over the columns (a pair weighs twice
# a column on its own) and its standard error the one of independent units of
# unequal size (the cluster sampling rule):
#   Var(mean) = U / (U - 1) sum_u (L_u - k_u mean)^2 / n^2,
# with L_u the sum of unit u's k_u values, over the U units of n columns;
# for units all of one size it is the sample variance of the unit means
# over U (price_mc()'s rule), and for columns on their own s^2 / n.

# For each column the number of its unit (1, 2, ... in the order of their
# first columns), from the set's run record.
set_units <- function(set, n) {
  run <- attr(set, "scenario_run", exact = TRUE)
  columns <- run$columns
  if (!isTRUE(run$antithetic) || length(columns) != n) return(seq_len(n))
  pair <- (as.integer(columns) + 1L) %/% 2L
  match(pair, unique(pair))
}

# The scenarios in blocks of about 2^19 values of a factor, so that every
# temporary matrix of a check is small: a set of 100,000 x 361 values is read
# block by block rather than copied whole for each step of a check. A block
# holds whole units, so that its sums over units are complete.
validation_blocks <- function(n, rows, unit = seq_len(n)) {
  size <- max(2L, floor(2^19 / rows))
  columns <- if (is.unsorted(unit)) order(unit) else seq_len(n)
  sorted <- unit[columns]
  # Cut at multiples of the size, moved back to the start of the unit they
  # fall in.
  starts <- seq(1L, n, by = size)
  starts <- unique(match(sorted[starts], sorted))
  ends <- c(starts[-1] - 1L, n)
  lapply(seq_along(starts), function(k) columns[starts[k]:ends[k]])
}

# The positions in a block of each unit's first column and of the second
# column of the units that are pairs.
block_pairs <- function(unit) {
  local <- match(unit, unique(unit))
  first <- match(seq_len(max(local, 0L)), local)
  second <- seq_along(local)[-first]
  list(first = first, second = second, paired = local[second], units = length(first),
       singles = length(second) == 0)
}

# The sums over the units of a block of the values x (rows are time points)
# less `reference` (one value per row): for each row `L` the sum of the
# values, `C` of the squared unit sums L_u^2, `F` of k_u L_u, and with
# `fourth` the sums that give the variance and its standard error (`Q` of the
# squares, `E` of k_u Q_u, `A` of Q_u^2, `B` of Q_u L_u, where Q_u is the sum
# of the unit's squared values). With `largest`, the largest value of each
# row and its column in the block.
#
# With the columns' `weight` (scaled to sum to the number of columns), every
# value counts weight times: L_u and Q_u are the unit's weighted sums and
# k_u its total weight, and the estimates of unit_estimates() are the
# weighted mean and variance with their standard errors, the weights held
# fixed (for weights all 1 the plain ones).
unit_sums <- function(x, reference, pairs, fourth = FALSE, largest = FALSE, weight = NULL) {
  y <- x - reference
  y2 <- y * y
  if (!is.null(weight)) {
    sums <- weighted_unit_sums(y, y2, weight, pairs, fourth)
  } else if (pairs$singles) {
    s1 <- rowSums(y)
    s2 <- rowSums(y2)
    sums <- cbind(L = s1, C = s2, F = s1)
    if (fourth) {
      sums <- cbind(sums, Q = s2, E = s2, A = rowSums(y2 * y2), B = rowSums(y2 * y))
    }
  } else {
    l <- y[, pairs$first, drop = FALSE]
    q <- y2[, pairs$first, drop = FALSE]
    l[, pairs$paired] <- l[, pairs$paired, drop = FALSE] + y[, pairs$second, drop = FALSE]
    s1 <- rowSums(l)
    sums <- cbind(L = s1, C = rowSums(l * l),
                  F = s1 + rowSums(l[, pairs$paired, drop = FALSE]))
    if (fourth) {
      q[, pairs$paired] <- q[, pairs$paired, drop = FALSE] + y2[, pairs$second, drop = FALSE]
      s2 <- rowSums(q)
      sums <- cbind(sums, Q = s2, E = s2 + rowSums(q[, pairs$paired, drop = FALSE]),
                    A = rowSums(q * q), B = rowSums(q * l))
    }
  }
  out <- list(sums = sums)
  if (largest) {
    at <- max.col(x, ties.method = "first")
    out$largest <- x[cbind(seq_len(nrow(x)), at)]
    out$column <- at
  }
  out
}

# The unit sums of several statistics over every block, in one pass: each
# statistic is list(values = function(block) a matrix of the block's values,
# fourth, largest). The block is block_context() of its columns.
pass_over_units <- function(context, statistics, check = NULL) {
  results <- lapply(statistics, function(s) list(reference = NULL, sums = 0))
  for (columns in context$blocks) {
    block <- block_context(context, columns)
    if (!is.null(check)) check(block, columns)
    for (k in seq_along(statistics)) {
      s <- statistics[[k]]
      x <- s$values(block)
      if (is.null(x)) next
      r <- results[[k]]
      if (is.null(r$reference)) r$reference <- x[, 1]
      add <- unit_sums(x, r$reference, block$pairs, isTRUE(s$fourth), isTRUE(s$largest),
                       block$weight)
      r$sums <- r$sums + add$sums
      if (isTRUE(s$largest)) {
        if (is.null(r$largest)) {
          r$largest <- add$largest
          r$column <- columns[add$column]
        } else {
          larger <- add$largest > r$largest
          r$largest[larger] <- add$largest[larger]
          r$column[larger] <- columns[add$column[larger]]
        }
      }
      if (is.null(r$start)) r$start <- x[1, 1]
      results[[k]] <- r
    }
  }
  results
}

# The mean of each row over the columns and its standard error over the
# units (see the rule above); with the fourth-power sums the variance of the
# values across the scenarios and its standard error.
#
# The variance is the mean square about the mean plus the squared standard
# error of the mean, (sum_i (x_i - m)^2 + n Var(m)) / n: the sum of squares
# falls short of n sigma^2 by n Var(m), which for independent columns is the
# usual n - 1 of the sample variance (the estimate is then that variance)
# and for pairs the shortfall their correlation makes. Its standard error is
# that of the mean of the squares (x_i - m)^2 over the units, by the same
# rule.
unit_estimates <- function(result, context) {
  s <- result$sums
  n <- context$n
  units <- context$units
  k2 <- context$unit_square
  scale <- units / (units - 1)
  d <- s[, "L"] / n
  var_mean <- pmax(scale * (s[, "C"] - 2 * d * s[, "F"] + d^2 * k2), 0) / n^2
  out <- list(mean = result$reference + d, std_error = sqrt(var_mean))
  if ("Q" %in% colnames(s)) {
    squares <- pmax(s[, "Q"] - n * d^2, 0)
    out$variance <- (squares + n * var_mean) / n
    g <- squares / n
    g2 <- s[, "A"] - 4 * d * s[, "B"] + 4 * d^2 * s[, "C"] + 2 * d^2 * s[, "E"] -
      4 * d^3 * s[, "F"] + d^4 * k2
    kg <- s[, "E"] - 2 * d * s[, "F"] + d^2 * k2
    out$variance_error <- sqrt(pmax(scale * (g2 - 2 * g * kg + g^2 * k2), 0)) / n
  }
  out
}

weighted_unit_sums <- function(y, y2, weight, pairs, fourth) {
  rows <- nrow(y)
  wy <- y * rep(weight, each = rows)
  k <- weight[pairs$first]
  k[pairs$paired] <- k[pairs$paired] + weight[pairs$second]
  unit_total <- function(v) {
    u <- v[, pairs$first, drop = FALSE]
    u[, pairs$paired] <- u[, pairs$paired, drop = FALSE] + v[, pairs$second, drop = FALSE]
    u
  }
  l <- unit_total(wy)
  kk <- rep(k, each = rows)
  sums <- cbind(L = rowSums(l), C = rowSums(l * l), F = rowSums(l * kk))
  if (fourth) {
    q <- unit_total(y2 * rep(weight, each = rows))
    sums <- cbind(sums, Q = rowSums(q), E = rowSums(q * kk), A = rowSums(q * q),
                  B = rowSums(q * l))
  }
  sums
}
