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
