# The deterministic shift that fits a short-rate model to today's curve:
# the shifted rate r(t) = x(t) + phi(t), with x the model's own process and
#   phi(t) = f(0, t) - f_x(0, t),
# the curve's instantaneous forward rate less the unshifted model's. Then
# the shifted model's bond prices at time 0 are the curve's for every
# maturity (the shifted Vasicek model is Hull-White's with constant
# parameters; the shifted CIR model is CIR++). The record keeps the curve,
# so that the shift can be recomputed at any absolute time of the paths.

# The paths of a short rate shifted to fit `curve`, or the paths as they are
# without a curve.
shift_by_curve <- function(paths, curve, call) {
  if (is.null(curve)) return(paths)
  check_curve(curve, call)
  times <- path_times(paths)
  warn_if_beyond_curve(list(curve), times[length(times)], call)
  record <- path_model(paths)
  record$shift <- list(curve = curve)
  values <- unclass(paths)
  attributes(values) <- list(dim = dim(paths))
  shifted <- values + curve_shift(record, path_times(paths))
  as_paths(shifted, record$delta, record, start = stats::tsp(paths)[1])
}

# The paths of `model` on `grid` from `source`, shifted to fit `curve` when
# one is given: by the source's simulate_shifted_on() method (streams add
# the shift in the model's kernel where it has one), else as
# shift_by_curve() adds it to the paths made. Either way the same values
# and record.
simulate_shifted_on <- function(source, model, grid, curve, call) {
  UseMethod("simulate_shifted_on")
}

#' @export
simulate_shifted_on.default <- function(source, model, grid, curve, call) {
  shift_by_curve(simulate_on(source, model, grid, call), curve, call)
}

# The stream kernel of `model` that adds the shift `phi` (one value per time
# point of the grid) to each row of its paths, r = x + phi, with the
# addition R's `paths + phi` makes; NULL for a model whose kernel adds none.
shifted_stream_kernel <- function(model, grid, seed, phi) UseMethod("shifted_stream_kernel")

#' @export
shifted_stream_kernel.default <- function(model, grid, seed, phi) NULL

# The shift of `record` shifted to fit `curve` at the time points of paths
# on the grid, checked and warned about as shift_by_curve() does.
shift_at_points <- function(record, curve, points, call) {
  check_curve(curve, call)
  times <- path_times(as_paths(matrix(0, points, 1L), record$delta))
  warn_if_beyond_curve(list(curve), times[length(times)], call)
  curve_shift(record, times)
}

# Beyond its last maturity a curve holds its forward rate flat (see
# zero_curve()), and so does a shift that reads it there: said once per
# call, for the first of `curves` (NULLs skipped) that ends before `end`.
warn_if_beyond_curve <- function(curves, end, call) {
  for (curve in curves) {
    if (is.null(curve)) next
    last <- curve_end(curve)
    if (end <= last) next
    warning(warningCondition(sprintf(paste(
      "The simulation runs to time %s, beyond the curve's last maturity %s: past %s the",
      "shift holds the curve's forward rate flat at its value there. Give the curve points",
      "up to the horizon for forwards of the market's own."),
      format(end, digits = 10), format(last, digits = 10), format(last, digits = 10)),
      class = "quorrin_curve_extrapolated", call = call))
    break
  }
  invisible()
}

# phi at the times `t` for a record with a shift; 0 without one. The shift
# may name the model it was fitted under (`fitted`): a factor of a scenario
# model simulated under other dynamics (a real-world or quanto drift) keeps
# the shift of its declared model.
curve_shift <- function(record, t) {
  if (is.null(record$shift)) return(numeric(length(t)))
  fitted <- if (is.null(record$shift$fitted)) record else record$shift$fitted
  # A model started at time `at` of an outer scenario reads the shift from there.
  if (!is.null(record$shift$at)) t <- t + record$shift$at
  forward(record$shift$curve, t) - model_forward(fitted, t)
}

# The absolute time of each row of a time series.
path_times <- function(x) as.numeric(stats::time(x))

# The integral of the shift over each step between the times `t` that makes
# the deflator of a shifted short rate price today's curve: with
# `log_mean` = L(t) = log E[exp(-S(t))], S(t) the deflator's integral of the
# unshifted process up to t (the exact integral, or the trapezoid sum on
# the grid), the cumulative shift integrals are Phi(t) = L(t) - log P(0, t),
# so that E[exp(-S(t) - Phi(t))] = P(0, t). For the exact integral this is
# the integral of phi itself. None without a shift.
step_shifts <- function(record, t, log_mean) {
  if (is.null(record$shift)) return(numeric(length(t) - 1L))
  diff(log_mean - log(discount(record$shift$curve, t)))
}
