#' Quorrin: exact scenario simulation of rates and asset prices
#'
#' Quorrin simulates many scenario paths at once of the stochastic processes
#' used in financial modelling. Its routines are written in C++ and draw every
#' random number from R's own generators, so a result follows [set.seed()]
#' bit for bit.
#'
#' @section The grid and the shocks:
#' Every simulation runs on the grid of [time_grid()]: time points `0`,
#' `delta`, `2 * delta`, ..., as many as the integer part of
#' `horizon / delta + 1`. A simulator returns a time series matrix ([ts()])
#' with one row per time point and one column per scenario. The diffusion
#' shocks are a matrix with one row per step and one column per scenario,
#' drawn by [shocks()], or by [correlated_shocks()] for several risk factors
#' driven together; every simulator draws them itself when its `eps` is
#' `NULL`. Time is in any unit (years in the examples): drifts and
#' intensities are per unit, volatilities per square root of a unit.
#'
#' @section The models:
#' \describe{
#'   \item{Ornstein-Uhlenbeck (Vasicek), [sim_ou()]}{
#'     \deqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3\,dW_t}{dX = (theta[1] - theta[2] X) dt + theta[3] dW}
#'     Gaussian, mean-reverting to `theta[1] / theta[2]`; can become
#'     negative.}
#'   \item{Cox-Ingersoll-Ross, [sim_cir()]}{
#'     \deqn{dX_t = (\theta_1 - \theta_2 X_t)\,dt + \theta_3\sqrt{X_t}\,dW_t}{dX = (theta[1] - theta[2] X) dt + theta[3] sqrt(X) dW}
#'     mean-reverting to `theta[1] / theta[2]` and never negative; the
#'     process stays away from 0 when `2 theta[1] >= theta[3]^2`.}
#'   \item{Black-Karasinski, [sim_bk()]}{
#'     \deqn{d\log r_t = (\theta_1 - \theta_2 \log r_t)\,dt + \theta_3\,dW_t}{d log r = (theta[1] - theta[2] log r) dt + theta[3] dW}
#'     log-normal: `log r` is the Ornstein-Uhlenbeck process, so the rate
#'     is never negative; no bond prices in closed form.}
#'   \item{Geometric Brownian motion, [sim_gbm()]}{
#'     \deqn{dS_t = \mu S_t\,dt + \sigma S_t\,dW_t}{dS = mu S dt + sigma S dW}
#'     with `mu` and `sigma` that may change by step and by scenario,
#'     stepped exactly in the logarithm:
#'     `log S(t + delta) = log S(t) + (mu - sigma^2 / 2) delta +
#'     sigma sqrt(delta) Z`.}
#'   \item{GBM with jumps, [sim_gbm()] with `jumps`}{
#'     \deqn{dS_t / S_{t-} = \mu\,dt + \sigma\,dW_t + (V - 1)\,dN_t}{dS / S(t-) = mu dt + sigma dW + (V - 1) dN}
#'     with `N` a Poisson process of intensity `lambda` and jump factors
#'     `V`: log-normal ([jumps_lognormal()], Merton) or with
#'     double-exponential `log(V)` ([jumps_double_exp()], Kou). The drift is
#'     not compensated: `E[S(t)] = S0 exp(mu t + lambda t (E[V] - 1))`;
#'     [jump_compensator()] gives `lambda (E[V] - 1)`.}
#'   \item{Heston and Bates, [sim_heston()]}{
#'     stochastic variance by Andersen's QE scheme with his martingale
#'     correction, with optional compensated jumps; European calls in
#'     closed form by [heston_call()].}
#' }
#'
#' @section Which scheme to use:
#' \describe{
#'   \item{`"exact"` (the default)}{samples the transition law of the
#'     process, so the paths have the right distribution at every time point
#'     whatever the step: use it for long steps (monthly or yearly) and
#'     whenever the distribution itself matters (tails, quantiles, option
#'     values). For Ornstein-Uhlenbeck it costs no more than Euler. For
#'     Cox-Ingersoll-Ross it draws chi-square (and sometimes Poisson)
#'     variates from R's generators besides the shocks, which makes it
#'     slower and means the paths depend on the generator's state, not only
#'     on `eps`; when `4 theta[1] / theta[3]^2 <= 1` it does not read `eps`
#'     at all (a given `eps` is then ignored with a warning of class
#'     `quorrin_unused_shocks`), so it cannot carry a correlation.}
#'   \item{`"qe"` (Cox-Ingersoll-Ross)}{Andersen's quadratic-exponential
#'     scheme: moment matched, a plain function of `eps` in every regime, so
#'     the rate keeps the correlation of [correlated_shocks()]; accurate at
#'     monthly steps and close at yearly ones.}
#'   \item{`"euler"`}{a plain function of the shocks: the same `eps` always
#'     gives the same paths, which suits common random numbers and
#'     sensitivities by finite differences. Its discretisation error is small
#'     only when the step is short against the time scale of mean reversion,
#'     `1 / theta[2]`. For Cox-Ingersoll-Ross it is the full-truncation
#'     Euler scheme on the rate, which stays sound near 0.}
#'   \item{`"sqrt_euler"` (Cox-Ingersoll-Ross)}{the Euler scheme on the
#'     square root of the rate. It explodes when a path comes near 0, where
#'     the square root's drift `(theta[1] - theta[3]^2 / 4) / (2 sqrt(X))`
#'     throws it far away (shorter steps make it worse); a run that shows it
#'     ends with a warning of class `quorrin_unstable_scheme`. Kept for
#'     comparison; prefer the others.}
#' }
#' Geometric Brownian motion has one scheme, exact for parameters that are
#' constant within each step; its jumps are drawn exactly for each step.
#'
#' @section Scenario sets:
#' A simulator's result is paths: a `ts` matrix of class `"quorrin_paths"`
#' that records the model that made it ([path_model()]). `print()` shows the
#' model, the grid and quantiles at a few time points in a screenful,
#' `summary()` the statistics at every time point as a data frame, `plot()`
#' a fan chart ([fan_chart()]); subsets, `window()`, `cbind()` of blocks and
#' arithmetic keep the grid (see [paths-methods] and [paths-subsets]).
#' [scenario_set()] bundles several factors of one grid and scenarios;
#' [as.data.frame.quorrin_set()] gives its long or wide data frame,
#' [write_scenarios()] a CSV or Parquet file with a header, written block by
#' block. [map_scenarios()] simulates and reduces a set block by block on
#' the future framework's workers, so that only what is kept comes back.
#' [interval_means()] gives conditional means of a sample within intervals.
#'
#' Finite inputs whose simulation leaves double precision (a huge drift,
#' dividend yield or volatility, a very long horizon) are not refused where
#' no closed form bounds them: every simulator, [simulate()] of a scenario
#' model and [total_return_index()] return the values IEEE arithmetic gives,
#' with one warning of class `"quorrin_overflow"` that says where they first
#' left double precision.
#'
#' @section Functions by task:
#' \describe{
#'   \item{Grids and shocks}{[time_grid()] the time points of a grid;
#'     [shocks()] standard normal shocks; [correlated_shocks()] shocks of
#'     several factors driven together; [streams()] per-scenario random
#'     streams, so that any scenario can be simulated alone, on any number
#'     of threads, with the same result.}
#'   \item{Simulators}{[sim_ou()] Ornstein-Uhlenbeck (Vasicek) short rates;
#'     [sim_cir()] Cox-Ingersoll-Ross short rates; [sim_bk()] Black-Karasinski
#'     short rates; [sim_g2()] G2++ two-factor
#'     Gaussian short rates fitted to a curve ([g2_model()] declared);
#'     [sim_gbm()] geometric
#'     Brownian motion, with jumps of [jumps_lognormal()] or
#'     [jumps_double_exp()] and their compensator [jump_compensator()];
#'     [sim_heston()] Heston and Bates, priced by [heston_call()] and
#'     declared as a factor by [heston_model()].}
#'   \item{Declared generator}{[scenario_model()] the factors of a scenario
#'     set, the correlation of their drivers and the measure, declared once
#'     from the declared models [ou_model()], [cir_model()], [bk_model()], [gbm_model()]
#'     [fx_model()] and [inflation_model()]; [simulate.quorrin_scenario_model()] its scenario set
#'     under either random source; [scenario_model_from()] the model a
#'     file's header records, and [read_scenarios()] the set a file holds.}
#'   \item{Paths and scenario sets}{[path_model()] the record of what made
#'     paths; print, summary and plot of paths ([paths-methods]) and their
#'     subsets, windows, binding and arithmetic ([paths-subsets]);
#'     [fan_chart()] a fan chart; [scenario_set()] several factors together;
#'     [as.data.frame.quorrin_set()] data frames; [write_scenarios()] CSV and
#'     Parquet files; [map_scenarios()] simulate and reduce block by block;
#'     [interval_means()] conditional means within intervals.}
#'   \item{Curves}{[zero_curve()] today's zero-coupon curve;
#'     [smith_wilson_curve()] the regulator's curve, Smith-Wilson to the
#'     UFR or from a last liquid forward rate; [discount()] and
#'     [forward()] its discount factors and forward rates, also the
#'     `curve` that [sim_ou()] and [sim_cir()] fit a short rate to.}
#'   \item{Credit}{[survival_curve()] today's survival curve from CDS
#'     spreads; [credit_model()] a CIR++ default intensity fitted to it as
#'     a factor of a scenario model; [credit_prices()] its closed forms.}
#'   \item{Bonds and discounting}{[bond_prices()] and [zero_yields()]
#'     zero-coupon bond prices and yields along short-rate paths;
#'     [coupon_bond_prices()] coupon bonds; [swap_rates()] and
#'     [swap_annuities()] par swap rates and annuities; their print and plot
#'     ([term-arrays]); [discount_factors()] the discount factors of
#'     short-rate paths; [total_return_index()] asset prices with dividends
#'     reinvested.}
#'   \item{Martingale tests}{[martingale_test()] whether deflated prices
#'     keep their expectation, with its print and plot methods.}
#'   \item{Validation}{[validate()] the evidence a reviewer asks of a
#'     scenario set, [report()] as a self-contained HTML page;
#'     [reduce_scenarios()] a weighted subset that represents a set, and
#'     [reduction_report()] what it preserves.}
#'   \item{Fitting models to data}{[fit_ou()], [fit_cir()], [fit_gbm()] and
#'     [fit_jumps()] maximum likelihood fits, whose results
#'     ([quorrin_fit]) work with coef(), vcov(), confint(), logLik(),
#'     summary() and simulate(); [short_rate] the data of their examples.}
#'   \item{Market quotes, prices and calibration}{[swaption_quotes()],
#'     [cap_quotes()], [option_quotes()] and [inflation_quotes()] quotes as
#'     data; [inflation_swap_rates()] the swap rates of an inflation model;
#'     [model_price()] closed-form prices of them in a declared model;
#'     [calibrate()] a model fitted to quotes; [price_mc()] the quotes
#'     repriced from a scenario set, against the closed forms.}
#' }
#'
#' @examples
#' set.seed(1)
#' rho <- matrix(c(1, -0.3, -0.3, 1), 2)
#' eps <- correlated_shocks(2000, horizon = 5, delta = 1/12, cor = rho)
#' rate <- sim_cir(2000, 5, 1/12, x0 = 0.02, theta = c(0.015, 0.5, 0.1), eps = eps[[1]])
#' index <- sim_gbm(2000, 5, 1/12, S0 = 100, mu = 0.05, sigma = 0.15, eps = eps[[2]],
#'                  jumps = jumps_double_exp(1, eta_up = 20, eta_down = 10, p_up = 0.4))
#'
#' # Built, printed, summarised, plotted
#' set <- scenario_set(rate = rate, equity = index)
#' set
#' summary(set, times = c(1, 5))
#' plot(set)
#'
#' # Exported: a long data frame, and a file that reads back to the last bit
#' head(as.data.frame(set))
#' if (requireNamespace("nanoparquet", quietly = TRUE)) {
#'   file <- tempfile(fileext = ".parquet")
#'   write_scenarios(set, file, format = "parquet", seed = 1)
#'   back <- nanoparquet::read_parquet(file)
#'   identical(back$value, as.data.frame(set)$value)
#' }
#'
#' # Reduced block by block: each scenario's 5-year discount factor
#' # (trapezoid rule on the monthly grid) and the index after 5 years.
#' reduce_block <- function(scenarios) {
#'   r <- sim_cir(length(scenarios), 5, 1/12, x0 = 0.02, theta = c(0.015, 0.5, 0.1))
#'   cbind(discount = exp(-(colSums(r) - (r[1, ] + r[61, ]) / 2) / 12),
#'         index = sim_gbm(length(scenarios), 5, 1/12, 100, r[-61, ] + 0.04, 0.15)[61, ])
#' }
#' if (requireNamespace("future.apply", quietly = TRUE) &&
#'     requireNamespace("progressr", quietly = TRUE)) {
#'   reduced <- map_scenarios(2000, chunk_size = 500, reduce_block)
#'   colMeans(reduced)
#' }
#' @useDynLib Quorrin, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom stats time window
"_PACKAGE"
