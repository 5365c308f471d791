#' Standard normal shocks for a simulation grid
#'
#' Draws the matrix of independent standard normal shocks that drives the
#' simulators: one row per step of the grid of [time_grid()] and one column
#' per scenario. Row `i` moves every scenario from time point `i - 1` to
#' time point `i` (rows and time points counted from 1 and 0 respectively).
#' The draws come from R's own normal generator, column by column and from
#' the first row down, so they follow [set.seed()] and [RNGkind()]: after
#' the same seed, `shocks(n, horizon, delta)` equals
#' `matrix(rnorm(n * steps), steps, n)`.
#'
#' @param n Number of scenarios: a whole number of at least 1.
#' @inheritParams time_grid
#' @param chunk_size `NULL` (the default) simulates all scenarios in one call
#'   on R's own random stream. A whole number of at least 1 splits the
#'   scenarios into consecutive blocks of that many (the last may be smaller;
#'   a chunk size of `n` or more gives one block); each block is simulated,
#'   shocks and all, as one future by `future.apply::future_lapply()` with
#'   its own L'Ecuyer-CMRG stream (`future.seed = TRUE`), on the workers that
#'   `future::plan()` chooses, and the blocks are bound back in order. Each
#'   block starts from its stream alone, under every normal kind (it does
#'   not inherit the spare normal that Box-Muller keeps), and the workers
#'   load \pkg{Quorrin} from the library this session loaded it from. Given
#'   the same [set.seed()] and `chunk_size`, the result is the same under
#'   every plan and number of workers, but it is **not** the result without
#'   `chunk_size`, nor the one with another `chunk_size`. Each finished block
#'   signals one \pkg{progressr} update, shown as the caller chooses (see
#'   `progressr::with_progress()`). Needs the packages \pkg{future},
#'   \pkg{future.apply} and \pkg{progressr}.
#' @param rng `NULL` (the default) draws from R's generators as described
#'   here; [streams()] draws each scenario from its own stream, in native
#'   code on `threads` threads (see [streams()] for the order of draws and
#'   what stays identical).
#' @param scenarios Under streams, the scenarios of the set of `n` to
#'   simulate: `NULL` (all), or distinct whole numbers from 1 to `n`; the
#'   result has one column per scenario, in the order given, identical to
#'   those columns of the full set.
#' @param threads Under streams, the number of threads: `NULL` takes
#'   `getOption("quorrin.threads")`, else the cores that
#'   [parallelly::availableCores()] counts (in a block run by a future's
#'   worker, what the worker is given: one core per multisession worker).
#'   A call starts at most one thread per scenario and per 65,536 element
#'   updates (so a small call runs on one), and at most 1,024. Should the
#'   system refuse to start some of them (a limit on processes or on
#'   memory), the call runs on those that started and warns with class
#'   `quorrin_threads_reduced`. The result does not depend on the number of
#'   threads. Under R's generators, which run on one thread, a number given is
#'   checked the same way and not used.
#' @return A numeric matrix of `length(time_grid(horizon, delta)) - 1` rows
#'   and `n` columns, in the layout of the `eps` argument of [sim_ou()],
#'   [sim_cir()] and [sim_gbm()].
#' @seealso [correlated_shocks()] for several risk factors driven together.
#' @examples
#' set.seed(1)
#' eps <- shocks(5, horizon = 1, delta = 0.25)
#' dim(eps)  # 4 steps, 5 scenarios
#'
#' # The same shape in blocks of 2 scenarios, each on its own stream
#' if (requireNamespace("future.apply", quietly = TRUE) &&
#'     requireNamespace("progressr", quietly = TRUE)) {
#'   dim(shocks(5, horizon = 1, delta = 0.25, chunk_size = 2))
#' }
#' @export
shocks <- function(n, horizon, delta, chunk_size = NULL, rng = NULL, scenarios = NULL,
                   threads = NULL) {
  call <- sys.call()
  if (!is.null(rng) || !is.null(scenarios)) {
    return(engine_shocks(n, horizon, delta, chunk_size, rng, scenarios, threads, call))
  }
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  check_result_size(grid$steps, n, NULL, call)
  check_threads_given(threads, call)
  chunk_size <- check_chunk_size(chunk_size, n, call)
  run_blocks(shocks_kernel, n, chunk_size, list(steps = grid$steps))
}

shocks_kernel <- function(n, shared, columns) draw_shocks(n, shared$steps)

draw_shocks <- function(n, steps) {
  .Call(`_Quorrin_rnormQVRcpp`, n, steps)
}
