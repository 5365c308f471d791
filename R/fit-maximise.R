# Numerical maximisation of a log-likelihood, shared by the estimators
# without a closed form.
#
# The estimators hand over the log-likelihood as a function of unconstrained
# parameters (logarithms of positive parameters, logits of probabilities),
# so that every point the optimiser tries is a valid model. The objective is
# kept finite: where the log-likelihood is not finite (an underflow far from
# the optimum) it is replaced by a very low value, so the optimiser backs
# off without a warning. The covariance matrix is the inverse of the
# observed information, the Hessian of the negative log-likelihood, taken by
# finite differences in the unconstrained parameters and carried to the
# natural ones by the delta method.

# `...` carries fields for callers that catch the failure, such as the
# optimiser's last point.
fit_failure <- function(message, call, ...) {
  stop(errorCondition(message, ..., class = "quorrin_fit_failure", call = call))
}

# A fit returned although the maximisation stopped short of an interior
# maximum (an iteration limit, a parameter at its bound).
fit_not_converged <- function(message, call) {
  warning(warningCondition(message, class = c("quorrin_fit_not_converged", "quorrin_fit_warning"),
                           call = call))
}

# Maximises `loglik(par)` from `start`. `natural(par)` gives the natural
# parameters (named) and `jacobian(par)` the matrix of their derivatives by
# the unconstrained ones. Returns the estimates, their covariance matrix,
# the maximum and the optimiser's report. `upper` bounds the unconstrained
# parameters from above (NULL: no bound) and `iterations` caps the
# optimiser's iterations per run. Reaching that cap is an error, or with
# `limit_warns` a warning and the last point. A failure carries the
# optimiser's last point as `par`.
maximise_loglik <- function(loglik, start, natural, jacobian, call, upper = NULL,
                            iterations = 1000, limit_warns = FALSE) {
  worst <- -1e300
  objective <- function(par) {
    value <- loglik(par)
    if (is.finite(value)) -value else -worst
  }
  # Scale by the log-likelihood at the start, so that the optimiser's
  # tolerances mean the same for short and long series.
  scale <- max(1, abs(loglik(start)))
  scaled <- function(par) objective(par) / scale
  control <- list(eval.max = 2 * iterations, iter.max = iterations)
  run <- function(from) {
    # Without a bound, nlminb() is called as it always was (its bounded
    # variant takes other steps).
    if (is.null(upper)) return(stats::nlminb(from, scaled, control = control))
    stats::nlminb(pmin(from, upper), scaled, control = control, upper = upper)
  }
  result <- run(start)
  # A false convergence report (code 8 and its kin) often comes from the
  # noise of numerical gradients near the optimum; one restart from there
  # settles it or confirms the failure.
  if (result$convergence != 0) result <- run(result$par)
  value <- loglik(result$par)
  # nlminb() codes 9 and 10: the evaluation or iteration limit.
  limited <- result$convergence != 0 && grepl("limit", result$message, fixed = TRUE)
  if ((result$convergence != 0 && !(limited && limit_warns)) || !is.finite(value)) {
    fit_failure(sprintf(paste("The maximisation of the likelihood did not converge (%s); the",
                              "data may not identify the model."), result$message), call,
                par = result$par)
  }
  if (limited) {
    fit_not_converged(sprintf(paste("The maximisation of the likelihood stopped at its limit of",
                                    "%d iterations (%s): the fit is its last point, not a",
                                    "maximum, and its standard errors are not available."),
                              iterations, result$message), call)
  }
  estimate <- natural(result$par)
  at_bound <- !is.null(upper) && any(result$par >= upper - 1e-8)
  if (limited || at_bound) {
    # No observed information away from an interior maximum.
    covariance <- matrix(NA_real_, length(estimate), length(estimate))
    dimnames(covariance) <- list(names(estimate), names(estimate))
  } else {
    hessian <- numerical_hessian(objective, result$par)
    covariance <- information_inverse(hessian, jacobian(result$par), names(estimate), call)
  }
  list(estimate = estimate, vcov = covariance, loglik = value, at_bound = at_bound,
       optimisation = list(iterations = result$iterations, evaluations = result$evaluations,
                           message = result$message, par = result$par))
}

# The covariance matrix of the natural parameters from the Hessian of the
# negative log-likelihood in the unconstrained ones. A Hessian that is not
# positive definite (a maximum on the edge of the parameter space) gives NA
# entries and a warning.
information_inverse <- function(hessian, jacobian, parameter_names, call) {
  hessian <- (hessian + t(hessian)) / 2
  inverse <- tryCatch(chol2inv(chol(hessian)), error = function(e) NULL)
  if (is.null(inverse)) {
    warning(warningCondition(paste("The observed information is not positive definite: the",
                                   "maximum lies on the edge of the parameter space, so",
                                   "standard errors are not available."),
                             class = "quorrin_fit_warning", call = call))
    inverse <- matrix(NA_real_, nrow(hessian), ncol(hessian))
  }
  covariance <- jacobian %*% inverse %*% t(jacobian)
  dimnames(covariance) <- list(parameter_names, parameter_names)
  covariance
}

# Central second differences of `f` at `par` with step h in every
# coordinate: 2 k^2 evaluations for k parameters.
numerical_hessian <- function(f, par, h = 1e-4) {
  k <- length(par)
  at <- function(i, si, j = 0, sj = 0) {
    p <- par
    p[i] <- p[i] + si * h
    if (j > 0) p[j] <- p[j] + sj * h
    f(p)
  }
  centre <- f(par)
  hessian <- matrix(0, k, k)
  for (i in seq_len(k)) {
    hessian[i, i] <- (at(i, 1) - 2 * centre + at(i, -1)) / h^2
    for (j in seq_len(i - 1)) {
      hessian[i, j] <- hessian[j, i] <-
        (at(i, 1, j, 1) - at(i, 1, j, -1) - at(i, -1, j, 1) + at(i, -1, j, -1)) / (4 * h^2)
    }
  }
  hessian
}
