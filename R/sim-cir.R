#' Simulate Cox-Ingersoll-Ross paths
#'
#' Simulates `n` scenarios of the Cox-Ingersoll-Ross process
#' \deqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3 \sqrt{X_t}\,dW_t,\qquad X_0 = x_0,}{dX = (theta[1] - theta[2] X) dt + theta[3] sqrt(X) dW,   X(0) = x0,}
#' a short-rate model that reverts to the long-run level
#' `theta[1] / theta[2]` at speed `theta[2]` and never becomes negative: its
#' volatility vanishes as the rate approaches 0 (and the rate stays away
#' from 0 when `2 theta[1] >= theta[3]^2`, that is when
#' `d = 4 theta[1] / theta[3]^2 >= 2`).
#'
#' Four schemes step from time `t` to `t + delta`, with the shock `Z` of
#' that step and scenario from `eps`:
#' \describe{
#'   \item{`"exact"` (the default)}{the exact transition law: given `X(t)`,
#'     `X(t + delta)` is `c` times a noncentral chi-square variable with
#'     `d` degrees of freedom and noncentrality `X(t) k / c`, where
#'     `k = exp(-theta[2] delta)` and
#'     `c = theta[3]^2 (1 - k) / (4 theta[2])`. For `d > 1` the variable is
#'     drawn as `(Z + sqrt(X(t) k / c))^2 + V`, with `V` a chi-square draw
#'     with `d - 1` degrees of freedom; for `d <= 1` as a chi-square draw
#'     with `d` plus twice a Poisson draw degrees of freedom, and **`eps` is
#'     not used**: the paths then neither follow nor correlate with the
#'     shocks, and a given `eps` is ignored with a warning of class
#'     `"quorrin_unused_shocks"` (use `"qe"` to keep the correlation). When
#'     `eps` is `NULL` and `d <= 1`, no shocks are drawn. The chi-square and
#'     Poisson variates come from R's generators, after the shocks. No
#'     discretisation error, whatever the step. When `|theta[2] delta|` is
#'     below `1e-6`, where `1 - k` computed directly loses its digits, `k`
#'     and `c` come from [expm1()] and the steps are made in R with the same
#'     law and the same draws, except that for `d <= 1` the `n` Poisson
#'     counts of a step are drawn before its `n` chi-square variates.}
#'   \item{`"qe"`}{Andersen's quadratic-exponential scheme: each step
#'     matches the mean `m` and variance `s^2` of the exact law. With
#'     `psi = s^2 / m^2 <= 1.5` it is `a (b + Z)^2` for the `a`, `b` that
#'     match them; otherwise it is 0 with probability
#'     `p = (psi - 1) / (psi + 1)` and else exponential, taking its uniform
#'     from the shock as `U = pnorm(Z)`. So one shock drives each step in
#'     every regime of `d`, and the correlation of `eps` with other factors
#'     carries over. It draws nothing of its own; the paths are never
#'     negative, and their first two moments per step are exact, whatever
#'     the step (the law is close to, not equal to, the exact one). The
#'     normal distribution function is evaluated as
#'     `erfc(-Z / sqrt(2)) / 2`, by the C library's `erfc` with `eps` or R's
#'     generators and by the package's portable one under [streams()];
#'     either may differ from [pnorm()] in the last bits.}
#'   \item{`"euler"`}{the full-truncation Euler scheme on `X`: a state `X~`
#'     moves by `(theta[1] - theta[2] max(X~, 0)) delta + theta[3]
#'     sqrt(max(X~, 0) delta) Z` and the path reports `max(X~, 0)`. Robust
#'     near 0 for any `d`; its discretisation bias shrinks with the step.}
#'   \item{`"sqrt_euler"`}{the Euler scheme on `Y = sqrt(X)`, which follows
#'     `dY = ((theta[1] - theta[2] Y^2 - theta[3]^2 / 4) / (2 Y)) dt +
#'     (theta[3] / 2) dW`, reporting `X = Y^2`. It needs a positive `x0`,
#'     and it **fails** whenever a path comes near 0, which it does often
#'     unless `d` is well above 2: the drift term divides by `Y` and throws
#'     `Y` far away, the more so for shorter steps. Kept for comparison. A
#'     run is flagged with a warning of class `"quorrin_unstable_scheme"`
#'     when in some step the drift term alone moves `Y` by more than
#'     `Y + sqrt(theta[1] delta) + theta[3] sqrt(delta)`: over a step the
#'     process can lower `sqrt(X)` by at most `sqrt(X)` and its drift can
#'     raise it by at most `sqrt(theta[1] delta)`, and
#'     `theta[3] sqrt(delta)` is two standard deviations of the noise of
#'     `Y`, so such a step moved `Y` further than the process itself
#'     plausibly moves.}
#' }
#' `"qe"`, `"euler"` and `"sqrt_euler"` draw no random numbers of their
#' own: the same `eps` always gives the same paths, on any platform with
#' the same C library, in any number of blocks. Under [streams()] every
#' scheme's results are the same on every platform.
#'
#' Values that leave double precision are not refused when they come from
#' the arithmetic itself: a huge but finite drift can carry a path to `Inf`
#' (IEEE overflow), and a path at `Inf` can go on to `NaN` in later steps;
#' the paths are returned with a warning of class `"quorrin_overflow"`.
#'
#' @section Fitted to today's curve:
#' With a `curve`, the result is the CIR++ short rate
#' `r(t) = X(t) + phi(t)`, with `phi(t) = f(0, t) - f_X(0, t)` the curve's
#' instantaneous forward rate less that of the unshifted model started at
#' `x0`, so that the model's bond prices at time 0 are the curve's for every
#' maturity (see the section of the same name in [sim_ou()]). `X` stays
#' non-negative, but `r` does not: where the curve's forward rates fall
#' below those of the unshifted model, `phi` is negative and so can be the
#' rate. The shift is kept in the paths' record, and [bond_prices()] uses
#' the CIR++ closed form.
#'
#' @inheritParams sim_ou
#' @param x0 Value at time 0: a non-negative finite number (positive for the
#'   square-root Euler scheme) for every scenario, or a vector of `n` of
#'   them, one per scenario. Under R's generators the scenarios are then
#'   simulated in groups of equal start value: for every scheme but the exact
#'   one, column `j` is the path a call with `x0[j]` alone gives it for the
#'   same shocks; the exact scheme draws its variates group after group.
#'   Under per-scenario streams (`rng = streams(...)`) with `scenarios`,
#'   also one value per listed scenario, in their order (`length(scenarios)`
#'   values); a vector of `n` is then one per scenario of the set, from which
#'   the listed ones are taken (so when `scenarios` lists all `n`, a vector of
#'   `n` is read this way). Both give the listed scenarios' columns of the
#'   full set; the model record holds the values as given.
#' @param theta The three model parameters, finite numbers: `theta[1] >= 0`,
#'   the constant part of the drift (per time unit); `theta[2]`, the speed of
#'   mean reversion (per time unit); `theta[3] >= 0`, the volatility (per
#'   square root of a time unit). The exact scheme needs a non-zero
#'   `theta[2]`, a positive `theta[3]`, and parameters for which its
#'   transition law stays in double range (its scale `c` a normal double,
#'   the degrees of freedom `d` and the noncentrality `x0 / c` at most
#'   `1e300`); `"qe"` and `"euler"` take any speed and any volatility up to
#'   `1e100`.
#' @param eps Standard normal shocks, one row per step and one column per
#'   scenario, as [shocks()] or [correlated_shocks()] return them; `NULL`
#'   (the default) draws them with [shocks()]. Not used by the exact scheme
#'   when `d <= 1` (see Details).
#' @param method The scheme: `"exact"`, `"qe"`, `"euler"` or `"sqrt_euler"`.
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
#'
#' # d = 4 * 0.00225 / 0.1^2 = 0.9: the exact scheme cannot use the shocks,
#' # the QE scheme keeps their correlation with the equity factor.
#' set.seed(2)
#' rho <- matrix(c(1, -0.5, -0.5, 1), 2)
#' eps <- correlated_shocks(1000, 5, 1/12, rho)
#' qe <- sim_cir(1000, 5, 1/12, 0.01, c(0.00225, 0.5, 0.1), eps = eps[[1]],
#'               method = "qe")
#' cor(as.vector(diff(qe)), as.vector(eps[[2]]))  # negative
#' @export
sim_cir <- function(n, horizon, delta, x0, theta, eps = NULL,
                    method = c("exact", "qe", "euler", "sqrt_euler"),
                    chunk_size = NULL, curve = NULL, rng = NULL, scenarios = NULL,
                    threads = NULL) {
  simulate_call(cir_on_grid, list(x0 = x0, theta = theta, method = method), n, horizon, delta,
                list(eps = eps, chunk_size = chunk_size, curve = curve, rng = rng,
                     scenarios = scenarios, threads = threads),
                cir_start_rule, sys.call())
}
