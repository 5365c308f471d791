#' Per-scenario random streams
#'
#' `streams()` makes the `rng` argument of [sim_ou()], [sim_cir()],
#' [sim_gbm()], [shocks()] and [correlated_shocks()] that replaces R's one
#' sequential generator by one random stream per scenario. Scenario `j` of
#' a set draws all its random numbers, in a fixed order, from its own
#' xoshiro256++ generator (from \pkg{dqrng}), whose state is derived from
#' the seed and `j` alone. The simulators then draw and walk each scenario
#' in one pass in native code, on several threads, and hold nothing but
#' their result.
#'
#' @section Identity promise:
#' For the same seed, the same arguments, the same stream algorithm (see
#' below) and the same package version, the result is identical
#' \itemize{
#'   \item on any machine: every variate and every step under streams is a
#'     fixed sequence of IEEE double operations, with the package's own
#'     portable `exp`, `log`, `log1p`, `expm1` and `erfc` in place of the C
#'     library's (which differ between Linux, macOS and Windows), at every
#'     vector width (SSE2, AVX2, AVX-512 or none: the same bits), so the
#'     workers of a cluster of different machines give the same numbers;
#'   \item for any number of `threads`;
#'   \item for any `chunk_size`, chunked or not, under any future plan and
#'     number of workers;
#'   \item and `sim_x(n, ..., rng = streams(s), scenarios = idx)` is
#'     identical to columns `idx` of the full set.
#' }
#' Results under streams differ from those under R's generators (`rng =
#' NULL`, the default), which stay bit for bit as they are. A simulation
#' under streams draws nothing from R's generator and leaves its state as it
#' was, also in blocks; only `streams()` without a seed draws from it.
#' What runs on which thread decides nothing. The few constants that R
#' computes from the parameters before the native pass (the shift of a
#' model fitted to a curve, G2++'s deflator constants, the jump compensators
#' and the measure's drifts of a [scenario_model()]) are R's own arithmetic, the
#' same wherever R's `exp()` and `log()` give the same values.
#'
#' @section Threads:
#' Each call starts its own threads (C++ threads, not OpenMP) and ends them
#' before it returns, so a call in a forked process, as under
#' `parallel::mclapply()`, runs like any other. Only the calling thread
#' deals with R: it alone answers an interrupt, between slices of the
#' work, and raises errors. When the system lets fewer threads start than
#' the call was to use, it runs on those that did, the calling thread among
#' them, with the same result, and warns with class
#' `quorrin_threads_reduced`; it never ends the R process. See the
#' `threads` argument of [sim_ou()] for how many threads a call uses.
#'
#' @section Order of draws:
#' Each scenario draws step by step from its stream: a standard normal `Z`
#' per step (the shock, all that OU, the CIR schemes `"qe"` and `"euler"`
#' and GBM without jumps draw); then, for the exact CIR scheme, a chi-square
#' variate (for `d > 1`, after `Z`) or a Poisson count and a chi-square
#' variate (for `d <= 1`, without `Z`); for jumps, a Poisson count and,
#' only when it is positive, one normal (log-normal jumps) or a binomial
#' up count and the gamma totals of the up and the down sizes
#' (double-exponential jumps). So [sim_ou()] with `"euler"` and [sim_cir()]
#' with `"euler"` under `streams(s)` equal, bit for bit, the same call with
#' `eps = shocks(n, horizon, delta, rng = streams(s))`; [sim_ou()] with
#' `"exact"`, [sim_cir()] with `"qe"` and [sim_gbm()] without jumps equal it
#' to rounding (their `exp`, `log` and `erfc` are the portable ones under
#' streams and the C library's on R's path). The
#' square-root Euler scheme of [sim_cir()] is not offered under streams. Factor `f` of [correlated_shocks()] draws its
#' independent normals from a substream `f - 1` of each scenario; factor 1
#' with `cor[1, 1] = 1` equals [shocks()] under the same seed.
#'
#' The variates of stream algorithms 2 and 3: the normal by a 256-layer ziggurat
#' (Marsaglia and Tsang, Journal of Statistical Software 5, 2000, with
#' layer, sign and uniform from separate bits of one word, and the tail
#' beyond the last layer drawn exactly by Marsaglia's method); the
#' exponential as `-log(U)`; gamma by Marsaglia and Tsang's method (ACM
#' Transactions on Mathematical Software 26, 2000), for shape `a` below 1
#' a gamma of shape `a + 1` times `U^(1/a)`; Poisson by inversion (mean
#' below 10) or Hoermann's transformed rejection PTRD; binomial by
#' inversion (the rarer outcome's mean below 10) or Knuth's halving by beta
#' variates above. Uniforms are the top 53 bits of a word. Counts of a mean
#' or size beyond 4.5e15 take the rounded normal approximation.
#'
#' @section Stream algorithm:
#' The algorithms that turn a scenario's stream into its variates (those
#' above) are numbered together: `streams()` records the number, as
#' `algorithm`, the paths simulated with the streams keep it in their
#' record and [write_scenarios()] writes it in the file's header
#' (`stream_algorithm`). This version draws algorithm 3 only: the
#' variates above and the portable math, and a scenario model's deflator
#' by its domestic rate's integral over each step (the further normal of
#' an exact integral drawn after the step's shocks, see
#' [simulate.quorrin_scenario_model()]). Algorithm 2 had the same variates
#' and a scenario model's trapezoid deflator. Algorithm 1, of earlier versions,
#' drew Boost.Random's normal, exponential, Poisson and binomial and used
#' the C library's `exp` and `log`, so its results depended on the
#' platform. When a later version changes the variates (and so every
#' result under streams), it draws a new number: streams of another
#' algorithm are then refused with
#' class `quorrin_stream_algorithm`, and [scenario_model_from()] warns with
#' that class when a file's numbers were made by another algorithm than
#' the one that would simulate its model again. A file whose header has no
#' `stream_algorithm` was written under algorithm 1.
#'
#' @param seed `NULL` (the default) takes the seed from R's generator, with
#'   two draws of [runif()], so [set.seed()] governs it; or a whole number
#'   from 0 to `2^53 - 1`.
#' @return An object of class `"quorrin_streams"` holding `seed`, the whole
#'   number that keys every scenario's stream, and `algorithm`, the number of
#'   the stream algorithm (see above). Paths simulated with it
#'   record it: `path_model(x)$rng`.
#' @examples
#' rng <- streams(seed = 42)
#' x <- sim_gbm(100, horizon = 1, delta = 1/12, S0 = 100, mu = 0.05, sigma = 0.2,
#'              rng = rng, threads = 2)
#' y <- sim_gbm(100, horizon = 1, delta = 1/12, S0 = 100, mu = 0.05, sigma = 0.2,
#'              rng = rng, scenarios = c(7, 99), threads = 1)
#' identical(unclass(x)[, c(7, 99)], unclass(y)[, ])
#' @export
streams <- function(seed = NULL) {
  call <- sys.call()
  if (is.null(seed)) {
    draws <- stats::runif(2)
    seed <- floor(draws[1] * 2^21) * 2^32 + floor(draws[2] * 2^32)
  } else if (!(is_number(seed) && is.finite(seed) && seed == trunc(seed) && seed >= 0 &&
               seed < 2^53)) {
    refuse("seed", "NULL or a whole number from 0 to 2^53 - 1", seed, call)
  }
  structure(list(seed = as.double(seed), algorithm = stream_algorithm),
            class = "quorrin_streams")
}

# The number of the algorithms that make a stream's variates: raised, in one
# change, whenever any stream result changes.
stream_algorithm <- 3L

# A stream algorithm of a record or header: a missing one is 1, the
# algorithm of every stream before the number was recorded.
recorded_stream_algorithm <- function(algorithm) {
  if (is.null(algorithm)) 1L else algorithm
}

#' @export
print.quorrin_streams <- function(x, ...) {
  cat("Per-scenario random streams (xoshiro256++, stream algorithm ",
      format(recorded_stream_algorithm(x$algorithm)), "), seed ", format(x$seed, digits = 16),
      "\n", sep = "")
  invisible(x)
}
