#' Simulate Cox-Ingersoll-Ross paths
#'
#' Simulates `n` scenarios of the Cox-Ingersoll-Ross process
#' \deqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3 \sqrt{X_t}\,dW_t,\qquad X_0 = x_0,}{dX = (theta[1] - theta[2] X) dt + theta[3] sqrt(X) dW,   X(0) = x0,}
#' a short-rate model that reverts to the long-run level
#' `theta[1] / theta[2]` at speed `theta[2]` and never becomes negative: its
#' volatility vanishes as the rate approaches 0 (and the rate stays away
#' from 0 when `2 theta[1] >= theta[3]^2`).
#'
#' Two schemes step from time `t` to `t + delta`:
#' \describe{
#'   \item{`"exact"` (the default)}{the exact transition law: given `X(t)`,
#'     `X(t + delta)` is `c` times a noncentral chi-square variable with
#'     `d = 4 theta[1] / theta[3]^2` degrees of freedom and noncentrality
#'     `X(t) k / c`, where `k = exp(-theta[2] delta)` and
#'     `c = theta[3]^2 (1 - k) / (4 theta[2])`. For `d > 1` the variable is
#'     drawn as `(Z + sqrt(X(t) k / c))^2 + V`, with `Z` the shock of `eps`
#'     and `V` a chi-square draw with `d - 1` degrees of freedom; for
#'     `d <= 1` as a chi-square draw with `d` plus twice a Poisson draw
#'     degrees of freedom, and `eps` is not used (when `eps` is `NULL`, no
#'     shocks are drawn then). The chi-square and Poisson variates come from
#'     R's generators, after the shocks. No discretisation error, whatever
#'     the step.}
#'   \item{`"euler"`}{an Euler scheme on `Y = sqrt(X)`, which follows
#'     `dY = ((theta[1] - theta[2] Y^2 - theta[3]^2 / 4) / (2 Y)) dt +
#'     (theta[3] / 2) dW`; the scheme reports `X = Y^2`, which never becomes
#'     negative. It draws nothing of its own, so the same `eps` always gives
#'     the same paths, but it is accurate only for short steps and needs a
#'     positive start value.}
#' }
#'
#' @inheritParams sim_ou
#' @param x0 Value of every scenario at time 0: a non-negative finite
#'   number, positive for the Euler scheme.
#' @param theta The three model parameters, finite numbers: `theta[1] >= 0`,
#'   the constant part of the drift (per time unit); `theta[2]`, the speed of
#'   mean reversion (per time unit); `theta[3] >= 0`, the volatility (per
#'   square root of a time unit). The exact scheme needs a non-zero
#'   `theta[2]` and a positive `theta[3]`.
#' @return A time series matrix ([ts()]) of `length(time_grid(horizon,
#'   delta))` rows, one per time point, and `n` columns, one per scenario,
#'   starting at time 0 with `deltat = delta`.
#' @seealso [sim_ou()] for the Gaussian mean-reverting process.
#' @examples
#' set.seed(1)
#' rates <- sim_cir(1000, horizon = 10, delta = 1/12, x0 = 0.02,
#'                  theta = c(0.5 * 0.03, 0.5, 0.1))
#' range(rates)  # never negative
#' mean(rates[nrow(rates), ])  # near 0.03 + (0.02 - 0.03) * exp(-5)
#' @export
sim_cir <- function(n, horizon, delta, x0, theta, eps = NULL, method = c("exact", "euler"),
                    chunk_size = NULL, curve = NULL, rng = NULL, scenarios = NULL,
                    threads = NULL) {
  call <- sys.call()
  if (!is.null(rng) || !is.null(scenarios)) {
    return(engine_cir(n, horizon, delta, x0, theta, eps, method, chunk_size, curve, rng,
                      scenarios, threads, call))
  }
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  check_non_negative(x0, "x0", call)
  theta <- check_theta(theta, call)
  method <- check_choice(method, "method", c("exact", "euler"), call)
  if (theta[1] < 0) {
    refuse("theta[1]", "non-negative for a Cox-Ingersoll-Ross process", theta[1], call)
  }
  if (method == "exact") {
    if (theta[2] == 0) {
      refuse("theta[2]", "a non-zero speed of mean reversion in the exact scheme", theta[2], call)
    }
    if (theta[3] == 0) {
      refuse("theta[3]", "a positive volatility in the exact scheme", theta[3], call)
    }
  } else if (x0 == 0) {
    refuse("x0", "positive in the Euler scheme, which divides by its square root", x0, call)
  }
  # The exact scheme reads shocks only when it shifts a normal variate, for
  # more than 1 degree of freedom; the grouping is the routine's own, so the
  # choice here is the one the routine makes.
  degrees <- (theta[1] * 4) / (theta[3] * theta[3])
  if (!is.null(eps)) check_step_matrix(eps, "eps", grid$steps, n, call)
  chunk_size <- check_chunk_size(chunk_size, call)
  shared <- list(grid = grid, x0 = x0, theta = theta, method = method,
                 reads_shocks = method == "euler" || degrees > 1)
  record <- model_record("cir", method, list(x0 = x0, theta = theta), delta)
  paths <- as_paths(run_blocks(cir_kernel, n, chunk_size, shared, list(eps = eps)), delta, record)
  shift_by_curve(paths, curve, call)
}

cir_kernel <- function(n, shared, columns) {
  eps <- columns$eps
  if (is.null(eps)) {
    eps <- if (shared$reads_shocks) draw_shocks(n, shared$grid$steps) else matrix(0, 0, 0)
  }
  routine <- if (shared$method == "exact") `_Quorrin_rCIRQVRcppexact` else `_Quorrin_rCIRQVRcpp`
  grid <- shared$grid
  keep_points(.Call(routine, n, grid$horizon, grid$delta, shared$x0, shared$theta,
                    pad_steps(eps, grid)), grid)
}
