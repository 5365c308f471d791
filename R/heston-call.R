# Closed forms of the Heston and Bates models: the characteristic function
# of the log price and the European call price through fourier.R.

# E[exp(i u log S_T)] under the risk-neutral measure, in the "little trap"
# form of Albrecher, Mayer, Schoutens and Tistaert (2007), which stays on
# the principal branch of the logarithm for all u and T:
#   d = sqrt((rho xi i u - kappa)^2 + xi^2 (i u + u^2)),
#   g = (kappa - rho xi i u - d) / (kappa - rho xi i u + d),
#   C = kappa theta / xi^2 ((kappa - rho xi i u - d) T
#       - 2 log((1 - g exp(-d T)) / (1 - g))),
#   D = v0 / xi^2 (kappa - rho xi i u - d) (1 - exp(-d T)) / (1 - g exp(-d T)),
#   phi(u) = exp(i u (log S0 + (r - q) T) + C + D),
# written below with beta - d = -xi^2 (i u + u^2) / (beta + d), free of the
# cancellation of the form above at small xi,
# times, with jumps (Bates), exp(lambda T (phi_J(u) - 1) - i u c T), phi_J
# the characteristic function of one log jump and c the compensator
# (jump_compensator()), so that E[S_T] = S0 exp((r - q) T).
heston_cf <- function(S0, T, r, q, v0, kappa, theta, xi, rho, jumps = NULL) {
  function(u) {
    iu <- 1i * u
    w <- iu + u^2
    beta <- kappa - rho * xi * iu
    d <- sqrt(beta^2 + xi^2 * w)
    plus <- beta + d
    # beta - d = -xi^2 w / (beta + d), formed without cancellation, so that
    # the 1 / xi^2 of C and D cancels exactly and small xi keeps its digits.
    minus_over <- -w / plus
    g <- xi^2 * minus_over / plus
    e <- exp(-d * T)
    one_minus_e <- 1 - e
    # log((1 - g e) / (1 - g)) = log1p(x), x = g (1 - e) / (1 - g).
    x_over <- minus_over / plus * one_minus_e / (1 - g)
    x <- xi^2 * x_over
    C <- kappa * theta * (minus_over * T - 2 * log1p_ratio(x) * x_over)
    D <- v0 * minus_over * one_minus_e / (1 - g * e)
    log_phi <- iu * (log(S0) + (r - q) * T) + C + D
    if (!is.null(jumps)) log_phi <- log_phi + jump_log_cf(jumps, u, T)
    exp(log_phi)
  }
}

# log(1 + x) / x for complex x, by its series near 0 (where log() of 1 + x
# loses the digits of x).
log1p_ratio <- function(x) {
  small <- Mod(x) < 1e-3
  out <- complex(length(x))
  y <- x[small]
  out[small] <- 1 - y / 2 + y^2 / 3 - y^3 / 4 + y^4 / 5
  y <- x[!small]
  out[!small] <- log(1 + y) / y
  out
}

# lambda T (phi_J(u) - 1) - i u c T for the jump laws of jumps.R.
jump_log_cf <- function(jumps, u, T) {
  iu <- 1i * u
  phi_j <- if (jumps$model == "lognormal") {
    m <- log(1 + jumps$mu_jump) - jumps$sigma_jump^2 / 2
    exp(iu * m - u^2 * jumps$sigma_jump^2 / 2)
  } else {
    jumps$p_up * jumps$eta_up / (jumps$eta_up - iu) +
      (1 - jumps$p_up) * jumps$eta_down / (jumps$eta_down + iu)
  }
  jumps$lambda * T * (phi_j - 1) - iu * jump_compensator(jumps) * T
}

#' European call prices of the Heston and Bates models
#'
#' The price of a European call on an asset that follows the Heston model
#' (with `jumps`, the Bates model) under the risk-neutral measure, from the
#' characteristic function of the log price in the form of Albrecher et al.
#' (2007), free of the branch-cut jumps of the complex logarithm, inverted
#' by a Gauss-Legendre quadrature (see Details).
#'
#' The price is
#' \deqn{C = e^{-rT}\Big(\frac{\varphi(-i) - K}{2} + \frac{1}{\pi}\int_0^\infty
#' \mathrm{Re}\Big[e^{-iuk}\frac{\varphi(u - i) - K\varphi(u)}{iu}\Big]du\Big),}{C = exp(-r T) ((phi(-i) - K) / 2 + (1 / pi) int_0^Inf Re[exp(-i u k) (phi(u - i) - K phi(u)) / (i u)] du),}
#' with \eqn{\varphi}{phi} the characteristic function of `log S_T` and
#' `k = log K`; the integral is cut where its integrand falls below 1e-14
#' of the forward and strike and integrated by 16-node Gauss-Legendre rules
#' on equal panels, at least 64 and enough for the integrand's
#' oscillation. The prices agree with the model's simulated paths
#' ([sim_heston()]) within their Monte Carlo error.
#'
#' @param S0 The spot price: a positive finite number.
#' @param K The strikes: positive finite numbers.
#' @param T The maturity in years: a positive finite number, or one per strike.
#' @param r,q The continuously compounded short rate and dividend yield:
#'   finite, with `|r T|`, `|q T|` and `|(r - q) T|` at most 700.
#' @param v0,kappa,theta,xi,rho The variance parameters, as for
#'   [sim_heston()], except that any positive `xi` is taken.
#' @param jumps `NULL`, or a jump law made by [jumps_lognormal()] or
#'   [jumps_double_exp()] (Bates), compensated in the drift.
#' @return The call prices, one per strike. A price that is not finite in
#'   double precision (parameters far from any usual scale) is refused with
#'   an error of class `"quorrin_bad_argument"`.
#' @references Albrecher, H., Mayer, P., Schoutens, W. and Tistaert, J.
#'   (2007). The little Heston trap. Wilmott Magazine, January, 83-92.
#' @seealso [sim_heston()].
#' @examples
#' heston_call(100, c(90, 100, 110), 1, 0.03, 0, v0 = 0.04, kappa = 1.5,
#'             theta = 0.04, xi = 0.5, rho = -0.7)
#' @export
heston_call <- function(S0, K, T, r, q, v0, kappa, theta, xi, rho, jumps = NULL) {
  call <- sys.call()
  check_positive(S0, "S0", call)
  if (!(is.numeric(K) && length(K) >= 1 && is.null(dim(K)) && all(is.finite(K)) && all(K > 0))) {
    refuse("K", "positive finite strikes", K, call)
  }
  if (!(is.numeric(T) && (length(T) == 1 || length(T) == length(K)) && is.null(dim(T)) &&
        all(is.finite(T)) && all(T > 0))) {
    refuse("T", "positive finite maturities, one or one per strike", T, call)
  }
  # Discount factors and forwards in double range.
  check_number(r, "r", "a finite rate with |r T| at most 700",
               function(v) is.finite(v) && all(abs(v * T) <= 700), call)
  check_number(q, "q", "a finite yield with |q T| and |(r - q) T| at most 700",
               function(v) is.finite(v) && all(abs(v * T) <= 700) && all(abs((r - v) * T) <= 700),
               call)
  check_variance(v0, "v0", call)
  p <- check_heston_parameters(kappa, theta, xi, rho, call, smallest = 0)
  if (!is.null(jumps)) jumps <- check_jumps(jumps, call)
  jump_compensator_of(jumps, call)
  T <- rep_len(as.double(T), length(K))
  price <- numeric(length(K))
  for (t in unique(T)) {
    at <- T == t
    phi <- heston_cf(S0, t, r, q, v0, p$kappa, p$theta, p$xi, p$rho, jumps)
    price[at] <- fourier_call(phi, as.double(K[at]), t, r)
  }
  if (!all(is.finite(price))) {
    bad_argument(sprintf(paste("The call at strike %s and maturity %s has no finite price in",
                               "double precision for these parameters (the characteristic",
                               "function leaves double range); bring the strikes, maturities",
                               "and variance parameters nearer the usual scale."),
                         format(K[!is.finite(price)][1], digits = 15),
                         format(T[!is.finite(price)][1], digits = 15)), call)
  }
  price
}
