# Closed forms of inflation instruments in the Jarrow-Yildirim model: an
# index I against a Gaussian real short rate r (ou_model(), Hull-White with
# constant parameters under a curve) and a Gaussian nominal short rate n
# (the scenario's domestic ou_model(), or rates deterministic on a curve).
#
# Under the nominal T-forward measure the forward index
# I(t) P_r(t, T) / P_n(t, T) is a martingale whose log volatility over the
# drivers (index, real, nominal) is (s_I, -s_r B_r(T - t), s_n B_n(T - t)),
# B_k(u) = (1 - exp(-k u)) / k. The ratio I(T) / I(S), S < T, is then
# log-normal under that measure: its mean is the forward ratio
# P_r(0, T) P_n(0, S) / (P_r(0, S) P_n(0, T)) times exp(c), the
# convexity term
#   c = int_0^S s_r (B_r(T - t) - B_r(S - t))
#         (rho_Ir s_I - s_r B_r(S - t) + rho_nr s_n B_n(S - t)) dt,
# and its log variance is that of the difference of the two forward
# indices' logs (Brigo and Mercurio, Interest Rate Models, 2006, ch. 15).
# The integrals are taken by Gauss-Legendre quadrature, exact to rounding
# for these smooth integrands.

# Nodes and weights of Gauss-Legendre quadrature on [0, 1] (Golub-Welsch).
legendre_nodes <- local({
  nodes <- NULL
  function() {
    if (is.null(nodes)) {
      n <- 48
      k <- seq_len(n - 1)
      jacobi <- matrix(0, n, n)
      jacobi[cbind(k, k + 1)] <- jacobi[cbind(k + 1, k)] <- k / sqrt(4 * k^2 - 1)
      e <- eigen(jacobi, symmetric = TRUE)
      nodes <<- list(x = (e$values + 1) / 2, w = e$vectors[1, ]^2)
    }
    nodes
  }
})

# int_0^upper f(t, end) dt for each upper bound at once: f takes the
# matrix of the nodes t (a row per bound) and the bounds' `end` values.
legendre_integral <- function(f, upper, end = upper) {
  q <- legendre_nodes()
  t <- outer(upper, q$x)
  upper * as.vector(f(t, end) %*% q$w)
}

jy_b <- function(kappa, u) if (kappa > 0) -expm1(-kappa * u) / kappa else u

# A Gaussian short rate's part of the closed forms: its speed, volatility
# and today's discount factors (its curve's, or its own bond prices).
gaussian_rate_terms <- function(model) UseMethod("gaussian_rate_terms")

#' @export
gaussian_rate_terms.default <- function(model) NULL

inflation_correlation_names <- c("index_real", "nominal_real", "nominal_index")

# The market of the closed forms: the index's volatility, the real and the
# nominal rates' terms and the correlation matrix of the three drivers.
inflation_market <- function(model, nominal, cor, call) {
  nominal_terms <- if (inherits(nominal, "quorrin_curve")) {
    list(kappa = 0, sigma = 0, today = function(t) curve_discount(nominal, t))
  } else if (is_declared_model(nominal) && !is.null(gaussian_rate_terms(nominal))) {
    check_short_rate_record(nominal, "ou_model()", call)
    gaussian_rate_terms(nominal)
  } else {
    refuse("nominal", "the nominal short rate, a model made by ou_model(), or a zero curve",
           nominal, call)
  }
  real <- unclass(model)$real
  check_short_rate_record(real, "ou_model()", call)
  rho <- stats::setNames(numeric(3), inflation_correlation_names)
  if (!is.null(cor)) {
    if (!is.numeric(cor) || is.null(names(cor)) || !all(names(cor) %in% names(rho)) ||
        anyDuplicated(names(cor)) || !all(is.finite(cor)) || any(abs(cor) > 1)) {
      refuse("cor", paste("NULL or correlations in [-1, 1] named among", paste0("\"",
             inflation_correlation_names, "\"", collapse = ", ")), cor, call)
    }
    rho[names(cor)] <- cor
  }
  c_matrix <- matrix(c(1, rho[["index_real"]], rho[["nominal_index"]],
                       rho[["index_real"]], 1, rho[["nominal_real"]],
                       rho[["nominal_index"]], rho[["nominal_real"]], 1), 3, 3)
  if (min(eigen(c_matrix, symmetric = TRUE, only.values = TRUE)$values) < -1e-12) {
    bad_argument(paste("`cor` must give a positive semi-definite correlation matrix of the",
                       "index's, the real and the nominal rates' drivers."), call)
  }
  list(sigma = unclass(model)$parameters$sigma, real = gaussian_rate_terms(real),
       nominal = nominal_terms, cor = c_matrix)
}

# The market of an inflation factor of a scenario model: its nominal rate
# the domestic one, the correlations those of the model's drivers.
scenario_inflation_market <- function(scenario, name, call) {
  drivers <- c(paste0(name, c(".index", ".real")), scenario$domestic)
  cor <- scenario$cor[drivers, drivers]
  inflation_market(scenario$factors[[name]], scenario$factors[[scenario$domestic]],
                   c(index_real = cor[1, 2], nominal_real = cor[2, 3], nominal_index = cor[1, 3]),
                   call)
}

# The law of I(T) / I(S) under the nominal T-forward measure, S in [0, T)
# (S = 0: the index over today's): its forward without and with the
# convexity term and its log variance.
inflation_ratio_law <- function(market, S, T) {
  n <- max(length(S), length(T))
  S <- rep_len(S, n)
  T <- rep_len(T, n)
  s_i <- market$sigma
  r <- market$real
  nom <- market$nominal
  cm <- market$cor
  # the forward index's log volatilities over the three drivers at the
  # nodes t (a matrix), for the payment times `end`
  vol <- function(t, end) {
    list(s_i, -r$sigma * jy_b(r$kappa, end - t), nom$sigma * jy_b(nom$kappa, end - t))
  }
  quadratic <- function(a, b) {
    total <- 0
    for (j in 1:3) for (k in 1:3) total <- total + cm[j, k] * a[[j]] * b[[k]]
    total
  }
  var_t <- legendre_integral(function(t, end) quadratic(vol(t, end), vol(t, end)), T)
  var_s <- legendre_integral(function(t, end) quadratic(vol(t, end), vol(t, end)), S)
  cross <- legendre_integral(function(t, end) quadratic(vol(t, T), vol(t, end)), S)
  convexity <- legendre_integral(function(t, end) {
    r$sigma * (jy_b(r$kappa, T - t) - jy_b(r$kappa, end - t)) *
      (cm[1, 2] * s_i - r$sigma * jy_b(r$kappa, end - t) +
         cm[2, 3] * nom$sigma * jy_b(nom$kappa, end - t))
  }, S)
  forward <- r$today(T) * nom$today(S) / (r$today(S) * nom$today(T))
  if (!all(is.finite(c(var_t, var_s, cross, convexity, forward)))) {
    stop(errorCondition(paste("The index ratio's law overflows at these volatilities (its",
                              "variance or convexity term is not finite): lower them."),
                        class = c("quorrin_numerical_failure", "quorrin_bad_argument"),
                        call = NULL))
  }
  list(forward = forward, mean = forward * exp(convexity), convexity = convexity,
       variance = pmax(var_t + var_s - 2 * cross, 0), discount = nom$today(T))
}

#' Inflation swap rates of the Jarrow-Yildirim model
#'
#' The fair fixed rates of zero-coupon and year-on-year inflation swaps in
#' an [inflation_model()], from today's real and nominal curves and, for
#' year-on-year swaps, the model's convexity term.
#'
#' A zero-coupon swap of maturity `T` exchanges `I(T) / I(0) - 1` for
#' `(1 + K)^T - 1` at `T`: `K(T) = (P_r(0, T) / P_n(0, T))^(1 / T) - 1`,
#' `P_r` the real curve (the real rate's, see [ou_model()]) and `P_n` the
#' nominal one, whatever the volatilities. A year-on-year swap pays
#' `I(t_i) / I(t_{i-1}) - 1` against `K / frequency` at each date
#' `t_i = i / frequency` up to `T`; its rate is
#' `sum P_n(0, t_i) (E_i - 1) / sum P_n(0, t_i) / frequency`, `E_i` the
#' mean of the ratio under the nominal `t_i`-forward measure: the forward
#' ratio `P_r(0, t_i) P_n(0, t_{i-1}) / (P_r(0, t_{i-1}) P_n(0, t_i))`
#' times `exp(c_i)`, with Jarrow and Yildirim's convexity term
#' `c_i = int_0^{t_{i-1}} s_r (B_r(t_i - t) - B_r(t_{i-1} - t)) (rho_Ir s_I
#' - s_r B_r(t_{i-1} - t) + rho_nr s_n B_n(t_{i-1} - t)) dt`,
#' `B_k(u) = (1 - exp(-k u)) / k` (Brigo and Mercurio, 2006, ch. 15).
#'
#' @param model An [inflation_model()], or a [scenario_model()] with one:
#'   then its domestic short rate is the nominal rate and its correlation
#'   matrix gives `cor`.
#' @param maturity Swap maturities `T`: positive, for year-on-year swaps
#'   whole numbers of periods `1 / frequency`.
#' @param type `"zero_coupon"` or `"year_on_year"`.
#' @param nominal For an inflation model: the nominal short rate, a
#'   declared [ou_model()] (its curve, or its own bond prices, discount),
#'   or a [zero_curve()] of deterministic nominal rates.
#' @param cor For an inflation model: `NULL` (independent drivers) or
#'   correlations named among `"index_real"` (the index's and the real
#'   rate's drivers), `"nominal_real"` and `"nominal_index"`; missing ones
#'   are 0.
#' @param frequency Year-on-year payments a time unit.
#' @param factor For a scenario model, `NULL` (its only inflation factor)
#'   or the factor's name.
#' @return A numeric vector of swap rates, one per maturity.
#' @seealso [inflation_quotes()] for caps and floors.
#' @examples
#' nominal <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.027))
#' real_curve <- zero_curve(c(1, 5, 10), yields = c(0.005, 0.008, 0.01))
#' cpi <- inflation_model(0.01, index0 = 100,
#'                        real = ou_model(c(0, 0.2, 0.008), x0 = 0, curve = real_curve))
#' inflation_swap_rates(cpi, c(1, 5, 10), nominal = nominal)
#' inflation_swap_rates(cpi, c(1, 5, 10), "year_on_year", nominal = nominal,
#'                      cor = c(index_real = 0.3))
#' @export
inflation_swap_rates <- function(model, maturity, type = c("zero_coupon", "year_on_year"),
                                 nominal = NULL, cor = NULL, frequency = 1, factor = NULL) {
  call <- sys.call()
  type <- check_choice(type, "type", c("zero_coupon", "year_on_year"), call)
  market <- inflation_market_of(model, nominal, cor, factor, call)
  if (!is.numeric(maturity) || length(maturity) == 0 || !is.null(dim(maturity))) {
    refuse("maturity", "a vector of positive finite times", maturity, call)
  }
  check_times(maturity, "maturity", call)
  if (type == "zero_coupon") {
    return((market$real$today(maturity) / market$nominal$today(maturity))^(1 / maturity) - 1)
  }
  frequency <- check_frequency(frequency, call)
  check_periods(maturity, "maturity", frequency, 1, call)
  periods <- round(maturity * frequency)
  if (max(periods) > max_inflation_periods) {
    bad_argument(sprintf(paste("A year-on-year swap of %s periods is beyond the %s this function",
                               "prices; give maturities of at most %s."),
                         whole_number(max(periods)), whole_number(max_inflation_periods),
                         format(max_inflation_periods / frequency)), call)
  }
  # every swap's legs from the periods up to the longest, once
  dates <- seq_len(max(periods)) / frequency
  law <- inflation_ratio_law(market, dates - 1 / frequency, dates)
  legs <- cumsum(law$discount * (law$mean - 1))
  annuities <- cumsum(law$discount) / frequency
  (legs / annuities)[periods]
}

max_inflation_periods <- 1e5

# The market of an inflation model (with `nominal` and `cor`) or of a
# scenario model's inflation factor.
inflation_market_of <- function(model, nominal, cor, factor, call) {
  if (inherits(model, "quorrin_scenario_model")) {
    if (!is.null(nominal) || !is.null(cor)) {
      bad_argument(paste("A scenario model gives the nominal rate and the correlations itself:",
                         "drop `nominal` and `cor`."), call)
    }
    return(scenario_inflation_market(model, inflation_factor(model, factor, call), call))
  }
  if (!(inherits(model, "quorrin_model_inflation") && is_declared_model(model))) {
    refuse("model", "a model made by inflation_model(), or a scenario_model() with one",
           model, call)
  }
  if (is.null(nominal)) {
    bad_argument(paste("Give `nominal`, the nominal short rate (an ou_model()) or the nominal",
                       "zero curve, beside the inflation model."), call)
  }
  inflation_market(model, nominal, cor, call)
}

# The inflation factor of a scenario model: `factor`, or its only one.
inflation_factor <- function(scenario, factor, call) {
  roles <- vapply(scenario$factors, factor_role, "")
  indices <- names(roles)[roles == "index"]
  if (is.null(factor) && length(indices) == 1) factor <- indices
  if (!(is.character(factor) && length(factor) == 1 && factor %in% indices)) {
    refuse("factor", sprintf("the name of an inflation factor of the model (%s)",
                             if (length(indices)) paste0("\"", indices, "\"", collapse = ", ")
                             else "it has none"), factor, call)
  }
  nominal <- scenario$factors[[scenario$domestic]]
  if (is.null(gaussian_rate_terms(nominal))) {
    stop(errorCondition(paste("The closed forms of inflation instruments need a Gaussian",
                              "nominal rate: make the domestic short rate an ou_model()."),
                        class = c("quorrin_not_supported", "quorrin_bad_argument"),
                        call = call))
  }
  factor
}

# Inflation caplets and floorlets (inflation_quotes()): P_n(0, T) times
# Black's value of the ratio I(T) / I(S) on its mean under the nominal
# T-forward measure, with its log variance. `nominal` is the nominal short
# rate (an ou_model()) or NULL, rates deterministic on the quotes' curve;
# `cor` as inflation_swap_rates() takes it.
#' @rdname model_price
#' @param nominal For an [inflation_model()]: `NULL` (nominal rates
#'   deterministic on the quotes' curve) or the nominal short rate, a
#'   declared [ou_model()].
#' @param cor For an [inflation_model()]: `NULL` (independent drivers) or
#'   the correlations [inflation_swap_rates()] takes.
#' @export
model_price.quorrin_model_inflation <- function(model, quotes, nominal = NULL, cor = NULL, ...) {
  call <- sys.call()
  frame <- checked_quotes(quotes, "quorrin_inflation_quotes", call)
  if (is.null(nominal)) nominal <- attr(quotes, "curve")
  market <- inflation_market(model, nominal, cor, call)
  inflation_caplet_prices(market, frame)
}

inflation_caplet_prices <- function(market, frame) {
  law <- inflation_ratio_law(market, frame$start, frame$maturity)
  omega <- ifelse(frame$right == "cap", 1, -1)
  law$discount * black_value(law$mean, (1 + frame$strike)^(frame$maturity - frame$start),
                             sqrt(law$variance), omega)
}

# The index's volatility and the real rate's, and, held unless freed, the
# real rate's speed.
#' @export
calibration_terms.quorrin_model_inflation <- function(model) {
  m <- unclass(model)
  real <- m$real
  check_short_rate_record(real, "ou_model()", sys.call(-1))
  theta <- unclass(real)$parameters$theta
  list(values = c(sigma = m$parameters$sigma, real_sigma = theta[3], real_kappa = theta[2]),
       kinds = list(sigma = "positive", real_sigma = "positive", real_kappa = "positive"),
       held = "real_kappa",
       rebuild = function(v) {
         model$parameters$sigma <- v[["sigma"]]
         level <- if (theta[2] != 0) theta[1] / theta[2] else 0
         model$real$parameters$theta <- c(level * v[["real_kappa"]], v[["real_kappa"]],
                                          v[["real_sigma"]])
         model
       })
}

# price_mc() of inflation quotes (see price_mc()): each quote's deflated
# payoff D(T) max(omega (I(T) / I(S) - (1 + K)^(T - S)), 0) on the set's
# inflation factor, and the closed form of the set's model.
#' @export
mc_repricing.quorrin_inflation_quotes <- function(quotes, set, scenario, factor, call) {
  name <- inflation_factor(scenario, factor, call)
  frame <- checked_quotes(quotes, "quorrin_inflation_quotes", call)
  deflator <- rate_values(set$deflator)
  times <- path_times(set$deflator)
  index <- rate_values(set[[name]])
  payoffs <- vapply(seq_len(nrow(frame)), function(i) {
    end <- grid_row(times, frame$maturity[i], "maturity", call)
    begin <- grid_row(times, frame$start[i], "start", call)
    omega <- if (frame$right[i] == "cap") 1 else -1
    strike <- (1 + frame$strike[i])^(frame$maturity[i] - frame$start[i])
    deflator[end, ] * pmax(omega * (index[end, ] / index[begin, ] - strike), 0)
  }, numeric(ncol(deflator)))
  model <- if (is.null(scenario$start)) {
    inflation_caplet_prices(scenario_inflation_market(scenario, name, call), frame)
  } else {
    rep(NA_real_, nrow(frame))
  }
  list(payoffs = payoffs, model = model)
}
