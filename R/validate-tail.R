# The tail rows of validate(): for each asset and exchange rate, the largest
# deflated value over the scenarios at each time point, against what its
# model's own law allows among that many scenarios.
#
# X = D(t) V(t) / V(0), the deflated self-financing value over today's, is a
# positive martingale of mean 1, and for every p >= 1 where its p-th moment
# is finite, P(X > c) <= E[X^p] / c^p (Markov's inequality on X^p). The
# tail bound of a value c is the smallest such bound over p (p = 1 alone,
# 1 / c, for a model that gives no higher moment). Among n scenarios the
# largest value exceeds c with a probability of at most n times that bound,
# and over the k time points with a sampling error k n times: the row's
# p-value is min(1, k n bound(largest)) at its worst time point. The
# z of the row is the normal score with the same two-sided tail, so that
# the row's bound is qnorm(1 - (1 - level) / (2 m)) over its m = k n values
# as for every row. An outlier scenario or an explosive path carries a value
# that its law makes too unlikely among n draws; a correct set passes with a
# probability of at least `level`.

# The law of the deflated value's powers: list(log_moment = function(p, t)
# log E[X(t)^p] at times t, upper = the supremum of the p with a finite
# moment, note), or NULL when the model gives none (the methods at the end of
# model-*.R).
martingale_power <- function(model, name, scenario) UseMethod("martingale_power")

#' @export
martingale_power.default <- function(model, name, scenario) NULL

# log E[Y^p] - p log E[Y], with Y a jump's factor, per unit of intensity,
# for the jump laws of jumps_lognormal() and jumps_double_exp(): the term
# the jumps add to log E[X^p] per unit of time, lambda (E[Y^p] - 1 -
# p (E[Y] - 1)). Its `upper` is the supremum of the p with E[Y^p] finite.
jump_power <- function(jumps) {
  if (is.null(jumps) || jumps$lambda == 0) return(list(rate = function(p) 0 * p, upper = Inf))
  lambda <- jumps$lambda
  if (jumps$model == "lognormal") {
    m <- jumps$mu_jump
    s2 <- jumps$sigma_jump^2
    moment <- function(p) exp(p * log1p(m) + p * (p - 1) * s2 / 2)
    return(list(rate = function(p) lambda * (moment(p) - 1 - p * m), upper = Inf))
  }
  up <- jumps$eta_up
  down <- jumps$eta_down
  q <- jumps$p_up
  moment <- function(p) q * up / (up - p) + (1 - q) * down / (down + p)
  list(rate = function(p) lambda * (moment(p) - 1 - p * (moment(1) - 1)), upper = up)
}

# The log of the tail bound of c at times t: min over p in [1, upper) of
# log E[X^p] - p log c.
log_tail_bound <- function(law, c, t) {
  vapply(seq_along(c), function(i) {
    if (!(c[i] > 1)) return(0)
    lc <- log(c[i])
    markov <- -lc
    if (is.null(law)) return(markov)
    upper <- min(law$upper, 1e4)
    # Inside the domain: a moment that is finite at `upper` itself is not known to be.
    top <- if (is.finite(law$upper)) 1 + (upper - 1) * (1 - 1e-6) else upper
    if (!(top > 1)) return(markov)
    f <- function(p) {
      v <- law$log_moment(p, t[i]) - p * lc
      if (is.finite(v)) v else .Machine$double.xmax
    }
    best <- stats::optimize(f, c(1, top))
    min(markov, best$objective, f(top))
  }, 0)
}

tail_rows <- function(context, results, level) {
  parts <- list()
  n <- context$n
  for (key in grep("^martingale:", names(results), value = TRUE)) {
    result <- results[[key]]
    if (is.null(result$reference)) next
    name <- sub("^martingale:", "", key)
    law <- martingale_power(simulated_model(context, name), name, context$model)
    x <- result$largest / result$start
    random <- context$times > context$times[1]
    log_tail <- log_tail_bound(law, x, context$times)
    log_tail[!random] <- 0
    # The normal score whose two-sided tail is the bound.
    z <- -stats::qnorm(pmin(log_tail - log(2), log(0.5)), log.p = TRUE)
    m <- max(sum(random), 1) * n
    worst <- which.max(z)
    bound <- stats::qnorm(1 - (1 - level) / (2 * m))
    detail <- data.frame(time = context$times, estimate = x, expected = 1, std_error = NA_real_,
                         z = z, bound = bound, scenario = context$scenario[result$column])
    note <- sprintf("largest deflated value / today's (scenario %s); %s",
                    format(detail$scenario[worst]),
                    if (is.null(law)) "Markov's bound (no higher moment known)" else law$note)
    row <- check_row("tail", name, context$times[worst], x[worst], 1, NA_real_, z[worst], bound,
                     p_value = bonferroni_p(z[worst], m), note = note)
    row$lower <- row$upper <- NA_real_
    parts[[length(parts) + 1]] <- list(row = row, detail = detail)
  }
  parts
}
