#' Closed-form model prices of quoted instruments
#'
#' Prices the instruments of a set of quotes ([swaption_quotes()],
#' [cap_quotes()], [option_quotes()]) in a declared model, by its closed
#' forms: one price per quote, per unit of notional, in the quotes' order.
#' The prices are risk-neutral: a model's real-world `premium` is not used.
#' Options are priced in the quotes' market: an asset model whose `S0` (1
#' unless given) or `dividend` is not the quotes' `spot` or `dividend` is
#' refused with a classed error, and so by [calibrate()].
#'
#' \describe{
#'   \item{Short rates, [ou_model()] and [cir_model()]}{Payer and receiver
#'     swaptions, caps and floors, at any strike. A model with a `curve`
#'     (Vasicek++, i.e. Hull-White with constant parameters, and CIR++)
#'     discounts on that curve, which its shift fits exactly; a model
#'     without one on its own bond prices. Zero-coupon bond options are in
#'     closed form (Vasicek: Black's formula on the bond with its Gaussian
#'     log volatility; CIR: the noncentral chi-square form of Cox,
#'     Ingersoll and Ross), caps (floors) are portfolios of bond puts
#'     (calls), and payer (receiver) swaptions are sums of bond puts (calls)
#'     by Jamshidian's decomposition. The decomposition needs the fixed
#'     leg's coupon bond, paying `K / frequency` at each date and 1 more at
#'     the last, to cross 1 at a single state: each bond price
#'     `A_j exp(-B_j x)` falls with the state `x` and `B_j` rises with the
#'     date, so by Descartes' rule of signs for sums of exponentials it does
#'     whenever the last cash flow `1 + K / frequency` is positive, even
#'     where a strike below 0 makes the coupons before it negative: the
#'     decomposition holds at every such strike, with no integral needed.
#'     Where `1 + K / frequency <= 0` (or, for CIR, where the coupon bond is
#'     at most 1 at the state 0, its lowest) the coupon bond never exceeds
#'     1: the payer is always exercised and worth the forward swap
#'     `A (S - K)`, the receiver 0; likewise a caplet whose
#'     `1 + K / frequency <= 0` is worth its forward and the floorlet 0.
#'     The route is chosen quote by quote. [cir_model()] without a
#'     curve keeps its rate at or above 0, so a floor or receiver swaption
#'     struck at 0 or below, worth 0 whatever the parameters, is refused
#'     (`"quorrin_outside_law"`, `"quorrin_not_supported"`); CIR++ prices
#'     it.}
#'   \item{Assets, [gbm_model()]}{Options: the model's `S0`, `sigma`,
#'     `dividend` and jumps, discounted on the quotes' curve. Without jumps
#'     Black-Scholes; with log-normal jumps Merton's series, a Poisson
#'     mixture of Black-Scholes prices summed until the Poisson tail beyond
#'     the last term has mass below 1e-16 (which bounds the omitted terms by
#'     1e-16 times the forward or the strike); with double-exponential jumps
#'     Kou's price, computed from the closed-form characteristic function of
#'     the log price by the quadrature of [heston_call()], to its
#'     tolerance (one evaluation per expiry and quadrature panel for all
#'     strikes), a route that stays in double range where the series in Kou's Hh functions overflow
#'     (it multiplies by `exp((sigma eta_up)^2 T / 2)`). Kou's model needs
#'     `eta_up > 1`, a finite expected jump factor, and `sigma > 0`.}
#'   \item{[g2_model()]}{Caps and floors as bond puts and calls, and payer
#'     and receiver swaptions at any strike by Brigo and Mercurio's
#'     one-dimensional integral over one factor, discounted on the model's
#'     curve. Given that factor, the coupon bond crosses 1 at a single level
#'     of the other whenever the last cash flow `1 + K / frequency` is
#'     positive (as for the short rates above); a strike below 0 (negative
#'     coupons before the last) finds that level by Newton's steps on its
#'     concave form. A swaption whose last cash flow is 0 or below is always
#'     exercised and priced in closed form.}
#'   \item{[heston_model()]}{Options by the characteristic function, as
#'     [heston_call()] (with jumps, Bates), puts by parity, discounted on the
#'     quotes' curve.}
#'   \item{[inflation_model()]}{Zero-coupon and year-on-year caplets and
#'     floorlets ([inflation_quotes()]): Black's formula on the mean of the
#'     index ratio under the nominal forward measure (with Jarrow and
#'     Yildirim's convexity term) and its log variance, discounted on the
#'     nominal curve; the nominal rate is `nominal` (deterministic on the
#'     quotes' curve unless given) and the drivers' correlations `cor`.}
#' }
#'
#' @param model A declared model: [ou_model()], [cir_model()], [g2_model()],
#'   [gbm_model()], [heston_model()] or [inflation_model()].
#' @param quotes Quotes of instruments the model prices.
#' @param ... Not used.
#' @return A numeric vector of prices, one per quote.
#' @seealso [calibrate()] to fit a model to quotes.
#' @examples
#' today <- zero_curve(c(1, 2, 5, 10, 20), yields = c(0.02, 0.022, 0.025, 0.027, 0.028))
#' hw <- ou_model(c(0, 0.1, 0.01), x0 = 0, curve = today)
#' swaptions <- swaption_quotes(c(1, 5), c(2, 5), vol = matrix(0.01, 2, 2), curve = today)
#' cbind(market = swaptions$price, model = model_price(hw, swaptions))
#' calls <- option_quotes(1, c(90, 110), vol = 0.2, spot = 100, curve = today)
#' model_price(gbm_model(0.2, S0 = 100), calls) - calls$price
#' @export
model_price <- function(model, quotes, ...) UseMethod("model_price")

#' @export
model_price.default <- function(model, quotes, ...) {
  refuse("model", paste("a declared model made by ou_model(), cir_model(), g2_model(),",
                        "gbm_model() or heston_model()"), model, sys.call())
}
