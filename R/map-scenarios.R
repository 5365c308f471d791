# Building and reducing a scenario set block by block, where each block is
# made, so that only what the user keeps comes back.

#' Simulate and reduce scenarios block by block
#'
#' Cuts the scenarios `1..n` into consecutive blocks of `chunk_size` (the
#' last may be smaller) and calls `fun(scenarios, ...)` for each block, as
#' one future on the [future](https://future.futureverse.org) framework
#' (see the README's "Scaling out"), with the block's scenario numbers.
#' `fun` simulates its block (any number of factors, with the simulators'
#' `chunk_size = NULL`), computes what is needed (discount factors at chosen
#' times, a liability cash flow, a summary, a file written with
#' [write_scenarios()]) and returns only that, so that a set too large for
#' one session can be made and reduced on the workers. The results are
#' combined in block order.
#'
#' Reproducibility: each block runs on its own L'Ecuyer-CMRG stream, drawn
#' from the seed of the calling session before any block runs
#' (`future.seed = TRUE`), so after the same [set.seed()] the result is
#' identical under every plan and number of workers, as long as `n` and
#' `chunk_size` are the same. A different `chunk_size` gives other scenarios,
#' and so does `chunk_size = NULL`, which calls `fun(1:n, ...)` once in this
#' session on R's own stream. The workers must run the same versions of R,
#' Quorrin and the packages `fun` uses.
#'
#' A block whose `fun` fails ends the call with an error of class
#' `"quorrin_block_error"` that names the block and its scenarios, with the
#' original condition as its `parent` (and in its message).
#'
#' @param n The number of scenarios: a whole number of at least 1.
#' @param chunk_size Scenarios per block: a whole number of at least 1, or
#'   `NULL` for a single call in this session. `future`, `future.apply` and
#'   `progressr` must be installed for blocks; progress is reported through
#'   progressr, one step per block.
#' @param fun A function whose first argument receives a block's scenario
#'   numbers (an integer vector such as `20001:30000`); simulate
#'   `length(scenarios)` scenarios in it.
#' @param combine `NULL` to combine the results by their kind: paths with
#'   [cbind()] (scenario blocks side by side), scenario sets with their
#'   `cbind()`, vectors with [c()], matrices and data frames with [rbind()]
#'   (one row per scenario or record); `NULL` when every block gives `NULL`;
#'   otherwise the list of results. Or a function called with the block
#'   results as its arguments in order, such as `c`, `rbind` or `list`.
#' @param ... Further arguments of `fun`, the same for every block.
#' @return The combined results.
#' @examples
#' # Each scenario's 10-year discount factor from a CIR short rate, by the
#' # trapezoid rule; only 1,000 numbers come back, not the paths.
#' discount_10y <- function(scenarios, theta) {
#'   rates <- sim_cir(length(scenarios), horizon = 10, delta = 1/12,
#'                    x0 = 0.02, theta = theta)
#'   exp(-(colSums(rates) - (rates[1, ] + rates[121, ]) / 2) / 12)
#' }
#' if (requireNamespace("future.apply", quietly = TRUE) &&
#'     requireNamespace("progressr", quietly = TRUE)) {
#'   set.seed(1)
#'   df <- map_scenarios(1000, chunk_size = 250, discount_10y,
#'                       theta = c(0.015, 0.5, 0.08))
#'   summary(df)
#' }
#' @export
map_scenarios <- function(n, chunk_size, fun, combine = NULL, ...) {
  call <- sys.call()
  n <- check_scenarios(n, call)
  chunk_size <- check_chunk_size(chunk_size, call)
  check_block_count(n, chunk_size, call)
  if (!is.function(fun)) {
    refuse("fun", "a function of a block's scenario numbers", fun, call)
  }
  if (!(is.null(combine) || is.function(combine))) {
    refuse("combine", "NULL or a function of the block results", combine, call)
  }
  arguments <- list(...)
  results <- tryCatch({
    if (is.null(chunk_size)) {
      list(map_block(seq_len(n), fun, arguments, n, 1L))
    } else {
      blocks <- scenario_blocks(n, chunk_size)
      lapply_blocks(blocks, map_block, fun = fun, arguments = arguments,
                    chunk_size = chunk_size, count = length(blocks))
    }
  }, quorrin_block_error = function(e) {
    e$call <- call
    stop(e)
  })
  if (is.null(combine)) combine_blocks(results) else do.call(combine, results)
}

# fun() for one block, its failure turned into a block error.
map_block <- function(scenarios, fun, arguments, chunk_size, count) {
  tryCatch(do.call(fun, c(list(scenarios), arguments)), error = function(e) {
    stop(block_error(e, scenarios, (scenarios[1] - 1L) %/% chunk_size + 1L, count))
  })
}

block_error <- function(parent, scenarios, block, count) {
  first <- scenarios[1]
  last <- scenarios[length(scenarios)]
  structure(class = c("quorrin_block_error", "error", "condition"), list(
    message = sprintf("Block %d of %d (scenarios %s to %s) failed: %s", block, count,
                      big_count(first), big_count(last), conditionMessage(parent)),
    call = NULL, parent = parent, block = block, scenarios = c(first, last)))
}

# The block results bound by their kind, or the list.
combine_blocks <- function(results) {
  all_are <- function(test) all(vapply(results, test, logical(1)))
  if (all_are(is.null)) return(NULL)
  if (all_are(function(r) inherits(r, "quorrin_paths") && is.matrix(r)) ||
      all_are(function(r) inherits(r, "quorrin_set"))) {
    return(do.call(cbind, results))
  }
  if (all_are(is.data.frame) || all_are(is.matrix)) return(do.call(rbind, results))
  if (all_are(function(r) is.atomic(r) && is.null(dim(r)))) return(do.call(c, results))
  results
}
