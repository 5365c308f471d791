# Building and reducing a scenario set block by block, where each block is
# made, so that only what the user keeps comes back.

#' Simulate and reduce scenarios block by block
#'
#' Cuts the scenarios `1..n` into consecutive blocks of `chunk_size` (the
#' last may be smaller) and calls `fun(scenarios, ...)` for each block on
#' the future framework (package `future`; see the README's
#' "Scaling out"), with the block's scenario numbers. `fun` simulates its
#' block (any number of factors, with the simulators' `chunk_size = NULL`),
#' computes what is needed (discount factors at chosen times, a liability
#' cash flow, a summary, a file written with [write_scenarios()]) and
#' returns only that, so that a set too large for one session can be made
#' and reduced on the workers. The results are combined in block order.
#'
#' `fun` may use functions and data of the calling session's global
#' environment (a top-level helper, a correlation matrix) and the packages
#' attached there (Quorrin itself after `library(Quorrin)`): they are found
#' as the future framework finds a future's globals and travel with the
#' blocks, and each worker attaches those packages. A worker looks for
#' Quorrin and them in the libraries this session loaded them from as well
#' as in its own. What `fun` reaches only through `get()` or the like is
#' not found; pass it in `...`.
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
#' original condition as its `parent` (and in its message); so does a block
#' whose worker's R process ends (killed, or out of memory), which names the
#' blocks its future held. Results that cannot be combined by kind end it
#' with an error of class `"quorrin_combine_error"` that names the first
#' block at fault, among them vectors or matrices of another type or class
#' than block 1's (which `c()` and `rbind()` would coerce: a factor to its
#' codes, numbers to text). The user's interrupt stays R's interrupt condition
#' under every plan, not a block error. A call that fails or is interrupted
#' leaves R's seed as it was.
#'
#' @param n The number of scenarios: a whole number of at least 1.
#' @param chunk_size Scenarios per block: a whole number of at least 1, or
#'   `NULL` for a single call in this session. `future`, `future.apply` and
#'   `progressr` must be installed for blocks; progress is reported through
#'   progressr, one step per block.
#' @param fun A function whose first argument receives a block's scenario
#'   numbers (an integer vector such as `20001:30000`); simulate
#'   `length(scenarios)` scenarios in it.
#' @param combine `NULL` to combine the results by their kind, which must be
#'   the same for every block: paths with [cbind()] (scenario blocks side by
#'   side), scenario sets with their `cbind()`, vectors with [c()], matrices
#'   with [rbind()] (and the same columns in every block), each with one
#'   column, scenario, element or row per scenario in every block, or as many
#'   in every block (a file name or a summary row per block, say); data
#'   frames with [rbind()], any number of rows (records, such as the cash
#'   flows of each scenario) and the same columns in every block; `NULL` when
#'   every block gives `NULL`; the list of results when they are of any other
#'   kind. Or a function called with the block results as its arguments in
#'   order, such as `c`, `rbind` or `list`.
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
  if (!is.function(fun)) {
    refuse("fun", "a function of a block's scenario numbers", fun, call)
  }
  if (!(is.null(combine) || is.function(combine))) {
    refuse("combine", "NULL or a function of the block results", combine, call)
  }
  chunk_size <- check_chunk_size(chunk_size, n, call)
  arguments <- list(...)
  keeping_seed(always = FALSE, {
    blocks <- if (is.null(chunk_size)) list(seq_len(n)) else scenario_blocks(n, chunk_size)
    results <- tryCatch({
      if (is.null(chunk_size)) {
        list(map_block(blocks[[1]], fun, arguments, n, 1L))
      } else {
        lapply_blocks(blocks, map_block, fun = fun, arguments = arguments,
                      chunk_size = chunk_size, count = length(blocks))
      }
    }, quorrin_block_error = function(e) {
      e$call <- call
      stop(e)
    })
    if (is.null(combine)) combine_blocks(results, blocks, call) else do.call(combine, results)
  })
}

# fun() for one block, its failure turned into a block error.
map_block <- function(scenarios, fun, arguments, chunk_size, count) {
  tryCatch(do.call(fun, c(list(scenarios), arguments)), error = function(e) {
    stop(block_error(e, (scenarios[1] - 1L) %/% chunk_size + 1L, count, scenarios[1],
                     scenarios[length(scenarios)]))
  })
}

# The kinds of block result that are combined by kind: how they are bound
# and, for all but data frames, what part of a result a scenario has. Such
# a result holds one part per scenario in every block, or the same number
# of parts in every block (a file name or a summary row per block);
# anything else, such as a block that dropped a scenario, is refused, since
# a vector's elements and a matrix's rows are told apart by their position
# alone. A data frame may hold any number of rows (records, such as the
# cash flows of each scenario), which its columns describe.
combined_kinds <- list(
  "NULL" = list(bind = function(...) NULL),
  "paths" = list(bind = cbind, part = "column", count = ncol, instead = "list"),
  "a scenario set" = list(bind = cbind, part = "scenario", count = function(r) set_scenarios(r),
                          instead = "list"),
  "a data frame" = list(bind = rbind, columns = names),
  "a matrix" = list(bind = rbind, part = "row", count = nrow, instead = "rbind",
                    columns = function(r) list(ncol(r), colnames(r))),
  "a vector" = list(bind = c, part = "element", count = length, instead = "c")
)

block_kind <- function(r) {
  if (is.null(r)) return("NULL")
  if (inherits(r, "quorrin_paths") && is.matrix(r)) return("paths")
  if (inherits(r, "quorrin_set")) return("a scenario set")
  if (is.data.frame(r)) return("a data frame")
  if (is.matrix(r)) return("a matrix")
  if (is.atomic(r) && is.null(dim(r))) return("a vector")
  "another kind"
}

# A result's type and classes, as "double" or "factor (integer)".
value_type <- function(r) {
  classes <- setdiff(class(r), c("matrix", "array", "integer", "numeric", "double", "character",
                                 "logical", "complex", "raw"))
  if (length(classes)) sprintf("%s (%s)", paste(classes, collapse = ", "), typeof(r)) else typeof(r)
}

# The block results bound by their kind (the list of them when that is
# none of the combined kinds), after checking that every block gives the
# same kind, with the same columns, and one part per scenario.
combine_blocks <- function(results, blocks, call) {
  kinds <- vapply(results, block_kind, character(1))
  kind <- kinds[1]
  refuse_block <- function(b, gave, needs, instead, combine) {
    block <- sprintf("Block %d of %d (scenarios %s to %s)", b, length(blocks),
                     big_count(blocks[[b]][1]), big_count(blocks[[b]][length(blocks[[b]])]))
    stop(errorCondition(sprintf(paste("%s gave %s; combining by kind needs %s: %s, or pass",
                                      "`combine` (such as `combine = %s`)."),
                                block, gave, needs, instead, combine),
                        class = "quorrin_combine_error", call = call, block = b,
                        scenarios = first_and_last(blocks[[b]])))
  }
  differs <- which(kinds != kind)
  if (length(differs)) {
    b <- differs[1]
    label <- function(k) {
      if (kinds[k] %in% names(combined_kinds)) kinds[k] else describe(results[[k]])
    }
    refuse_block(b, sprintf("%s, but block 1 gave %s", label(b), label(1)),
                 "the same kind from every block", "give one kind from every block", "list")
  }
  if (!kind %in% names(combined_kinds)) return(results)
  if (kind %in% c("a vector", "a matrix")) {
    # c() and rbind() would coerce: a factor to its codes, numbers to text.
    types <- vapply(results, value_type, character(1))
    b <- which(types != types[1])[1]
    if (!is.na(b)) {
      refuse_block(b, sprintf("%s of %s, but block 1 gave %s of %s", kind, types[b], kind, types[1]),
                   "the same type and class from every block",
                   "give one type and class from every block", "list")
    }
  }
  rules <- combined_kinds[[kind]]
  if (!is.null(rules$count)) {
    counts <- vapply(results, function(r) as.double(rules$count(r)), double(1))
    sizes <- as.double(lengths(blocks))
    if (!(all(counts == sizes) || all(counts == counts[1]))) {
      b <- if (counts[1] == sizes[1]) which(counts != sizes)[1] else which(counts != counts[1])[1]
      parts <- function(k) count_of(counts[k], rules$part)
      scenarios <- function(k) count_of(sizes[k], "scenario")
      refuse_block(b, sprintf("%s of %s for its %s, but block 1 gave %s for its %s", kind,
                              parts(b), scenarios(b), parts(1), scenarios(1)),
                   sprintf("one %s per scenario from every block, or as many from every block",
                           rules$part),
                   "give one of those", rules$instead)
    }
  }
  if (!is.null(rules$columns)) {
    columns <- rules$columns(results[[1]])
    for (b in seq_along(results)) {
      if (!identical(rules$columns(results[[b]]), columns)) {
        refuse_block(b, sprintf("%s whose columns are not those of block 1", kind),
                     "the same columns from every block", "give the same columns", "list")
      }
    }
  }
  do.call(rules$bind, results)
}
