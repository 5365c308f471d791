# Today's yield curve and the deterministic shift that fits a short-rate
# model to it.

# The paths of a short rate shifted to fit `curve`, or the paths as they are
# without a curve.
shift_by_curve <- function(paths, curve, call) {
  if (is.null(curve)) return(paths)
  bad_argument("`curve` is not supported yet.", call)
}
