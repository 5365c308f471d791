#' Closed-form credit prices of a default intensity
#'
#' The prices today of a [credit_model()] whose intensity is independent of
#' the short rate, discounted by the survival curve's zero curve `P(0, T)`:
#' \describe{
#'   \item{`survival`}{`S(0, T) = E[exp(-integral of lambda)]`, today's
#'     survival curve (the CIR++ shift fits it at every maturity);}
#'   \item{`zero_recovery`}{the zero-coupon bond that pays 1 at `T` if the
#'     name survives and nothing otherwise, `P(0, T) S(0, T)`;}
#'   \item{`market_value_recovery`}{the zero-coupon bond under recovery of
#'     market value (at default it keeps the fraction `recovery` of its
#'     value just before), `P(0, T) E[exp(-(1 - R) integral of lambda)]`,
#'     exact in CIR++: `(1 - R) x` is a CIR process of parameters
#'     `((1 - R) theta1, theta2, sqrt(1 - R) theta3)` from `(1 - R) x0`, so
#'     the price is `P(0, T) S(0, T)^(1 - R) P_c(T) / P_x(T)^(1 - R)` with
#'     `P_x` and `P_c` the closed-form bond prices of the unshifted
#'     processes `x` and `(1 - R) x`; it is not `P(0, T) S(0, T)^(1 - R)`,
#'     which ignores the intensity's convexity;}
#'   \item{`credit_spread`}{that bond's yield over the zero curve's,
#'     `-log(market_value_recovery / (P(0, T))) / T`;}
#'   \item{`cds_spread`}{the par spread of the credit default swap to `T`,
#'     priced as [survival_curve()] prices it (its recovery and premium
#'     frequency), the curve's own spreads at its maturities.}
#' }
#' With the intensity correlated with the short rate none of these is a
#' closed form: given a [scenario_model()] whose credit factor `factor` has
#' a non-zero correlation with the domestic rate's drivers,
#' `credit_prices()` refuses with an error of class `"quorrin_not_supported"`;
#' price from the scenarios instead (for the zero-recovery bond the mean of
#' `set$deflator[k, ] * set[["name.survival"]][k, ]` at the row `k` of `T`).
#'
#' @param model A [credit_model()], or a [scenario_model()] holding one.
#' @param maturities Maturities `T`: positive numbers of at most 1000.
#' @param factor With a scenario model, `NULL` (its only credit factor) or
#'   the credit factor's name.
#' @return A data frame with one row per maturity: `maturity`, `survival`,
#'   `zero_recovery`, `market_value_recovery`, `credit_spread` and
#'   `cds_spread`.
#' @seealso [credit_model()], [survival_curve()].
#' @examples
#' today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
#' survival <- survival_curve(c(1, 5, 10), c(0.006, 0.01, 0.012), 0.4, today)
#' credit <- credit_model(cir_model(c(0.002, 0.3, 0.03), x0 = 0.002, curve = survival))
#' credit_prices(credit, c(1, 5, 10))
#' @export
credit_prices <- function(model, maturities, factor = NULL) {
  call <- sys.call()
  maturities <- check_maturities(maturities, call)
  check_cds_maturities(maturities, call)
  if (inherits(model, "quorrin_scenario_model")) model <- uncorrelated_credit(model, factor, call)
  if (!inherits(model, "quorrin_model_credit")) {
    refuse("model", "a credit_model(), or a scenario_model() holding one", model, call)
  }
  intensity <- credit_intensity(model)
  curve <- unclass(intensity)$shift$curve
  loss <- 1 - unclass(model)$parameters$recovery
  p <- unclass(intensity)$parameters
  scaled <- intensity
  scaled$parameters <- list(x0 = loss * p$x0,
                            theta = c(loss * p$theta[1], p$theta[2], sqrt(loss) * p$theta[3]))
  log_bond <- function(m) {
    terms <- affine_terms(m, maturities)
    terms$log_a - terms$b * unclass(m)$parameters$x0
  }
  survival <- discount(curve, maturities)
  nominal <- discount(curve$curve, maturities)
  log_spread <- loss * (log(survival) - log_bond(intensity)) + log_bond(scaled)
  data.frame(maturity = maturities, survival = survival, zero_recovery = nominal * survival,
             market_value_recovery = nominal * exp(log_spread),
             credit_spread = -log_spread / maturities,
             cds_spread = cds_par_spreads(curve, maturities))
}

# The credit factor of a scenario model, refused where it is correlated
# with the domestic short rate.
uncorrelated_credit <- function(scenario, factor, call) {
  roles <- vapply(scenario$factors, factor_role, "")
  credits <- names(roles)[roles == "credit"]
  if (is.null(factor)) {
    if (length(credits) != 1) {
      bad_argument(sprintf("The model has %s: name one with `factor =`.",
                           count_of(length(credits), "credit factor")), call)
    }
    factor <- credits
  }
  if (!(is.character(factor) && length(factor) == 1 && factor %in% credits)) {
    refuse("factor", "the name of a credit factor of the model", factor, call)
  }
  drivers <- scenario$drivers
  own <- drivers$driver[drivers$factor == factor]
  rate <- drivers$driver[drivers$factor %in% scenario$domestic]
  if (any(scenario$cor[own, rate] != 0)) {
    stop(errorCondition(sprintf(paste(
      "The intensity of `%s` is correlated with the domestic short rate, so its credit prices",
      "have no closed form here: price them from the scenarios (the mean of",
      "deflator * %s.survival for the zero-recovery bond)."), factor, factor),
      class = c("quorrin_not_supported", "quorrin_bad_argument"), call = call))
  }
  scenario$factors[[factor]]
}
