#' Correlated standard normal shocks for several risk factors
#'
#' Draws one shock matrix per risk factor, each in the layout of [shocks()],
#' such that in every step and scenario the shocks of the factors are
#' standard normal with correlation matrix `cor`. This is how a short rate
#' and an equity index, say, are driven together: pass the first matrix as
#' `eps` to [sim_cir()] and the second to [sim_gbm()].
#'
#' With `L` the lower triangular Cholesky factor of `cor`
#' (`L %*% t(L) = cor`) and `Z[[1]], ..., Z[[k]]` independent shock matrices
#' drawn one after the other by [shocks()], factor `f` gets
#' `L[f, 1] * Z[[1]] + ... + L[f, f] * Z[[f]]`. The first factor is
#' therefore the first independent draw itself, `shocks(n, horizon, delta)`
#' after the same seed, when `cor[1, 1]` is exactly 1.
#'
#' The correlation reaches the paths only through a scheme that reads the
#' shocks. The exact scheme of [sim_cir()] does not read them when its
#' degrees of freedom `d = 4 theta[1] / theta[3]^2` are at most 1: it then
#' draws its own variates, ignores `eps` with a warning of class
#' `"quorrin_unused_shocks"`, and the rate is independent of the other
#' factors. Use `sim_cir(method = "qe")` there, which is driven by `eps` in
#' every regime.
#'
#' @inheritParams shocks
#' @param cor Correlation matrix of the risk factors: a numeric, symmetric,
#'   positive definite matrix with a unit diagonal (checked to within
#'   `100 * .Machine$double.eps`). Its column names, or else its row names,
#'   name the result.
#' @return A list of `nrow(cor)` numeric matrices, each of
#'   `length(time_grid(horizon, delta)) - 1` rows and `n` columns.
#' @examples
#' set.seed(1)
#' rho <- matrix(c(1, -0.3, -0.3, 1), 2, dimnames = list(NULL, c("rate", "equity")))
#' eps <- correlated_shocks(1000, horizon = 1, delta = 1/12, cor = rho)
#' names(eps)
#' cor(as.vector(eps$rate), as.vector(eps$equity))  # about -0.3
#' @export
correlated_shocks <- function(n, horizon, delta, cor, chunk_size = NULL, rng = NULL,
                              scenarios = NULL, threads = NULL) {
  call <- sys.call()
  if (!is.null(rng) || !is.null(scenarios)) {
    return(engine_correlated(n, horizon, delta, cor, chunk_size, rng, scenarios, threads,
                             call))
  }
  n <- check_scenarios(n, call)
  grid <- grid_of(horizon, delta, call)
  factor <- cholesky_factor(cor, call)
  check_result_size(grid$steps, n, NULL, call)
  check_threads_given(threads, call)
  chunk_size <- check_chunk_size(chunk_size, n, call)
  factors <- run_blocks(correlated_kernel, n, chunk_size,
                        list(steps = grid$steps, factor = factor))
  names(factors) <- if (!is.null(colnames(cor))) colnames(cor) else rownames(cor)
  factors
}

# The k independent matrices are drawn one after the other and each factor
# then replaces its own draws (see the routine), so the call holds only its
# result.
correlated_kernel <- function(n, shared, columns) {
  .Call(`_Quorrin_rnormcorrelated`, n, shared$steps, shared$factor)
}

# The lower triangular Cholesky factor of a checked correlation matrix.
cholesky_factor <- function(cor, call) {
  expected <- "a symmetric positive definite correlation matrix with a unit diagonal"
  if (!(is.matrix(cor) && is.numeric(cor) && nrow(cor) == ncol(cor) && nrow(cor) >= 1)) {
    refuse("cor", paste("a square numeric matrix:", expected), cor, call)
  }
  tolerance <- 100 * .Machine$double.eps
  values <- unname(cor)
  if (!all(is.finite(values))) {
    bad_argument("`cor` must hold finite numbers only.", call)
  }
  if (any(abs(values - t(values)) > tolerance)) {
    bad_argument("`cor` must be symmetric.", call)
  }
  if (any(abs(diag(values) - 1) > tolerance)) {
    bad_argument("`cor` must have 1 in every diagonal element.", call)
  }
  upper <- tryCatch(chol(values), error = function(e) NULL)
  if (is.null(upper)) {
    bad_argument("`cor` must be positive definite.", call)
  }
  t(upper)
}
