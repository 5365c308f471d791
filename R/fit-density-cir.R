# The transition density of the Cox-Ingersoll-Ross process, in logs.
#
# Given X(t) = x, X(t + delta) / c is noncentral chi-square with
# d = 4 theta[1] / theta[3]^2 degrees of freedom and noncentrality
# lambda = x k / c, where k = exp(-theta[2] delta) and
# c = theta[3]^2 (1 - k) / (4 theta[2]). The noncentral chi-square density
# is evaluated in its Bessel form,
#   log f(u) = -log 2 - (sqrt(u) - sqrt(lambda))^2 / 2 + (q / 2) log(u / lambda)
#              + log(I_q(z) exp(-z)),   q = d / 2 - 1,  z = sqrt(lambda u),
# with the exponentially scaled Bessel function, so nothing overflows for a
# large noncentrality. dchisq(ncp = ) is not used: far in the tails (from
# about five standard deviations on) it falls back to an approximation that
# is off by about 0.5 in the log density, and five-deviation moves are
# common in rate data.
#
# besselI(expon.scaled = TRUE) is accurate up to arguments of 1e5 but
# silently returns 0 beyond; there, and for orders of 50 and more, the
# scaled Bessel function comes from its asymptotic expansions (Hankel's for
# a large argument, Debye's uniform one for a large order), both accurate
# to about 1e-12 in the ranges where they are used.

cir_log_density <- function(to, from, theta, delta) {
  kappa <- theta[2]
  growth <- -expm1(-kappa * delta)
  scale <- theta[3]^2 * growth / (4 * kappa)
  degrees <- 4 * theta[1] / theta[3]^2
  noncentrality <- from * exp(-kappa * delta) / scale
  log_dnoncentral_chisq(to / scale, degrees, noncentrality) - log(scale)
}

# Log density of the noncentral chi-square law at u > 0, for lambda > 0.
log_dnoncentral_chisq <- function(u, degrees, noncentrality) {
  order <- degrees / 2 - 1
  z <- sqrt(noncentrality * u)
  -log(2) - (sqrt(u) - sqrt(noncentrality))^2 / 2 +
    (order / 2) * (log(u) - log(noncentrality)) + log_bessel_i_scaled(z, order)
}

bessel_direct_limit <- 5e4
bessel_debye_order <- 50

# log(I_nu(z) exp(-z)) for z > 0 and one order nu > -1.
log_bessel_i_scaled <- function(z, nu) {
  if (nu >= bessel_debye_order) return(log_bessel_debye(z, nu))
  out <- numeric(length(z))
  # The leading term of the power series, (z / 2)^nu / Gamma(nu + 1): where
  # it underflows, besselI() would too, and the term alone is then exact to
  # 1e-11 (for nu < 50 it takes z / 2 < 2e-5, and the next term is
  # (z / 2)^2 / (nu + 1) relative to it).
  leading <- nu * log(z / 2) - lgamma(nu + 1)
  tiny <- leading < -690
  out[tiny] <- leading[tiny] - z[tiny]
  direct <- !tiny & z <= bessel_direct_limit
  if (any(direct)) out[direct] <- log(besselI(z[direct], nu, expon.scaled = TRUE))
  large <- !tiny & !direct
  if (any(large)) out[large] <- log_bessel_hankel(z[large], nu)
  out
}

# Hankel's expansion for a large argument: I_nu(z) exp(-z) is
# (2 pi z)^(-1/2) sum_k (-1)^k a_k / z^k with
# a_k = prod_{j <= k} (4 nu^2 - (2 j - 1)^2) / (k! 8^k). Used for z > 5e4 and
# nu < 50, where the terms fall by a factor of 200 or more each.
log_bessel_hankel <- function(z, nu) {
  mu <- 4 * nu^2
  term <- rep(1, length(z))
  total <- term
  for (k in 1:30) {
    term <- -term * (mu - (2 * k - 1)^2) / (8 * k * z)
    total <- total + term
    if (all(abs(term) < 1e-17 * abs(total))) break
  }
  -0.5 * log(2 * pi * z) + log(total)
}

# Debye's uniform expansion for a large order, with t = z / nu and
# p = 1 / sqrt(1 + t^2): I_nu(nu t) is
# exp(nu eta) / (sqrt(2 pi nu) (1 + t^2)^(1/4)) sum_k u_k(p) / nu^k, with
# eta = sqrt(1 + t^2) + log(t / (1 + sqrt(1 + t^2))). Four correction terms;
# the first left out is below 1e-3 / nu^5, 1e-11 relative for nu >= 50.
log_bessel_debye <- function(z, nu) {
  t <- z / nu
  root <- sqrt(1 + t^2)
  p <- 1 / root
  p2 <- p^2
  u1 <- p * (3 - 5 * p2) / 24
  u2 <- p2 * (81 - 462 * p2 + 385 * p2^2) / 1152
  u3 <- p^3 * (30375 - 369603 * p2 + 765765 * p2^2 - 425425 * p2^3) / 414720
  u4 <- p2^2 * (4465125 - 94121676 * p2 + 349922430 * p2^2 - 446185740 * p2^3 +
                  185910725 * p2^4) / 39813120
  series <- 1 + u1 / nu + u2 / nu^2 + u3 / nu^3 + u4 / nu^4
  # nu (root - t) written as nu / (root + t), free of cancellation.
  -0.5 * log(2 * pi * nu) - 0.5 * log(root) + nu / (root + t) +
    nu * log(t / (1 + root)) + log(series)
}
