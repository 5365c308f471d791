# The curve shift of a short rate started from an outer scenario's state at
# time `at` (start_from()): the rate keeps the shift phi of the model it was
# fitted under, read from `at` on, r(s) = x(s) + phi(at + s). Its record is
# list(curve, fitted = the model the shift was fitted under, at).

# The model a shift was fitted under: its own `fitted`, or the record itself.
shift_fitted <- function(record) {
  fitted <- record$shift$fitted
  if (is.null(fitted)) record else fitted
}

# The shift of `model` moved on by `start$at` (a started model moves it
# further). The shift's integrals over the deflator's steps are those of the
# grid of step `start$delta` from 0 (fitted to the trapezoid deflator's mean
# there, for CIR++ and OU's Euler scheme), so `at` must be a whole number of
# steps.
moved_shift <- function(model, start) {
  m <- unclass(model)
  if (is.null(m$shift)) return(NULL)
  at <- if (is.null(m$shift$at)) start$at else m$shift$at + start$at
  steps <- at / start$delta
  if (abs(steps - round(steps)) > 1e-9 * max(1, steps)) {
    not_startable(sprintf(paste(
      "the short rate `%s` is fitted to today's curve on the grid of step %s from 0, which",
      "does not pass through the start %s; take a step `delta` that divides `at`"),
      start$name, format(start$delta, digits = 15), format(at, digits = 15)), start$call)
  }
  list(curve = m$shift$curve, fitted = if (is.null(m$shift$fitted)) model else m$shift$fitted,
       at = at)
}

# The whole steps of length delta of the grid from 0 before the start of a
# moved shift (0 for a shift that is not moved); start_nested() has checked
# that the start is a whole number of steps.
shift_steps_before <- function(shift, delta) {
  if (is.null(shift$at)) 0L else as.integer(round(shift$at / delta))
}

# log P(0, t) of a shifted short rate at its own time 0: today's curve, or
# for a started model exp(-(Phi(at + t) - Phi(at))) times the unshifted
# model's bond price from its start, with Phi(u) the integral of the shift
# from 0 to u (the fitted model's log discount less the curve's).
shifted_log_discount <- function(record, t) {
  curve <- record$shift$curve
  at <- record$shift$at
  if (is.null(at)) return(log(discount(curve, t)))
  fitted <- shift_fitted(record)
  integral <- function(u) unshifted_log_discount(fitted, u) - log(discount(curve, u))
  unshifted_log_discount(record, t) - (integral(at + t) - integral(at))
}

# log P(0, t) of a short rate's unshifted process from its start value(s).
unshifted_log_discount <- function(model, t) UseMethod("unshifted_log_discount")

#' @export
unshifted_log_discount.default <- function(model, t) model_log_discount(model, t)
