# The extrapolation from a last liquid forward rate: up to the first
# smoothing point the Smith-Wilson fit of all the inputs; beyond it
#   -log P(fsp + h) = -log P(fsp) + omega h + (LLFR - omega) (1 - exp(-alpha h)) / alpha,
# whose average forward from fsp is omega + (LLFR - omega) B(alpha, h).

llfr_method <- function(omega, maturities, alpha, fsp, weights, call) {
  llp <- maturities[length(maturities)]
  if (is.null(alpha)) {
    bad_argument(paste("`extrapolation = \"llfr\"` needs the speed of convergence `alpha`",
                       "(a positive number): the convergence rule belongs to Smith-Wilson."),
                 call)
  }
  if (!(is_number(fsp) && is.finite(fsp) && fsp > 0 && fsp < llp)) {
    refuse("fsp", sprintf("a first smoothing point between 0 and the last maturity %s",
                          format(llp)), fsp, call)
  }
  targets <- maturities[maturities > fsp]
  if (is.null(weights)) weights <- rep(1, length(targets))
  if (!(is.numeric(weights) && length(weights) == length(targets) &&
        all(is.finite(weights) & weights >= 0) && sum(weights) > 0)) {
    refuse("weights", sprintf(paste("NULL or %d non-negative finite weights, not all zero, one",
                                    "per maturity beyond `fsp`"), length(targets)),
           weights, call)
  }
  given <- as.double(weights)
  weights <- given / sum(given)
  build <- function(inputs, alpha) {
    base <- smith_wilson_fit(inputs, omega, alpha)
    if (is.null(base)) return(NULL)
    llfr_fit(base, omega, alpha, fsp, targets, weights)
  }
  list(build = build, weights = weights, given = given)
}

llfr_fit <- function(base, omega, alpha, fsp, targets, weights) {
  curve <- base$curve
  at_fsp <- curve(fsp)
  llfr <- sum(weights * (curve(targets) - at_fsp) / (targets - fsp))
  extended <- function(t, deriv = 0) {
    check_curve_deriv(deriv)
    t <- as.double(t)
    out <- numeric(length(t))
    before <- t <= fsp
    out[before] <- curve(t[before], deriv)
    h <- t[!before] - fsp
    out[!before] <- if (deriv == 0) {
      at_fsp + omega * h - (llfr - omega) * expm1(-alpha * h) / alpha
    } else {
      omega + (llfr - omega) * exp(-alpha * h)
    }
    out
  }
  list(curve = extended, llfr = llfr,
       positive = function(t) base$positive(t[t <= fsp], beyond = FALSE))
}
