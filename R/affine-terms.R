# Closed forms of the unshifted short-rate models dX = (theta1 - theta2 X) dt
# + theta3 X^a dW, a = 0 (Vasicek) or 1/2 (CIR). In both the zero-coupon
# bond price is affine in the rate:
#   log P(t, t + tau; x) = log_a(tau) - b(tau) x,
# and the instantaneous forward rate of today's model curve is
#   f(0, T) = theta1 b(T) + x0 b'(T) - [Vasicek only] theta3^2 b(T)^2 / 2.
#
# Each affine model answers affine_terms(model, tau), the terms log_a, b, its
# derivative db and the convexity term at the maturities `tau`, in its own
# file (vasicek_terms() in model-ou.R, cir_terms() in model-cir.R); the
# functions here hold for any of them and read the terms through
# bond_terms().

# affine_terms() at the maturities `tau`, exact at tau = 0: there the terms
# are log_a = b = convexity = 0 and db = 1 for any parameters, where a speed
# or volatility whose square overflows gives Inf * 0 = NaN.
bond_terms <- function(model, tau) {
  terms <- affine_terms(model, tau)
  now <- tau == 0
  if (any(now)) {
    exact <- list(log_a = 0, b = 0, db = 1, convexity = 0)
    for (name in names(exact)) {
      value <- rep_len(terms[[name]], length(tau))
      bad <- now & !is.finite(value)
      if (any(bad)) {
        value[bad] <- exact[[name]]
        terms[[name]] <- value
      }
    }
  }
  terms
}

# log P(0, t; x0) of the unshifted model of a record, at the times `t`.
model_log_discount <- function(record, t) {
  terms <- bond_terms(record, t)
  terms$log_a - terms$b * record$parameters$x0
}

# f(0, t) of the unshifted model of a record, at the times `t`.
model_forward <- function(record, t) {
  theta <- record$parameters$theta
  terms <- bond_terms(record, t)
  theta[1] * terms$b + record$parameters$x0 * terms$db - terms$convexity
}
