#' Fit geometric Brownian motion with jumps by maximum likelihood
#'
#' Estimates the drift, volatility and jump law of [sim_gbm()] with
#' `jumps` from prices observed on a grid of step `delta`. The log returns
#' are independent, each the sum of the diffusion step
#' `(mu - sigma^2 / 2) delta + sigma sqrt(delta) Z` and of the log sizes of
#' a Poisson number (mean `lambda delta`) of jumps. Their density is the
#' Poisson mixture over the number of jumps, summed up to the smallest
#' count `K` with `P(N > K) <= 1e-14` (at least 1), so what the truncation
#' leaves out adds at most `P(N > K) / (sigma sqrt(2 pi delta))` to the
#' density anywhere; the fit reports `K` and that bound in its element
#' `truncation`. Each term is exact: a normal density for log-normal jumps;
#' for double-exponential jumps a mixture of normal-plus-gamma densities in
#' closed form through the Hh functions of Kou (2002), evaluated by stable
#' recurrences to about 1e-12 relative accuracy.
#'
#' The drift `mu` is in the convention of [sim_gbm()]: not compensated for
#' the jumps, so the expected return is
#' `mu + lambda (E[V] - 1)`. The likelihood is maximised by [nlminb()] over
#' unconstrained parameters (`mu`, and the logarithms of `sigma`, `lambda`,
#' `1 + mu_jump`, `sigma_jump`, `eta_up`, `eta_down`, and the logit of
#' `p_up`), from a start that counts the returns beyond four robust
#' standard deviations as jumps. The covariance matrix is the inverse of the
#' observed information (numerical Hessian). The same data always give the
#' same fit.
#'
#' The intensity is bounded: `lambda delta`, the mean number of jumps per
#' step, is at most 5. On some series (often short ones) the likelihood
#' keeps rising as ever more, ever smaller jumps replace the diffusion
#' (`sigma` falling toward 0); such a fit stops at the bound with a warning
#' of class `"quorrin_fit_not_converged"`, and its covariance matrix is
#' `NA`. Each run of the optimiser is capped at 300 iterations; a fit that
#' reaches the cap is its last point, with the same warning and an `NA`
#' covariance matrix.
#'
#' The likelihood-ratio statistic against [fit_gbm()] tests `lambda = 0`,
#' a value on the edge of the parameter space at which the jump
#' parameters are not identified: its chi-square reference is only a rough
#' guide (a large statistic is still clear evidence of jumps).
#'
#' @inheritParams fit_gbm
#' @param law The law of the log jump sizes: `"lognormal"` (Merton, see
#'   [jumps_lognormal()]) or `"double_exp"` (Kou, see [jumps_double_exp()]).
#' @return A fitted model of class `"quorrin_fit"` (see [quorrin_fit]) with
#'   the coefficients `mu`, `sigma`, `lambda` and those of the law
#'   (`mu_jump`, `sigma_jump`, or `eta_up`, `eta_down`, `p_up`). Its
#'   elements `mu`, `sigma` and `jumps` (the law as [jumps_lognormal()] or
#'   [jumps_double_exp()] makes it) go straight to [sim_gbm()]. An error of
#'   class `"quorrin_fit_failure"` when the maximisation fails; a warning of
#'   class `"quorrin_fit_not_converged"` (also of class
#'   `"quorrin_fit_warning"`) when the intensity reaches its bound or the
#'   optimiser its iteration cap.
#' @examples
#' # The DAX, 1991-1998: daily closes, 260 trading days a year
#' dax <- EuStockMarkets[, "DAX"]
#' plain <- fit_gbm(dax)
#' merton <- fit_jumps(dax)
#' summary(merton)
#' # likelihood-ratio test of no jumps (lambda = 0 lies on the edge, so the
#' # chi-square p-value is only a rough guide), and AIC
#' lr <- 2 * (as.numeric(logLik(merton)) - as.numeric(logLik(plain)))
#' c(statistic = lr, p_value = pchisq(lr, df = 3, lower.tail = FALSE))
#' AIC(plain, merton)
#'
#' # Double-exponential jumps, on the first year
#' kou <- fit_jumps(window(dax, end = 1992.5), law = "double_exp")
#' kou$jumps
#' set.seed(1)
#' year <- simulate(kou, n = 5, horizon = 1)
#' @export
fit_jumps <- function(S, delta = NULL, law = c("lognormal", "double_exp")) {
  call <- sys.call()
  law <- check_choice(law, "law", c("lognormal", "double_exp"), call)
  data <- fit_data(S, delta, "S", call, positive = TRUE, what = "prices")
  delta <- data$delta
  returns <- log_returns(data$values)
  if (all_equal_returns(returns, data$values)) {
    bad_data(paste("`S` must vary in growth: its log returns are all equal (up to rounding),",
                   "which leaves no volatility."), call)
  }
  form <- jump_forms[[law]]
  start <- form$start(returns, delta)
  bound <- log(max_jump_rate / delta)
  K <- jump_terms(exp(start[3]) * delta)
  for (attempt in 1:6) {
    loglik <- function(par) {
      if (anyNA(par) || par[3] > bound) return(-Inf)
      p <- form$natural(par)
      sum(log_density_jumps(returns, p[["mu"]], p[["sigma"]], form$law(p), delta, K))
    }
    attempt_warnings <- list()
    result <- withCallingHandlers(
      maximise_within_bound(loglik, start, form, bound, call),
      warning = function(w) {
        attempt_warnings[[length(attempt_warnings) + 1]] <<- w
        invokeRestart("muffleWarning")
      })
    rate <- result$estimate[["lambda"]] * delta
    if (stats::ppois(K, rate, lower.tail = FALSE) <= jump_tail) break
    # The fitted intensity needs more terms than the start did: refit with
    # enough for twice that intensity, from the estimate.
    K <- jump_terms(2 * rate)
    start <- result$optimisation$par
  }
  # Only the warnings of the attempt that gives the fit.
  for (w in attempt_warnings) warning(w)
  if (result$at_bound) {
    fit_not_converged(sprintf(paste("The jump intensity reached its bound of %d jumps per step",
                                    "(lambda = %s): the likelihood keeps rising as ever more,",
                                    "ever smaller jumps take the place of the diffusion, so these",
                                    "data do not separate the two. The fit is the best within",
                                    "the bound, without standard errors; consider fit_gbm(),",
                                    "the other jump law or a longer series."),
                              max_jump_rate, format(result$estimate[["lambda"]], digits = 4)),
                      call)
  }
  estimate <- result$estimate
  s <- estimate[["sigma"]] * sqrt(delta)
  new_fit("jumps", estimate, result$vcov, result$loglik, data, call,
          method = sprintf("nlminb() on unconstrained parameters, %d iterations (%s)%s",
                           result$optimisation$iterations, result$optimisation$message,
                           if (result$at_bound) {
                             sprintf("; stopped at the bound of %d jumps per step",
                                     max_jump_rate)
                           } else ""),
          law = law, mu = estimate[["mu"]], sigma = estimate[["sigma"]],
          jumps = check_jump_law(form$law(estimate), call),
          truncation = list(max_jumps = K, bound = truncation_bound(rate, K, s)),
          optimisation = result$optimisation)
}

# The intensity is at most this many jumps per step on average: beyond it
# the many small jumps of a step are a second diffusion, not jumps, and the
# density's sum over the jump count would grow without end.
max_jump_rate <- 5L

# The maximum within lambda delta <= max_jump_rate. The unbounded optimiser
# runs first, so a fit whose maximum lies inside is what it always was;
# only one that runs into the bound is refitted with nlminb()'s own bound,
# which finds the best point on it.
maximise_within_bound <- function(loglik, start, form, bound, call) {
  near <- bound - log(1.01)
  upper <- replace(rep(Inf, length(start)), 3, bound)
  if (start[3] >= near) {
    # A refit from a fit on the bound.
    return(maximise_loglik(loglik, start, form$natural, form$jacobian, call, upper = upper,
                           iterations = jump_iterations, limit_warns = TRUE))
  }
  free_warnings <- list()
  free <- withCallingHandlers(
    tryCatch(maximise_loglik(loglik, start, form$natural, form$jacobian, call,
                             iterations = jump_iterations, limit_warns = TRUE),
             quorrin_fit_failure = function(e) e),
    warning = function(w) {
      free_warnings[[length(free_warnings) + 1]] <<- w
      invokeRestart("muffleWarning")
    })
  if (!inherits(free, "error")) {
    if (free$optimisation$par[3] < near) {
      for (w in free_warnings) warning(w)
      return(free)
    }
  } else if (free$par[3] < near) {
    stop(free)
  }
  maximise_loglik(loglik, start, form$natural, form$jacobian, call, upper = upper,
                  iterations = jump_iterations, limit_warns = TRUE)
}

# The iteration cap of each run of the optimiser.
jump_iterations <- 300L

# Start values shared by both laws: returns beyond four robust standard
# deviations from the median count as jumps (at least one).
jump_start <- function(returns, delta) {
  centre <- stats::median(returns)
  spread <- stats::mad(returns)
  if (!(spread > 0)) spread <- stats::sd(returns)
  outlying <- returns[abs(returns - centre) > 4 * spread] - centre
  lambda <- max(length(outlying), 1) / (length(returns) * delta)
  sigma <- spread / sqrt(delta)
  list(mu = centre / delta + sigma^2 / 2, sigma = sigma, lambda = lambda, sizes = outlying,
       spread = spread)
}

# For each law: the start (unconstrained), the natural parameters of an
# unconstrained vector, their derivatives, and the jump law of natural
# parameters.
jump_forms <- list(
  lognormal = list(
    start = function(returns, delta) {
      s <- jump_start(returns, delta)
      size_mean <- if (length(s$sizes) > 0) mean(s$sizes) else 0
      size_sd <- if (length(s$sizes) > 1) stats::sd(s$sizes) else 3 * s$spread
      c(s$mu, log(s$sigma), log(s$lambda), size_mean + size_sd^2 / 2, log(size_sd))
    },
    natural = function(par) {
      c(mu = par[1], sigma = exp(par[2]), lambda = exp(par[3]), mu_jump = expm1(par[4]),
        sigma_jump = exp(par[5]))
    },
    jacobian = function(par) diag(c(1, exp(par[2]), exp(par[3]), exp(par[4]), exp(par[5]))),
    law = function(p) {
      list(model = "lognormal", lambda = p[["lambda"]], mu_jump = p[["mu_jump"]],
           sigma_jump = p[["sigma_jump"]])
    }),
  double_exp = list(
    start = function(returns, delta) {
      s <- jump_start(returns, delta)
      up <- s$sizes[s$sizes > 0]
      down <- -s$sizes[s$sizes < 0]
      mean_up <- if (length(up) > 0) mean(up) else 3 * s$spread
      mean_down <- if (length(down) > 0) mean(down) else 3 * s$spread
      p_up <- min(max(length(up) / max(length(s$sizes), 1), 0.1), 0.9)
      c(s$mu, log(s$sigma), log(s$lambda), -log(mean_up), -log(mean_down), stats::qlogis(p_up))
    },
    natural = function(par) {
      c(mu = par[1], sigma = exp(par[2]), lambda = exp(par[3]), eta_up = exp(par[4]),
        eta_down = exp(par[5]), p_up = stats::plogis(par[6]))
    },
    jacobian = function(par) {
      p <- stats::plogis(par[6])
      diag(c(1, exp(par[2:5]), p * (1 - p)))
    },
    law = function(p) {
      list(model = "double_exp", lambda = p[["lambda"]], eta_up = p[["eta_up"]],
           eta_down = p[["eta_down"]], p_up = p[["p_up"]])
    }))
