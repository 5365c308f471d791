# Nested simulation: inner scenario sets started from the state of each
# outer scenario of a set at one of its time points (simulate(model, nsim,
# horizon, delta, from = set, at = t)), as a "quorrin_nested_set"; and
# price_mc() and validate() on it, outer scenario by outer scenario.
#
# Each outer scenario's inner set is the plain simulate() of the inner
# scenario model with every factor started from that scenario's state
# (start_from(), R/nested-state.R); under streams its inner scenario i is
# scenario (j - 1) nsim + i of the streams, j the outer scenario's number,
# so it depends on nothing else.

simulate_nested <- function(model, n, horizon, delta, grid, from, at, rng, threads,
                            chunk_size, antithetic, scenarios, seed, call) {
  if (is.null(from) || is.null(at)) {
    bad_argument(paste("`from` and `at` go together: the outer scenario set and the time on its",
                       "grid at which each inner simulation starts."), call)
  }
  outer_model <- attr(from, "scenario_model", exact = TRUE)
  if (inherits(from, "quorrin_nested_set") || !inherits(from, "quorrin_set") ||
      !inherits(outer_model, "quorrin_scenario_model")) {
    refuse("from", "a scenario set made by simulate() of a scenario_model()", from, call)
  }
  check_same_factors(model, outer_model, call)
  times <- path_times(from[[1]])
  row <- outer_row(times, at, call)
  at <- times[row]
  if (!is.null(scenarios)) {
    bad_argument(paste("`scenarios` cannot be given with `from`: the inner scenarios of outer",
                       "scenario j are scenarios (j - 1) * nsim + 1 to j * nsim of the streams."),
                 call)
  }
  if (antithetic && n %% 2L == 1L) {
    bad_argument(paste("Antithetic pairs of inner scenarios need an even `nsim`, so that each",
                       "pair starts from the same outer scenario."), call)
  }
  streams <- !is.null(rng)
  if (streams && !is.null(seed)) {
    bad_argument(paste("`seed` sets R's generator, which per-scenario streams do not use; give",
                       "the seed to the streams, as `rng = streams(seed)`, and leave `seed`",
                       "NULL."), call)
  }
  if (!streams && !is.null(seed) && !is_whole(seed, -.Machine$integer.max)) {
    refuse("seed", "NULL or a whole number for set.seed()", seed, call)
  }
  if (streams) check_rng(rng, call)
  warn_if_beyond_curve(lapply(model$factors, function(f) unclass(f)$shift$curve),
                       at + grid$steps * grid$delta, call)
  states <- lapply(stats::setNames(nm = names(model$factors)), function(name) {
    factor_state(model$factors[[name]], name, from, row, streams, call)
  })
  outer <- outer_numbers(from)
  check_inner_numbers(outer, n, streams, call)
  started <- function(k) {
    inner <- model
    for (name in names(model$factors)) {
      state <- lapply(states[[name]], `[`, k)
      inner$factors[[name]] <- start_from(model$factors[[name]], state,
                                          list(at = at, delta = grid$delta, name = name,
                                               call = call))
    }
    inner$start <- list(at = at, outer = outer[k])
    inner
  }
  simulate_inner <- function(k) {
    inner <- started(k)
    muffling(if (streams) {
      first <- (outer[k] - 1) * n
      stats::simulate(inner, first + n, horizon = horizon, delta = delta, rng = rng,
                      threads = threads, chunk_size = chunk_size, antithetic = antithetic,
                      scenarios = first + seq_len(n))
    } else {
      stats::simulate(inner, n, horizon = horizon, delta = delta, chunk_size = chunk_size,
                      antithetic = antithetic)
    }, "quorrin_curve_extrapolated")
  }
  sets <- if (streams) lapply(seq_along(outer), simulate_inner) else {
    with_seed(seed, lapply(seq_along(outer), simulate_inner))
  }
  structure(list(sets = sets, outer = outer, at = at, nsim = n, rng = rng, seed = seed),
            class = "quorrin_nested_set")
}

# The inner and the outer models must have the same factors, of the same
# kinds (their parameters and measure may differ).
check_same_factors <- function(model, outer_model, call) {
  kind <- function(f) {
    m <- unclass(f)
    paste(c(class(f)[1], if (!is.null(m$foreign)) class(m$foreign)[1]), collapse = "/")
  }
  inner <- vapply(model$factors, kind, "")
  outer <- vapply(outer_model$factors, kind, "")
  if (!setequal(names(inner), names(outer)) || !all(inner == outer[names(inner)])) {
    describe_kinds <- function(k) paste(sprintf("%s (%s)", names(k), sub("quorrin_model_", "", k)),
                                        collapse = ", ")
    stop(errorCondition(sprintf(paste(
      "`from` is a set of another scenario model: the inner model's factors are %s, the outer",
      "set's %s. Start from a set whose model has the same factors, of the same kinds."),
      describe_kinds(inner), describe_kinds(outer)),
      class = c("quorrin_other_model", "quorrin_bad_argument"), call = call))
  }
  invisible(model)
}

# The outer scenarios' numbers: the set's run's, or those its paths record
# under streams (a set bound from runs of different chunks keeps no run),
# or else the columns' positions.
outer_numbers <- function(from) {
  columns <- attr(from, "scenario_run", exact = TRUE)$columns
  if (is.null(columns)) {
    recorded <- lapply(unclass(from), function(p) unclass(path_model(p))$scenarios)
    recorded <- recorded[!vapply(recorded, is.null, logical(1))]
    if (length(recorded)) columns <- recorded[[1]]
  }
  if (length(columns) != ncol(from[[1]])) columns <- seq_len(ncol(from[[1]]))
  as.double(columns)
}

# The row of the outer grid at time `at`, or a classed refusal.
outer_row <- function(times, at, call) {
  if (!(is_number(at) && is.finite(at))) refuse("at", "a time on the grid of `from`", at, call)
  row <- which(abs(times - at) <= 1e-9 * max(1, abs(at)))
  if (length(row) == 0) {
    stop(errorCondition(sprintf(paste(
      "`at` = %s is not a time point of the grid of `from` (step %s, from %s to %s): start the",
      "inner simulations at one of its times."), format(at, digits = 15),
      format(times[2] - times[1], digits = 15), format(times[1], digits = 15),
      format(times[length(times)], digits = 15)),
      class = c("quorrin_off_grid", "quorrin_bad_argument"), call = call))
  }
  row[1]
}

# Under streams the inner scenario numbers (j - 1) nsim + i must stay
# whole numbers that the streams can number.
check_inner_numbers <- function(outer, n, streams, call) {
  if (streams && max(outer) * n > 2^53) {
    bad_argument(sprintf(paste("The inner scenario numbers reach %s x %s, beyond 2^53: take",
                               "fewer inner scenarios or outer scenarios of lower numbers."),
                         format(max(outer)), format(n)), call)
  }
}

# The inner set of one outer scenario, by its number; NULL for the only one.
outer_set <- function(nested, outer, call) {
  if (is.null(outer)) {
    if (length(nested$sets) == 1) return(nested$sets[[1]])
    bad_argument(sprintf(paste("The nested set has %s: name the one to take with `outer =`,",
                               "its number (one of x$outer)."),
                         count_of(length(nested$sets), "outer scenario")), call)
  }
  k <- if (is_number(outer)) match(outer, nested$outer) else NA
  if (is.na(k)) refuse("outer", "the number of an outer scenario of the nested set (x$outer)",
                       outer, call)
  nested$sets[[k]]
}

# price_mc() of a nested set: each outer scenario's Monte Carlo prices and
# standard errors, one row per outer scenario and quote.
nested_prices <- function(nested, quotes, level, factor, call) {
  rows <- lapply(seq_along(nested$sets), function(k) {
    table <- price_mc(nested$sets[[k]], quotes, level, factor)
    frame <- as.data.frame(unclass(table), stringsAsFactors = FALSE)
    cbind(outer = nested$outer[k], frame[setdiff(names(frame), c("model", "z", "bound",
                                                                "verdict"))])
  })
  prices <- do.call(rbind, rows)
  rownames(prices) <- NULL
  structure(prices, at = nested$at, nsim = nested$nsim)
}

#' @export
print.quorrin_nested_set <- function(x, ...) {
  first <- x$sets[[1]]
  cat(sprintf(paste("Quorrin nested scenario set: %s inner scenarios from each of %s, started",
                    "at time %s of the outer set, %s time points each (%s)\n"),
              big_count(x$nsim), count_of(length(x$outer), "outer scenario"),
              format(x$at, digits = 10), big_count(nrow(first[[1]])),
              if (is.null(x$rng)) "R's generators, outer scenario by outer scenario" else
                sprintf("streams(%s)", format(x$rng$seed, digits = 16))))
  cat("Outputs:", paste(names(first), collapse = ", "), "\n")
  cat("x$sets[[k]] is the set of outer scenario x$outer[k].\n")
  invisible(x)
}
