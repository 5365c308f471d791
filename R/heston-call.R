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
    # At w = 0 (u = 0 and u = -i: the total mass and the forward) C and D
    # are 0, a limit that beta + d = 0 (kappa < rho xi at u = -i) makes 0 / 0.
    at_zero <- w == 0
    C[at_zero] <- 0
    D[at_zero] <- 0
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
#' by an adaptive Gauss-Kronrod quadrature that brings each strike's price
#' to a stated tolerance (see Details).
#'
#' With \eqn{F = S_0 e^{(r-q)T}}{F = S0 exp((r - q) T)} the forward,
#' \eqn{\varphi_X}{phi_X} the characteristic function of
#' \eqn{X = \log(S_T / F)}{X = log(S_T / F)} and \eqn{k = \log(K / F)}{k = log(K / F)},
#' the price is Lewis's (2001) integral on the line
#' \eqn{\mathrm{Im}\,u = -1/2}{Im u = -1/2}, less that of a Black-Scholes
#' price \eqn{C_{BS}(s)}{C_BS(s)} of total variance
#' \eqn{s^2 = -8\log\varphi_X(-i/2)}{s^2 = -8 log phi_X(-i/2)} (the control variate):
#' \deqn{C = C_{BS}(s) + e^{-rT}\frac{\sqrt{FK}}{\pi}\int_0^\infty
#' \mathrm{Re}\Big[e^{-iuk}\frac{e^{-s^2(u^2 + 1/4)/2} - \varphi_X(u - i/2)}{u^2 + 1/4}\Big]du,}{C = C_BS(s) + exp(-r T) sqrt(F K) / pi int_0^Inf Re[exp(-i u k) (exp(-s^2 (u^2 + 1/4) / 2) - phi_X(u - i/2)) / (u^2 + 1/4)] du,}
#' whose integrand is the model's departure from Black-Scholes alone, small
#' in the deep wings and at short maturities. The half line is mapped onto
#' \eqn{[0, 1)}{[0, 1)} and integrated by 15-point Gauss-Kronrod rules on
#' panels that each strike halves for itself until the sum of its error
#' estimates is within its tolerance.
#'
#' **Tolerance.** Each price is computed to an estimated error of at most
#' 1e-10 of its time value (the price less the discounted intrinsic value
#' \eqn{e^{-rT}\max(F - K, 0)}{exp(-r T) max(F - K, 0)}), or 1e-13 of
#' \eqn{e^{-rT}\max(F, K)}{exp(-r T) max(F, K)}, whichever is larger. A
#' strike's price depends on its own integrand alone: it is the same, bit for
#' bit, priced alone or with any other strikes and maturities. Prices
#' respect the no-arbitrage bounds (to the rounding of the forward): never
#' below the discounted intrinsic value, never above the discounted forward
#' \eqn{S_0 e^{-qT}}{S0 exp(-q T)}; a result that rounding puts outside a
#' bound by no more than its tolerance is set to that bound. A quadrature that cannot reach the
#' tolerance, or a result outside a bound by more than it, is an error of
#' class `"quorrin_fourier_inaccurate"` (also `"quorrin_numerical_failure"`
#' and `"quorrin_bad_argument"`), never a silent price. The prices agree
#' with the model's simulated paths ([sim_heston()]) within their Monte
#' Carlo error.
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
#'   an error of class `"quorrin_bad_argument"`; one whose quadrature cannot
#'   reach its tolerance with an error of class `"quorrin_fourier_inaccurate"`.
#' @references Albrecher, H., Mayer, P., Schoutens, W. and Tistaert, J.
#'   (2007). The little Heston trap. Wilmott Magazine, January, 83-92.
#'
#'   Lewis, A. L. (2001). A simple option formula for general
#'   jump-diffusion and other exponential Levy processes. Envision
#'   Financial Systems and OptionCity.net.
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
