# The Wilson functions and the Smith-Wilson fit. With omega the ultimate
# forward intensity and alpha the speed of convergence,
#   W(t, u) = exp(-omega (t + u)) H(t, u),
#   H(t, u) = alpha min(t, u) - exp(-alpha max(t, u)) sinh(alpha min(t, u)),
# and the curve through instruments of cash flows C (one row an
# instrument, one column a payment date u_j) and prices m is
#   P(t) = exp(-omega t) + sum_j zeta_j W(t, u_j),  zeta = C' xi,
#   (C W C') xi = m - C exp(-omega u),
# so that C P(u) = m exactly. Written as P(t) = exp(-omega t) g(t) with
# g(t) = 1 + sum_j kappa_j H(t, u_j), kappa_j = zeta_j exp(-omega u_j), the
# curve's -log P(t) = omega t - log g(t) keeps its digits far out.

# H(t, u_j) for every t (rows) and node u_j (columns); exp(-a max) sinh(a min)
# is written with the exponents' differences, which never overflow.
wilson_h <- function(t, nodes, alpha) {
  low <- outer(t, nodes, pmin)
  high <- outer(t, nodes, pmax)
  alpha * low - 0.5 * (exp(-alpha * (high - low)) - exp(-alpha * (high + low)))
}

# dH(t, u_j) / dt.
wilson_h_slope <- function(t, nodes, alpha) {
  apart <- exp(-alpha * abs(outer(t, nodes, "-")))
  beyond <- exp(-alpha * outer(t, nodes, "+"))
  ifelse(outer(t, nodes, "<"), alpha - 0.5 * alpha * (apart + beyond),
         0.5 * alpha * (apart - beyond))
}

# The weights kappa of the fit to `inputs` (nodes, cash, prices), or NULL
# when the system cannot be solved in double precision.
wilson_weights <- function(inputs, omega, alpha) {
  decay <- exp(-omega * inputs$nodes)
  scaled <- inputs$cash * rep(decay, each = nrow(inputs$cash))
  system <- scaled %*% wilson_h(inputs$nodes, inputs$nodes, alpha) %*% t(scaled)
  xi <- tryCatch(solve(system, inputs$prices - drop(inputs$cash %*% decay)),
                 error = function(e) NULL)
  if (is.null(xi)) return(NULL)
  drop(crossprod(scaled, xi))
}

# At most this many elements of H are formed at once.
wilson_block <- 2^18

# -log P(t) (deriv = 0) and the forward intensity f(t) (deriv = 1) of the
# fit with weights `kappa` at `nodes`.
wilson_curve_function <- function(omega, alpha, nodes, kappa) {
  force(omega)
  force(alpha)
  force(nodes)
  force(kappa)
  function(t, deriv = 0) {
    check_curve_deriv(deriv)
    t <- as.double(t)
    out <- numeric(length(t))
    if (length(t) == 0) return(out)
    size <- max(1, wilson_block %/% length(nodes))
    for (start in seq(1, length(t), by = size)) {
      at <- start:min(length(t), start + size - 1)
      g <- 1 + drop(wilson_h(t[at], nodes, alpha) %*% kappa)
      out[at] <- if (deriv == 0) {
        omega * t[at] - log(g)
      } else {
        omega - drop(wilson_h_slope(t[at], nodes, alpha) %*% kappa) / g
      }
    }
    out
  }
}

# The curve's g(t) far beyond the last node: 1 + alpha sum_j kappa_j u_j.
wilson_limit <- function(alpha, nodes, kappa) 1 + alpha * sum(kappa * nodes)

# A curve function gives -log P (deriv = 0) and the forward rate (deriv = 1).
check_curve_deriv <- function(deriv) {
  if (!(is_number(deriv) && deriv %in% c(0, 1))) {
    stop("`deriv` must be 0 (-log P) or 1 (the forward rate).", call. = FALSE)
  }
}
