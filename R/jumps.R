#' Jump laws for geometric Brownian motion
#'
#' Describe the jumps that [sim_gbm()] adds to the logarithm of the price.
#' In both laws jumps arrive as a Poisson process with intensity `lambda`:
#' in a step of length `delta` the number of jumps of a scenario is a
#' Poisson draw with mean `lambda * delta`. Each jump multiplies the price by
#' a factor `V > 0`; the laws differ in the law of `log(V)`.
#'
#' \describe{
#'   \item{`jumps_lognormal()`}{Merton's model: `log(V)` is normal with
#'     standard deviation `sigma_jump` and mean
#'     `log(1 + mu_jump) - sigma_jump^2 / 2`, so that
#'     `E[V] = 1 + mu_jump`.}
#'   \item{`jumps_double_exp()`}{Kou's model: a jump is upward with
#'     probability `p_up`, and then `log(V)` is exponential with rate
#'     `eta_up` (mean size `1 / eta_up`); otherwise `-log(V)` is exponential
#'     with rate `eta_down`. Then
#'     `E[V] = p_up eta_up / (eta_up - 1) + (1 - p_up) eta_down / (eta_down + 1)`
#'     for `eta_up > 1`; for `eta_up <= 1` the expected factor is infinite.}
#' }
#' The jump counts, directions and sizes are drawn from R's generators
#' during the simulation, after the diffusion shocks.
#'
#' @param lambda Jump intensity: the expected number of jumps per time unit,
#'   a non-negative finite number. 0 switches jumps off.
#' @param mu_jump Mean relative jump size: the expected jump factor is
#'   `1 + mu_jump`, so `mu_jump` must be a finite number above -1.
#' @param sigma_jump Standard deviation of the logarithm of a jump factor: a
#'   non-negative number of at most `1e100`.
#' @param eta_up,eta_down Rates of the exponential log sizes of upward and
#'   downward jumps (their mean sizes are `1 / eta_up` and `1 / eta_down`):
#'   numbers of at least `1e-100`. `Inf` gives jumps of size 0 in that
#'   direction.
#' @param p_up Probability that a jump is upward, between 0 and 1.
#' @return An object of class `"quorrin_jumps"`: a list holding the law's
#'   `model` (`"lognormal"` or `"double_exp"`) and its parameters, for the
#'   `jumps` argument of [sim_gbm()].
#' @examples
#' jumps_lognormal(lambda = 0.5, mu_jump = -0.05, sigma_jump = 0.1)
#' kou <- jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10, p_up = 0.4)
#' # expected jump factor
#' with(kou, p_up * eta_up / (eta_up - 1) + (1 - p_up) * eta_down / (eta_down + 1))
#' @name jumps
NULL

#' @rdname jumps
#' @export
jumps_lognormal <- function(lambda, mu_jump, sigma_jump) {
  jumps <- list(model = "lognormal", lambda = lambda, mu_jump = mu_jump,
                sigma_jump = sigma_jump)
  check_jump_law(jumps, sys.call())
}

#' @rdname jumps
#' @export
jumps_double_exp <- function(lambda, eta_up, eta_down, p_up) {
  jumps <- list(model = "double_exp", lambda = lambda, eta_up = eta_up,
                eta_down = eta_down, p_up = p_up)
  check_jump_law(jumps, sys.call())
}

# Log jump sizes beyond 1e100 leave double range inside the jump formulas
# (sigma_jump^2 / 2 in the mean log jump, the sums of 1 / eta sized jumps)
# and end in NaN prices; such jumps make every price 0 or Inf anyway.
jump_size_bound <- list(
  sigma = "a log-size standard deviation of at most 1e100",
  eta = "a rate of at least 1e-100 (a mean log jump size of at most 1e100)"
)

# Checks the parameters of a jump law and gives it its class. sim_gbm()
# checks a law again, so that a law edited after its creation is refused
# as a new one would be.
check_jump_law <- function(jumps, call) {
  check_non_negative(jumps$lambda, "lambda", call)
  if (jumps$model == "lognormal") {
    check_number(jumps$mu_jump, "mu_jump", "a finite number above -1",
                 function(v) is.finite(v) && v > -1, call)
    check_non_negative(jumps$sigma_jump, "sigma_jump", call)
    check_number(jumps$sigma_jump, "sigma_jump", jump_size_bound$sigma,
                 function(v) v <= 1e100, call)
  } else {
    for (rate in c("eta_up", "eta_down")) {
      check_number(jumps[[rate]], rate, "a positive number", function(v) v > 0, call)
      check_number(jumps[[rate]], rate, jump_size_bound$eta, function(v) v >= 1e-100, call)
    }
    check_probability(jumps$p_up, "p_up", call)
  }
  structure(jumps, class = "quorrin_jumps")
}

#' @export
print.quorrin_jumps <- function(x, ...) {
  if (x$model == "lognormal") {
    cat("Log-normal jumps: intensity ", format(x$lambda), " per time unit, expected factor ",
        format(1 + x$mu_jump), ", log-size standard deviation ", format(x$sigma_jump), "\n",
        sep = "")
  } else {
    cat("Double-exponential jumps: intensity ", format(x$lambda), " per time unit, ",
        "upward with probability ", format(x$p_up), ", mean log sizes ",
        format(1 / x$eta_up), " up and ", format(1 / x$eta_down), " down\n", sep = "")
  }
  invisible(x)
}
