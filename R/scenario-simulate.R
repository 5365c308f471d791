# Simulating a declared scenario model: the set of every factor's paths and
# the deflator, under R's generators (here, from the simulators users call)
# or per-scenario streams (scenario_streams(), scenario-streams.R).

#' Simulate a scenario set from a scenario model
#'
#' Makes the economic scenario set that a [scenario_model()] declares: every
#' factor's paths, and the deflator, on one grid for the same scenarios, as
#' a [scenario_set()] that carries the model.
#'
#' @section The set:
#' The set holds each factor's paths under its name (an exchange-rate
#' factor `fx` also its foreign short rate as `"fx.foreign"`), in the order
#' of the model, then `"deflator"`: the discount factors of the domestic
#' short rate `r` (the model's first short-rate factor, shift included),
#' `D(0) = 1`, `D(t + delta) = D(t) exp(-I(t))`, with `I(t)` the rate's
#' integral over the step, which the rate's model answers so that the
#' deflator's mean is exact on the grid, whatever the step:
#' \describe{
#'   \item{Gaussian rates ([ou_model()] with the exact scheme, [g2_model()])}{
#'     the exact integral of `r`, drawn jointly with the step (as
#'     [sim_ou()] and [sim_g2()] with `deflator = TRUE` draw it), plus the
#'     integral of the shift `phi` over the step in closed form, so that
#'     `E[D(t)] = P(0, t)`, today's curve, at every time point;}
#'   \item{[cir_model()] (every scheme) and [ou_model()] with the Euler
#'     scheme}{the trapezoid `(x(t) + x(t + delta)) delta / 2` of the
#'     unshifted rate `x` plus `Phi(t + delta) - Phi(t)`, the cumulative
#'     shift integrals fitted to the discrete deflator's own mean:
#'     `Phi(t_k) = L_k - log P(0, t_k)`, with `L_k` the log of the mean of
#'     `exp(-S_k)`, `S_k` the sum of the trapezoids up to `t_k`, of the
#'     unshifted process in closed form (the exact CIR law, the Gaussian
#'     Euler recursion). The rate paths stay
#'     `x + phi` (so [bond_prices()] keep their closed forms); the mean is
#'     today's curve exactly for the exact CIR law and the OU Euler
#'     recursion, and to the scheme's own accuracy for CIR's QE and Euler
#'     schemes (`bench/deflator.R`: within 0.3 bp and 2 standard errors for QE
#'     at annual steps, -5.6 bp at one year for Euler at a mean reversion
#'     of 0.5). The deflated closed-form bonds `D(t) P(t, T)` inside
#'     the scenarios match `P(0, T)` only to the trapezoid's order,
#'     `delta^2` (the bond rows of [validate()] test it);}
#'   \item{without a curve}{the exact integral for the Gaussian rates, the
#'     trapezoid of `r` for the others.}
#' }
#' The shift is never fitted to the simulated sample. Each factor's paths record
#' its declared model with the grid's step ([path_model()]), so that
#' [bond_prices()] works on a short rate; `attr(set, "scenario_model")`
#' holds the whole model and `attr(set, "scenario_run")` how it was
#' simulated (`nsim`, `horizon`, `delta`, `seed`, `rng`, `antithetic`,
#' `chunk_size`, and `columns`, the scenario number of each column), which
#' [write_scenarios()] records in the file's header.
#'
#' @section Drifts:
#' With `rbar` the mean of the domestic rate over a step as its deflator
#' takes it, `I(t) / delta` (`I(t) = log(D(t) / D(t + delta))`, the step's
#' integral), an asset's drift over the step is
#' `rbar - dividend - jump_compensator(jumps)` under `"risk_neutral"` and
#' `rbar - dividend + premium - jump_compensator(jumps)` under
#' `"real_world"`, in that order of operations; so the deflated price
#' `S D` is a martingale exactly, whatever the correlation (the integral
#' cancels scenario by scenario). A short rate's
#' parameters change under `"real_world"` as [ou_model()] says. An exchange
#' rate's foreign short rate takes `theta[1] - rho theta[3] sigma_fx`
#' under `"risk_neutral"` (`rho` the correlation of the spot and the
#' foreign rate; the quanto drift) and `theta[1] + premium theta[3]` under
#' `"real_world"`; the spot's drift is `rbar - fbar` (`+ premium`), with
#' `fbar` the foreign rate's step averages `(f(t) + f(t + delta)) / 2`
#' (its bank account is the trapezoid's, which the deflated spot times that
#' account needs to be a martingale). An asset quoted in a foreign
#' currency grows at
#' `fbar - dividend - jump_compensator(jumps) - rho sigma sigma_fx` under
#' `"risk_neutral"` (`rho` its correlation with the spot) and `fbar - dividend + premium - jump_compensator(jumps)` under
#' `"real_world"`.
#'
#' @section Under R's generators:
#' With `rng = NULL` (the default) the set is made from the functions users
#' call: the shocks of all drivers by the lower-triangular factor of the
#' model's correlation matrix, as [correlated_shocks()] draws them (the
#' same shocks after the same seed for a positive definite matrix; a
#' singular one takes the factor whose null pivots are zero), then the
#' factors by [sim_ou()], [sim_cir()] and [sim_gbm()] with their drivers'
#' shocks as `eps` and the drifts above as `mu`, short rates first, then
#' exchange rates, then assets. The domestic rate gives the deflator: an OU
#' rate by `sim_ou(..., deflator = TRUE)` (its integral normals drawn by
#' that call, after the shocks: `set$r` and `set$deflator`); a G2++ rate by
#' `sim_g2(..., factors = TRUE, deflator = TRUE)` with
#' `eps$i = shocks(nsim, horizon, delta, chunk_size)` drawn after the
#' shocks; a CIR rate by the rule above from the paths `x` of [sim_cir()]
#' without the curve, its rate `x + phi`; and the assets' `rbar` is
#' `log(D[-k, ] / D[-1, ]) / delta` of that deflator `D` (`k` its last
#' row). So the set is, bit for bit, the one built by hand from those calls
#' after the same seed.
#' With a `chunk_size`, each of these calls runs in blocks of that many
#' scenarios, as the same calls with that `chunk_size` do (see [shocks()]).
#' `seed` sets R's seed for the call with [set.seed()] and puts the
#' generator back as it was afterwards. A Cox-Ingersoll-Ross factor with the
#' exact scheme and `d = 4 theta[1] / theta[3]^2 <= 1` reads no shocks: as
#' a correlated factor [scenario_model()] refuses it, and uncorrelated it
#' draws its own variates.
#'
#' @section Under per-scenario streams:
#' With `rng = streams(seed)` (or `scenarios`) one native pass per scenario
#' draws the whole correlated set from that scenario's stream, so a
#' scenario's values depend only on the seed, its number and the model, not
#' on `threads`, `chunk_size`, the workers or the `scenarios` listed (see
#' [streams()]). `seed` is then refused: give it to [streams()].
#'
#' @section Antithetic pairs:
#' With `antithetic = TRUE`, scenario `2k` takes the negated standard
#' normals of scenario `2k - 1`. Under R's generators the shocks of
#' `ceiling(nsim / 2)` scenarios are drawn and column `2k` of every driver's
#' shocks is minus column `2k - 1`; the other draws (the exact CIR scheme's
#' variates, jumps, the normals of the deflator's exact integral) stay
#' independent draws of R's. Under streams scenario `2k` uses scenario
#' `2k - 1`'s stream with every standard normal negated (the integral's
#' too) and its other draws (counts, gammas, chi-squares) shared. An odd `nsim`
#' is allowed: its last scenario has no partner.
#'
#' @section Nested simulation:
#' With `from = set` and `at = t` (a time point of `set`'s grid), `nsim`
#' inner scenarios start from each outer scenario of `set` (made by
#' `simulate()` of a scenario model with the same factors, of the same
#' kinds: `object` may differ in its parameters and measure, typically
#' `"risk_neutral"` inside a `"real_world"` outer set) at time `t`, each
#' factor from its state there:
#' \describe{
#'   \item{[ou_model()], [cir_model()] (and an exchange rate's foreign rate)}{the
#'     short rate `r(t)`: the unshifted start `x0 = r(t) - phi(t)` with
#'     `phi` the inner model's shift (a CIR start below 0 by rounding alone
#'     is 0), and the shift moved to `t`, so that the inner rate is
#'     `r(s) = x(s) + phi(t + s)` and its deflator's step integrals are those
#'     of the steps from `t` on (the exact integral of `phi`, or, for CIR++
#'     and OU's Euler scheme, the integrals fitted on the grid of step
#'     `delta` from 0, so that with a curve `t` must be a whole number of
#'     inner steps);}
#'   \item{[gbm_model()], [fx_model()]}{the price or the spot (and the
#'     foreign rate, as above);}
#'   \item{[heston_model()]}{the price and the variance `"<name>.variance"`;}
#'   \item{[g2_model()]}{`x` and `y` (`"<name>.x"`, `"<name>.y"`), the shift
#'     moved to `t`; under streams only, as R's generators' [sim_g2()] fits
#'     its shift to the start it is given.}
#' }
#' What cannot be started is refused with an error of class
#' `"quorrin_not_supported"` (a state the set does not hold, a shift whose
#' grid misses `t`), a set of another model with class `"quorrin_other_model"`
#' and a `t` off the grid with class `"quorrin_off_grid"` (all also
#' `"quorrin_bad_argument"`). Under `rng = streams(seed)` inner scenario `i`
#' of outer scenario number `j` (as the outer set records it) is scenario
#' `(j - 1) nsim + i` of the streams, so it is the same however the outer
#' set was split, bound, threaded or chunked, and when only outer scenario
#' `j` is given (`from = set[, k]`); `scenarios` is then refused. Under R's
#' generators (`rng = NULL`) the inner sets are drawn outer scenario by
#' outer scenario, each as `simulate()` of the started model draws it, after
#' `seed`. `antithetic` pairs need an even `nsim`. Each inner set's times run
#' from 0 (the time since `t`) and its deflator is 1 there. The result is a
#' `"quorrin_nested_set"`: a list of `sets` (one scenario set per outer
#' scenario, which carries its started model), `outer` (their outer scenario
#' numbers), `at`, `nsim`, `rng` and `seed`. [price_mc()] gives each outer
#' scenario's prices and standard errors, and [validate()] validates the set
#' of a chosen outer scenario (`outer = j`).
#'
#' @param object A scenario model made by [scenario_model()].
#' @param nsim The number of scenarios: a whole number of at least 1.
#' @param seed `NULL`, or a whole number for [set.seed()] under R's
#'   generators (the generator is restored afterwards).
#' @param horizon,delta The grid, as in [time_grid()].
#' @param rng `NULL` for R's generators, or [streams()].
#' @param threads,scenarios As in [sim_ou()], under streams.
#' @param chunk_size `NULL`, or scenarios per block (see Details).
#' @param antithetic `TRUE` for antithetic pairs of scenarios.
#' @param from,at `NULL`, or an outer scenario set and a time point of its
#'   grid to start inner scenarios from (see Nested simulation).
#' @param ... Not used; anything given is refused.
#' @return A scenario set (class `"quorrin_set"`), or with `from` a nested set
#'   (class `"quorrin_nested_set"`, see Nested simulation).
#' @seealso [scenario_model()], [scenario_model_from()] to read the model
#'   back from a file, [map_scenarios()] for sets made block by block.
#' @examples
#' today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
#' model <- scenario_model(
#'   rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, curve = today),
#'   equity = gbm_model(0.18, S0 = 100, dividend = 0.01),
#'   cor = matrix(c(1, -0.3, -0.3, 1), 2, dimnames = rep(list(c("rate", "equity")), 2)))
#' set <- simulate(model, 200, seed = 1, horizon = 5, delta = 1/12)
#' set
#' mean(set$deflator[61, ] * set$equity[61, ])  # near 100 * exp(-0.01 * 5)
#' @export
simulate.quorrin_scenario_model <- function(object, nsim = 1, seed = NULL, horizon, delta,
                                            rng = NULL, threads = NULL, chunk_size = NULL,
                                            antithetic = FALSE, scenarios = NULL, from = NULL,
                                            at = NULL, ...) {
  call <- sys.call()
  if (!(is.list(object) && is.list(object$factors) && is.matrix(object$cor) &&
        is.data.frame(object$drivers) && is.character(object$domestic))) {
    refuse("object", "a scenario model made by scenario_model()", object, call)
  }
  extra <- list(...)
  if (length(extra)) {
    given <- names(extra)
    bad_argument(sprintf(paste("simulate() of a scenario model takes no argument %s; its",
                               "arguments are nsim, seed, horizon, delta, rng, threads,",
                               "chunk_size, antithetic, scenarios, from and at."),
                         if (is.null(given) || given[1] == "") "without a name"
                         else sprintf("`%s`", given[1])), call)
  }
  if (!is_whole(nsim, 1)) refuse("nsim", "a whole number of scenarios of at least 1", nsim, call)
  n <- as.integer(nsim)
  if (missing(horizon)) bad_argument("`horizon`, the time units to simulate, is needed.", call)
  if (missing(delta)) bad_argument("`delta`, the step of the grid, is needed.", call)
  grid <- grid_of(horizon, delta, call)
  if (!(isTRUE(antithetic) || isFALSE(antithetic))) {
    refuse("antithetic", "TRUE or FALSE", antithetic, call)
  }
  if (!is.null(from) || !is.null(at)) {
    return(simulate_nested(object, n, horizon, delta, grid, from, at, rng, threads, chunk_size,
                           antithetic, scenarios, seed, call))
  }
  check_result_size(grid$points, n, scenarios, call)
  warn_if_beyond_curve(lapply(object$factors, function(f) unclass(f)$shift$curve),
                       grid$steps * grid$delta, call)
  streams <- !is.null(rng) || !is.null(scenarios)
  if (streams) {
    if (!is.null(seed)) {
      bad_argument(paste("`seed` sets R's generator, which per-scenario streams do not use; give",
                         "the seed to the streams, as `rng = streams(seed)`, and leave `seed`",
                         "NULL."), call)
    }
    run <- check_stream_run(rng, scenarios, n, threads, chunk_size, call)
    outputs <- lapply(scenario_streams(object, grid, run, antithetic, call), as_factor_paths)
    columns <- scenario_numbers(run$scenarios)
    chunk_size <- run$chunk_size
  } else {
    if (!is.null(seed) && !is_whole(seed, -.Machine$integer.max)) {
      refuse("seed", "NULL or a whole number for set.seed()", seed, call)
    }
    check_threads_given(threads, call)
    chunk_size <- check_chunk_size(chunk_size, n, call)
    kind <- RNGkind()
    # The set is checked as a whole: once, not again for each factor.
    outputs <- muffling(with_seed(seed, simulate_scenario_r(
      object, n, horizon, delta, grid, chunk_size, antithetic)),
      c("quorrin_overflow", "quorrin_curve_extrapolated"))
    columns <- seq_len(n)
  }
  run <- list(nsim = n, horizon = horizon, delta = delta, seed = seed, rng = rng,
              antithetic = antithetic, chunk_size = chunk_size, columns = columns,
              rng_kind = if (!streams) kind)
  warn_if_overflowed(structure(set_order(outputs, names(object$factors)), class = "quorrin_set",
                               scenario_model = object, scenario_run = run), call)
}

# `code`, with its warnings of the `classes` muffled.
muffling <- function(code, classes) {
  withCallingHandlers(code, warning = function(w) {
    if (inherits(w, classes)) invokeRestart("muffleWarning")
  })
}

# `code` after set.seed(seed), with R's generator put back afterwards;
# without a seed, put back only when `code` fails (a factor refused after
# the shocks were drawn), so that a refusal draws nothing.
with_seed <- function(seed, code) {
  if (is.null(seed)) return(keeping_seed(code, always = FALSE))
  keeping_seed({
    set.seed(seed)
    code
  })
}

# The set under R's generators: the correlated shocks of all drivers, then
# each factor in the order rates, exchange rates, assets, then the deflator.
simulate_scenario_r <- function(model, n, horizon, delta, grid, chunk_size, antithetic) {
  shocks <- scenario_shocks(model$cor, n, grid, chunk_size, antithetic)
  drivers <- model$drivers
  factors <- model$factors
  outputs <- list()
  deflator <- NULL
  for (name in factor_order(factors)) {
    f <- factors[[name]]
    own <- drivers$factor == name
    context <- list(n = n, horizon = horizon, delta = delta, grid = grid,
                    chunk_size = chunk_size, measure = model$measure,
                    shocks = stats::setNames(shocks[drivers$driver[own]], drivers$label[own]),
                    scenario = model, outputs = outputs, deflator = deflator, cor = model$cor)
    made <- simulate_factor(f, name, context)
    # The domestic short rate answers the deflator from its step integrals.
    if (identical(name, model$domestic)) deflator <- attr(made, "deflator")
    outputs[paste0(name, names(made))] <- made
  }
  # Paths of the discount factors, their attributes set in place (no copy).
  grid <- stats::tsp(deflator)
  attributes(deflator) <- paths_attributes(deflator, grid[1], grid[3])
  outputs$deflator <- deflator
  outputs
}

# The shocks of every driver, by name: the lower-triangular factor of `cor`
# over the kernel of correlated_shocks(), through the same blocks; for
# antithetic pairs, half the scenarios (rounded up), each followed by its
# negation.
scenario_shocks <- function(cor, n, grid, chunk_size, antithetic) {
  drawn <- if (antithetic) (n + 1L) %/% 2L else n
  shocks <- run_blocks(correlated_kernel, drawn, chunk_size,
                       list(steps = grid$steps, factor = driver_factor(cor)))
  names(shocks) <- rownames(cor)
  if (antithetic) shocks <- lapply(shocks, antithetic_columns, n)
  shocks
}

antithetic_columns <- function(x, n) {
  paired <- matrix(0, nrow(x), n)
  paired[, seq(1L, n, by = 2L)] <- x
  if (n > 1) paired[, seq(2L, n, by = 2L)] <- -x[, seq_len(n %/% 2L), drop = FALSE]
  paired
}

# The mean over each step of the short rate named `rate` as the drifts read
# it (a step-by-scenario matrix): I / delta for the domestic rate, I its
# integral over the step as the deflator took it; the step averages of any
# other (a foreign rate).
rate_step_means <- function(context, rate) {
  drift_rate(rate, context$scenario$domestic, context$deflator, context$outputs[[rate]],
             context$delta)
}

# The one rule of the drifts, which validate() reads too: the domestic
# rate's I / delta from the deflator, another rate's step averages.
drift_rate <- function(rate, domestic, deflator, paths, delta) {
  if (identical(rate, domestic)) return(deflator_rate(deflator, delta))
  step_average(paths)
}

# Whether the factor `name` of a context is the scenario's domestic short rate.
is_domestic <- function(name, context) identical(name, context$scenario$domestic)

# (x[i, ] + x[i + 1, ]) / 2 for each step i: a step-by-scenario matrix.
step_average <- function(x) {
  values <- unclass(x)
  points <- nrow(values)
  (values[-points, , drop = FALSE] + values[-1L, , drop = FALSE]) / 2
}

# A factor's paths with its declared model (and the step) as record, set on
# the paths themselves: set on an element of a list, it would copy them.
with_declared_record <- function(paths, model) {
  attr(paths, "quorrin_model") <- factor_record(model, unclass(path_model(paths))$delta)
  paths
}

# A short rate simulated under the measure's dynamics (a real-world or
# quanto-adjusted theta), shifted by the phi of its declared model: the
# curve is fitted under the model's own measure, as bond prices read it.
# Where the dynamics are the declared ones this is sim_*(curve = ) itself.
as_declared <- function(paths, model) {
  if (is.null(unclass(model)$shift)) return(with_declared_record(paths, model))
  record <- factor_record(model, unclass(path_model(paths))$delta)
  values <- unclass(paths)
  attributes(values) <- list(dim = dim(paths))
  as_paths(values + curve_shift(record, path_times(paths)), record$delta, record,
           start = stats::tsp(paths)[1])
}

# A factor's main output, as simulate_factor() returns it.
main_output <- function(paths) stats::setNames(list(paths), "")

# The record a factor's paths carry: its declared model, with the step.
factor_record <- function(model, delta) {
  model[["delta"]] <- delta
  model
}

# The set's factors in the order of the model: each factor's outputs (its
# main one first), then the deflator, then anything else.
set_order <- function(outputs, factors) {
  labels <- names(outputs)
  ordered <- unlist(lapply(factors, function(name) {
    labels[labels == name | startsWith(labels, paste0(name, "."))]
  }), use.names = FALSE)
  ordered <- c(ordered, intersect("deflator", labels))
  outputs[c(ordered, setdiff(labels, ordered))]
}

# ---------------------------------------------------------------------------
# The model a set carries, through subsets, windows and binding, and in its
# print and summary.

# The scenario model and run of `from` on the set `to`, whose columns are
# columns `j` of `from` (all when missing).
keep_scenario_model <- function(to, from, j) {
  model <- attr(from, "scenario_model", exact = TRUE)
  if (is.null(model)) return(to)
  run <- attr(from, "scenario_run", exact = TRUE)
  if (!missing(j) && !is.null(run)) run$columns <- scenario_numbers(run$columns[j])
  attr(to, "scenario_model") <- model
  attr(to, "scenario_run") <- run
  to
}

# cbind() of sets: the model when every set carries the same one; the run
# when they differ only in their columns, which must stay distinct.
bound_scenario_model <- function(to, sets) {
  models <- lapply(sets, attr, "scenario_model", exact = TRUE)
  if (is.null(models[[1]]) || !all(vapply(models, identical, logical(1), models[[1]]))) {
    return(to)
  }
  attr(to, "scenario_model") <- models[[1]]
  runs <- lapply(sets, attr, "scenario_run", exact = TRUE)
  others <- lapply(runs, function(r) {
    if (!is.null(r)) r$columns <- NULL
    r
  })
  columns <- unlist(lapply(runs, `[[`, "columns"), use.names = FALSE)
  if (!is.null(runs[[1]]) && all(vapply(others, identical, logical(1), others[[1]])) &&
      !anyDuplicated(columns)) {
    run <- runs[[1]]
    run$columns <- scenario_numbers(columns)
    attr(to, "scenario_run") <- run
  }
  to
}

# The line a set's print gives its model, or NULL.
describe_set_model <- function(x) {
  model <- attr(x, "scenario_model", exact = TRUE)
  if (is.null(model)) return(NULL)
  run <- attr(x, "scenario_run", exact = TRUE)
  source <- if (is.null(run)) "" else if (is.null(run$rng)) {
    sprintf(", R's generators%s", if (is.null(run$seed)) "" else
            sprintf(" (seed %s)", format(run$seed)))
  } else {
    sprintf(", streams(%s)", format(run$rng$seed, digits = 16))
  }
  sprintf(paste("Simulated from a scenario model of %s (%s measure%s%s);",
                "attr(x, \"scenario_model\") holds it."),
          count_of(length(model$factors), "factor"), sub("_", "-", model$measure), source,
          if (isTRUE(run$antithetic)) ", antithetic pairs" else "")
}

# What print shows for a factor of a set without a record of its own.
describe_set_factor <- function(x, name) {
  model <- attr(x, "scenario_model", exact = TRUE)
  if (identical(name, "deflator") && !is.null(model)) {
    return(sprintf(paste("discount factors of `%s`, the domestic short rate (its integral over",
                         "each step: exact, or fitted to today's curve on the grid)"),
                   model$domestic))
  }
  describe_record(path_model(x[[name]]))
}
