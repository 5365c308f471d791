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

fit_failure <- function(message, call) {
  stop(errorCondition(message, class = "quorrin_fit_failure", call = call))
}

# Maximises `loglik(par)` from `start`. `natural(par)` gives the natural
# parameters (named) and `jacobian(par)` the matrix of their derivatives by
# the unconstrained ones. Returns the estimates, their covariance matrix,
# the maximum and the optimiser's report.
maximise_loglik <- function(loglik, start, natural, jacobian, call) {
  worst <- -1e300
  objective <- function(par) {
    value <- loglik(par)
    if (is.finite(value)) -value else -worst
  }
  # Scale by the log-likelihood at the start, so that the optimiser's
  # tolerances mean the same for short and long series.
  scale <- max(1, abs(loglik(start)))
  scaled <- function(par) objective(par) / scale
  result <- stats::nlminb(start, scaled, control = list(eval.max = 2000, iter.max = 1000))
  # A false convergence report (code 8 and its kin) often comes from the
  # noise of numerical gradients near the optimum; one restart from there
  # settles it or confirms the failure.
  if (result$convergence != 0) {
    result <- stats::nlminb(result$par, scaled, control = list(eval.max = 2000, iter.max = 1000))
  }
  value <- loglik(result$par)
  if (result$convergence != 0 || !is.finite(value)) {
    fit_failure(sprintf(paste("The maximisation of the likelihood did not converge (%s); the",
                              "data may not identify the model."), result$message), call)
  }
  hessian <- numerical_hessian(objective, result$par)
  estimate <- natural(result$par)
  covariance <- information_inverse(hessian, jacobian(result$par), names(estimate), call)
  list(estimate = estimate, vcov = covariance, loglik = value,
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
