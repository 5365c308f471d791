#' Jump compensator of a jump law
#'
#' The expected relative change of the price per time unit that the jumps
#' of a law add, `lambda (E[V] - 1)`, with `E[V]` the expected jump factor
#' (see [jumps]). [sim_gbm()] does not compensate its drift for the jumps,
#' so with `mu = r - jump_compensator(jumps)` the expected return is the
#' rate `r` and the price discounted at `r` is a martingale: the
#' risk-neutral drift. With constant parameters,
#' `E[S(t)] = S0 exp((mu + jump_compensator(jumps)) t)`.
#'
#' For the log-normal law `E[V] - 1 = mu_jump`; for the double-exponential
#' law `E[V] - 1 = p_up / (eta_up - 1) - (1 - p_up) / (eta_down + 1)`,
#' finite only for `eta_up > 1` (upward jumps with a mean log size below 1).
#'
#' @param jumps A jump law made by [jumps_lognormal()] or
#'   [jumps_double_exp()], `NULL` for no jumps, or paths of [sim_gbm()],
#'   whose record holds their jump law.
#' @return A single number, per time unit: 0 without jumps.
#' @examples
#' kou <- jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10, p_up = 0.4)
#' jump_compensator(kou)
#'
#' # A risk-neutral index at a 3% rate: E[exp(-0.03 t) S(t)] = S0
#' set.seed(1)
#' index <- sim_gbm(10000, horizon = 5, delta = 1/12, S0 = 100,
#'                  mu = 0.03 - jump_compensator(kou), sigma = 0.15, jumps = kou)
#' mean(exp(-0.03 * 5) * index[61, ])
#' jump_compensator(index)  # read from the paths' record
#' @export
jump_compensator <- function(jumps) {
  call <- sys.call()
  if (inherits(jumps, "quorrin_paths")) {
    record <- path_model(jumps)
    if (!inherits(record, "quorrin_model")) record <- list()
    jumps <- recorded_jumps(model_object(record), call)
  }
  if (is.null(jumps)) return(0)
  jumps <- check_jumps(jumps, call)
  if (jumps$model == "lognormal") return(jumps$lambda * jumps$mu_jump)
  if (jumps$eta_up <= 1) {
    bad_argument(sprintf(paste("`eta_up` = %s gives an infinite expected jump factor, so no",
                               "drift compensates the jumps; the compensator needs",
                               "`eta_up` > 1."), format(jumps$eta_up, digits = 15)), call)
  }
  # Written without E[V] itself, which would lose the digits of a factor
  # near 1, and finite for rates of Inf (no jumps in that direction).
  excess <- jumps$p_up / (jumps$eta_up - 1) - (1 - jumps$p_up) / (jumps$eta_down + 1)
  jumps$lambda * excess
}
