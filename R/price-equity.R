# Closed-form prices of European options on an asset following geometric
# Brownian motion, with log-normal (Merton 1976) or double-exponential
# (Kou 2002) jumps. Each takes the forward F = S0 exp(-q T) / P(0, T),
# the discount factor P = P(0, T), the strike, expiry and omega (1 call,
# -1 put), vectors over the quotes.

black_scholes_price <- function(forward, strike, discount, sigma, expiry, omega) {
  discount * black_value(forward, strike, sigma * sqrt(expiry), omega)
}

# Merton: given n jumps in (0, T) the log price is normal with variance
# sigma^2 T + n sigma_jump^2 and the forward F exp(-lambda k T) (1 + k)^n,
# k = mu_jump; the price is the Poisson(lambda T) mixture of the Black
# prices. The terms beyond n weigh at most F P(N' > n) for calls (N'
# Poisson with mean lambda (1 + k) T) and K P(N > n) for puts, so the sum
# stops where both tails are below 1e-16.
merton_price <- function(forward, strike, discount, sigma, expiry, omega, jumps) {
  k <- jumps$mu_jump
  vapply(seq_along(forward), function(i) {
    mean <- jumps$lambda * expiry[i]
    last <- max(stats::qpois(1e-16, mean, lower.tail = FALSE),
                stats::qpois(1e-16, mean * (1 + k), lower.tail = FALSE))
    n <- 0:last
    weights <- stats::dpois(n, mean)
    f_n <- forward[i] * exp(-jumps$lambda * k * expiry[i] + n * log1p(k))
    s_n <- sqrt(sigma^2 * expiry[i] + n * jumps$sigma_jump^2)
    discount[i] * sum(weights * black_value(f_n, strike[i], s_n, omega[i]))
  }, 0)
}

# Kou: the characteristic function of X = log(S_T / F),
#   phi(u) = exp(T [-i u (sigma^2 / 2 + lambda zeta) - sigma^2 u^2 / 2
#                   + lambda (p eta1 / (eta1 - i u) + (1 - p) eta2 / (eta2 + i u) - 1)]),
# zeta = p eta1 / (eta1 - 1) + (1 - p) eta2 / (eta2 + 1) - 1, inverted by
# the quadrature every model with a characteristic function shares
# (fourier_call(), fourier.R): each strike to its own tolerance, the
# characteristic function evaluated once per expiry and quadrature panel
# for the strikes that use it; the put by parity. Without a diffusion (sigma = 0) |phi| falls
# to exp(-lambda T), not to 0, and the integral has no cut: refused.
kou_price <- function(forward, strike, discount, sigma, expiry, omega, jumps, call) {
  if (!(sigma > 0)) {
    bad_argument(paste("Kou's option price by the characteristic function needs a diffusion,",
                       "`sigma` > 0: without one the integral does not converge."), call)
  }
  price <- numeric(length(forward))
  for (t in unique(expiry)) {
    at <- which(expiry == t)
    f <- forward[at[1]]
    p <- discount[at[1]]
    phi_x <- kou_characteristic(sigma, t, jumps)
    calls <- fourier_call(function(u) exp(1i * u * log(f)) * phi_x(u), strike[at], t,
                          -log(p) / t)
    price[at] <- pmax(ifelse(omega[at] > 0, calls, calls - p * (f - strike[at])), 0)
  }
  price
}

kou_characteristic <- function(sigma, expiry, jumps) {
  p <- jumps$p_up
  lambda <- jumps$lambda
  # eta / (eta - z), 1 for an infinite rate (jumps of size 0)
  ratio <- function(eta, z) if (is.infinite(eta)) 1 + 0 * z else eta / (eta - z)
  zeta <- p * ratio(jumps$eta_up, 1) + (1 - p) * ratio(jumps$eta_down, -1) - 1
  function(u) {
    i <- complex(imaginary = 1)
    jump_part <- lambda * (p * ratio(jumps$eta_up, i * u) +
                             (1 - p) * ratio(jumps$eta_down, -i * u) - 1)
    exp(expiry * (-i * u * (sigma^2 / 2 + lambda * zeta) - sigma^2 * u^2 / 2 + jump_part))
  }
}

# Model prices of option quotes for a geometric Brownian motion with
# parameters sigma, S0, dividend and jumps.
equity_quote_prices <- function(parameters, quotes, call) {
  frame <- checked_quotes(quotes, "quorrin_option_quotes", call)
  check_quote_market(parameters, quotes, call)
  expiry <- frame$expiry
  p <- frame$discount
  forward <- parameters$S0 * exp(-parameters$dividend * expiry) / p
  omega <- ifelse(frame$right == "call", 1, -1)
  jumps <- parameters$jumps
  sigma <- parameters$sigma
  if (is.null(jumps) || jumps$lambda == 0) {
    return(black_scholes_price(forward, frame$strike, p, sigma, expiry, omega))
  }
  if (jumps$model == "lognormal") {
    return(merton_price(forward, frame$strike, p, sigma, expiry, omega, jumps))
  }
  if (!(jumps$eta_up > 1)) {
    bad_argument(sprintf(paste("Kou's model prices options only for `eta_up` > 1, a finite",
                               "expected jump factor; the jumps have eta_up = %s."),
                         format(jumps$eta_up)), call)
  }
  kou_price(forward, frame$strike, p, sigma, expiry, omega, jumps, call)
}

# stats::integrate(), whose failure (a divergent or roundoff-bound
# integral, for parameters far outside any market's) ends in a classed
# error naming what was being computed.
checked_integral <- function(f, lower, upper, rel_tol, what) {
  tryCatch(stats::integrate(f, lower, upper, rel.tol = rel_tol, subdivisions = 1000L)$value,
           error = function(e) {
             stop(errorCondition(sprintf(paste("The integral of %s failed (%s): the model's",
                                               "parameters are too extreme for it."),
                                         what, conditionMessage(e)),
                                 class = c("quorrin_numerical_failure", "quorrin_bad_argument"),
                                 call = NULL))
           })
}

# Option prices rest on the spot and the dividend yield: a model's S0 (1
# unless given) and dividend must be the quotes', or its prices are those
# of another market.
check_quote_market <- function(parameters, quotes, call) {
  spot <- attr(quotes, "spot")
  dividend <- attr(quotes, "dividend")
  same <- function(a, b) isTRUE(abs(a - b) <= 1e-12 * max(1, abs(b)))
  if (!same(parameters$S0, spot) || !same(parameters$dividend, dividend)) {
    bad_argument(sprintf(paste("The model has S0 = %s and dividend = %s, the quotes spot = %s",
                               "and dividend = %s: options are priced in the quotes' market,",
                               "so declare the model with S0 = %s and dividend = %s."),
                         format(parameters$S0), format(parameters$dividend), format(spot),
                         format(dividend), format(spot), format(dividend)), call)
  }
  invisible(parameters)
}
