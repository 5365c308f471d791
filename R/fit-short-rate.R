#' A simulated monthly short rate
#'
#' Twenty years of monthly values of a short rate, for the examples of
#' [fit_ou()] and [fit_cir()]. The series is simulated, not observed: it
#' was drawn with the exact scheme of [sim_cir()] from `x0 = 0.03` with
#' `theta = c(0.6 * 0.04, 0.6, 0.08)` (long-run mean 4%, speed 0.6 a year,
#' volatility 0.08) and rounded to six decimals, by the script
#' `tools/make-short-rate.R` of the package sources.
#'
#' @format A time series ([ts()]) of 241 rates (decimal fractions, 0.03 is
#'   3%), monthly (`frequency = 12`), from time 0 to 20 years.
#' @source Simulated with Quorrin; see the description.
#' @examples
#' plot(short_rate)
#' fit_cir(short_rate)$theta
"short_rate"
