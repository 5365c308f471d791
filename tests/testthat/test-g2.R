# G2++: closed forms written here from Brigo and Mercurio (ch. 4, the
# two-additive-factor Gaussian model), with B(k, t) = (1 - exp(-k t)) / k:
#   V(t, T)  = s^2/a^2 [T - t + 2/a e^{-a(T-t)} - 1/(2a) e^{-2a(T-t)} - 3/(2a)]
#            + e^2/b^2 [same in b] + 2 rho s e/(a b) [T - t + (e^{-a(T-t)} - 1)/a
#              + (e^{-b(T-t)} - 1)/b - (e^{-(a+b)(T-t)} - 1)/(a + b)],
#   P(t, T)  = P(0, T)/P(0, t) exp(1/2 [V(t, T) - V(0, T) + V(0, t)]
#              - B(a, T - t) x(t) - B(b, T - t) y(t))       (x0 = y0 = 0),
#   E r(t)   = f(0, t) + s^2/2 B(a, t)^2 + e^2/2 B(b, t)^2 + rho s e B(a, t) B(b, t),
#   Var r(t) = s^2/(2a) (1 - e^{-2at}) + e^2/(2b) (1 - e^{-2bt})
#            + 2 rho s e/(a + b) (1 - e^{-(a+b)t}).

today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
g2p <- list(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7)
g2 <- function(n, horizon, delta, ...) {
  do.call(sim_g2, c(list(n, horizon, delta), g2p, list(curve = today, ...)))
}

bm_b <- function(k, t) (1 - exp(-k * t)) / k
bm_v <- function(tau, p = g2p) {
  with(p, {
    one <- function(k, s) s^2 / k^2 * (tau + 2 / k * exp(-k * tau) - exp(-2 * k * tau) / (2 * k) -
                                         3 / (2 * k))
    one(a, sigma) + one(b, eta) + 2 * rho * sigma * eta / (a * b) *
      (tau + (exp(-a * tau) - 1) / a + (exp(-b * tau) - 1) / b -
         (exp(-(a + b) * tau) - 1) / (a + b))
  })
}
bm_mean <- function(t, p = g2p) {
  with(p, forward(today, t) + sigma^2 / 2 * bm_b(a, t)^2 + eta^2 / 2 * bm_b(b, t)^2 +
         rho * sigma * eta * bm_b(a, t) * bm_b(b, t))
}
bm_var <- function(t, p = g2p) {
  with(p, sigma^2 / (2 * a) * (1 - exp(-2 * a * t)) + eta^2 / (2 * b) * (1 - exp(-2 * b * t)) +
         2 * rho * sigma * eta / (a + b) * (1 - exp(-(a + b) * t)))
}

test_that("bond prices at time 0 are the curve's, and later ones the closed form's", {
  maturities <- c(0.25, 1, 5, 10, 30)
  set <- g2(20, 5, 0.5, factors = TRUE, rng = streams(3))
  prices <- bond_prices(set, maturities)
  expect_equal(prices[1, 7, ], discount(today, maturities), tolerance = 1e-12,
               ignore_attr = TRUE)
  expect_equal(zero_yields(set, maturities)[1, 3, ], -log(discount(today, maturities)) /
                 maturities, tolerance = 1e-12, ignore_attr = TRUE)
  expect_equal(attr(prices, "initial_prices")["2", ],
               discount(today, 2 + maturities), tolerance = 1e-12, ignore_attr = TRUE)
  x <- unclass(set$x)
  y <- unclass(set$y)
  t <- 2
  row <- 5
  for (tau in maturities) {
    expected <- discount(today, t + tau) / discount(today, t) *
      exp((bm_v(tau) - bm_v(t + tau) + bm_v(t)) / 2 - bm_b(g2p$a, tau) * x[row, ] -
            bm_b(g2p$b, tau) * y[row, ])
    expect_equal(prices[row, , as.character(tau)], expected, tolerance = 1e-10,
                 ignore_attr = TRUE)
  }
  # A scenario set holding the rate first, with its ".x" and ".y".
  named <- scenario_set(rate = set$r, rate.x = set$x, rate.y = set$y)
  expect_identical(zero_yields(named, maturities), zero_yields(set, maturities))
  # Start values other than 0 move phi, not the prices at time 0.
  moved <- sim_g2(5, 2, 1, a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = 0.3,
                  curve = today, x0 = 0.01, y0 = -0.02, factors = TRUE, rng = streams(1))
  expect_equal(bond_prices(moved, maturities)[1, 2, ], discount(today, maturities),
               tolerance = 1e-12, ignore_attr = TRUE)
  expect_equal(unclass(moved$r)[1, ], rep(forward(today, 0), 5), tolerance = 1e-14)
})

test_that("the short rate alone cannot give G2++ bond prices", {
  rates <- g2(3, 1, 0.5, rng = streams(1))
  expect_error(bond_prices(rates, 1), class = "quorrin_unknown_model")
  expect_error(zero_yields(rates[, 1:2], 1), class = "quorrin_unknown_model")
})

test_that("the simulated law of r(t) and E[D(T)] are the closed forms' (1e5 scenarios)", {
  n <- 1e5
  cases <- list(list(delta = 1 / 12, horizon = 5, rng = streams(11)),
                list(delta = 1, horizon = 10, rng = streams(12)),
                list(delta = 1 / 12, horizon = 3, rng = NULL),
                list(delta = 1, horizon = 10, rng = NULL))
  set.seed(5)
  for (case in cases) {
    rates <- g2(n, case$horizon, case$delta, rng = case$rng, threads = 3)
    values <- unclass(rates)
    times <- seq(0, case$horizon, by = case$delta)
    for (t in unique(c(case$horizon / 2, case$horizon))) {
      r <- values[which.min(abs(times - t)), ]
      v <- bm_var(t)
      expect_lt(abs(mean(r) - bm_mean(t)) / sqrt(v / n), 4)
      expect_lt(abs(var(r) - v) / (v * sqrt(2 / (n - 1))), 4)
    }
    if (case$delta < 1) {
      # The trapezoid's error at monthly steps is far below the standard error.
      d <- discount_factors(rates, "trapezoid")[nrow(values), ]
      expect_lt(abs(mean(d) - discount(today, case$horizon)) / (sd(d) / sqrt(n)), 4)
    }
  }
})

test_that("the exact deflator has E[D(T)] = P(0, T) at any step, on both sources", {
  n <- 1e5
  # Large volatilities, where the trapezoid on yearly steps is biased.
  p <- list(a = 0.3, sigma = 0.02, b = 0.03, eta = 0.015, rho = 0.5)
  set.seed(6)
  for (case in list(list(1, streams(31)), list(1, NULL), list(1 / 12, streams(32)),
                    list(1 / 4, NULL))) {
    set <- do.call(sim_g2, c(list(n, 10, case[[1]]), p,
                             list(curve = today, deflator = TRUE, rng = case[[2]])))
    d <- unclass(set$deflator)[nrow(set$deflator), ]
    expect_lt(abs(mean(d) - discount(today, 10)) / (sd(d) / sqrt(n)), 4)
  }
  # The integral's normals take a stream of their own: r is the same.
  with <- g2(5, 2, 0.5, deflator = TRUE, rng = streams(4), factors = TRUE)
  expect_identical(unclass(with$x), unclass(g2(5, 2, 0.5, rng = streams(4), factors = TRUE)$x))
  expect_identical(unclass(with$r), unclass(g2(5, 2, 0.5, rng = streams(4))))
  expect_identical(unclass(with$deflator)[1, ], rep(1, 5))
})

test_that("the factors have the exact joint law of the step, correlation included", {
  n <- 1e5
  set <- g2(n, 1, 1, factors = TRUE, rng = streams(21))
  x <- unclass(set$x)[2, ]
  y <- unclass(set$y)[2, ]
  p <- g2p
  cxy <- p$rho * p$sigma * p$eta * bm_b(p$a + p$b, 1)
  vx <- p$sigma^2 * bm_b(2 * p$a, 1)
  vy <- p$eta^2 * bm_b(2 * p$b, 1)
  # Fisher's z of the sample correlation has standard error 1 / sqrt(n - 3).
  expect_lt(abs(atanh(cor(x, y)) - atanh(cxy / sqrt(vx * vy))) * sqrt(n - 3), 4)
  expect_identical(unclass(set$r)[2, ], (x + y) + (unclass(set$r)[2, ] - (x + y)))
})

test_that("under streams a scenario depends only on the seed and its number", {
  full <- g2(9, 2, 0.25, factors = TRUE, rng = streams(8), threads = 1)
  expect_identical(unclass(g2(9, 2, 0.25, rng = streams(8), threads = 3)), unclass(full$r))
  if (blocks_available()) {
    chunked <- g2(9, 2, 0.25, factors = TRUE, rng = streams(8), chunk_size = 4, threads = 2)
    for (name in c("r", "x", "y")) {
      expect_identical(unclass(chunked[[name]]), unclass(full[[name]]))
    }
  }
  subset <- g2(9, 2, 0.25, factors = TRUE, rng = streams(8), scenarios = c(7, 2))
  expect_identical(c(unclass(subset$y)), c(unclass(full$y)[, c(7, 2)]))
  expect_identical(path_model(subset$r)$scenarios, c(7L, 2L))
})

test_that("under streams each output is the same whichever others one walk writes beside it", {
  full <- g2(9, 2, 0.25, factors = TRUE, deflator = TRUE, rng = streams(8), threads = 1)
  columns <- function(name, at) unclass(full[[name]])[, at, drop = FALSE]
  cases <- expand.grid(factors = c(FALSE, TRUE), deflator = c(FALSE, TRUE), threads = c(1, 3),
                       subset = c(FALSE, TRUE))
  for (k in seq_len(nrow(cases))) {
    case <- cases[k, ]
    at <- if (case$subset) c(7, 2) else 1:9
    set <- g2(9, 2, 0.25, factors = case$factors, deflator = case$deflator,
              rng = streams(8), threads = case$threads, scenarios = if (case$subset) at)
    outputs <- c("r", if (case$factors) c("x", "y"), if (case$deflator) "deflator")
    if (length(outputs) == 1) set <- list(r = set)
    expect_identical(names(set), outputs)
    for (name in outputs) {
      expect_identical(unclass(set[[name]])[, , drop = FALSE], columns(name, at))
      expect_identical(is.null(path_model(set[[name]])), name != "r")
    }
    expect_identical(path_model(set$r)$scenarios, as.integer(at))
  }
})

test_that("a stream's paths are R's walk fed the stream's normals, z1 then z2 per step", {
  normals <- unclass(shocks(4, 6, 0.5, rng = streams(9)))
  odd <- seq(1, nrow(normals), by = 2)
  # The deflator's from substream 1, factor 2 of uncorrelated shocks.
  integral <- unclass(correlated_shocks(4, 3, 0.5, cor = diag(2), rng = streams(9))[[2]])
  walked <- g2(4, 3, 0.5, eps = list(x = normals[odd, ], y = normals[odd + 1, ],
                                     i = integral[, ]), factors = TRUE, deflator = TRUE)
  streamed <- g2(4, 3, 0.5, rng = streams(9), factors = TRUE, deflator = TRUE)
  for (name in c("r", "x", "y", "deflator")) {
    # The deflator's exp is the portable one under streams.
    expect_equal(unclass(walked[[name]])[], unclass(streamed[[name]])[], ignore_attr = TRUE,
                 tolerance = 1e-14)
  }
})

test_that("under R's generators a block draws its x normals, then its y normals", {
  set.seed(4)
  drawn <- g2(5, 2, 0.5, factors = TRUE)
  set.seed(4)
  zx <- shocks(5, 2, 0.5)
  zy <- shocks(5, 2, 0.5)
  given <- g2(5, 2, 0.5, eps = list(x = unclass(zx)[, ], y = unclass(zy)[, ]), factors = TRUE)
  expect_identical(drawn, given)
  # Chunks draw block by block, each from its own stream, reproducibly.
  if (blocks_available()) {
    set.seed(4)
    a <- g2(5, 2, 0.5, chunk_size = 2)
    set.seed(4)
    expect_identical(g2(5, 2, 0.5, chunk_size = 2), a)
  }
  # The short rate of a set is the rate alone, for the same draws.
  set.seed(4)
  expect_identical(g2(5, 2, 0.5), drawn$r)
})

test_that("known answers under streams (x, y and the deflator, two scenarios)", {
  set <- sim_g2(6, 1, 0.25, a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7,
                curve = today, factors = TRUE, deflator = TRUE, rng = streams(20240611),
                scenarios = c(6, 1))
  pinned <- function(x) c(unclass(x)[c(2, 5), ])
  expect_identical(pinned(set$x), c(-0x1.0715832a504bcp-9, -0x1.b6786319484cfp-10,
                                    -0x1.335916524c14p-8, -0x1.90f5b8410c168p-8))
  expect_identical(pinned(set$y), c(-0x1.8780aad431ce2p-11, -0x1.0533701e2b5fp-8,
                                    0x1.2dcfb16234052p-8, 0x1.9447a32f3e00ap-7))
  expect_identical(pinned(set$deflator), c(0x1.fdaab69881bf8p-1, 0x1.f6e00a529012bp-1,
                                           0x1.fd6963f76fe4p-1, 0x1.f42aa02eed253p-1))
})

test_that("bad parameters are refused, with the same class under both sources", {
  cases <- list(list(a = 0), list(a = -1), list(b = Inf), list(sigma = -0.01),
                list(eta = NA_real_), list(rho = 1.5), list(rho = c(0.1, 0.2)),
                list(x0 = Inf), list(y0 = "0"), list(x0 = 1e200), list(y0 = -2),
                # Variances beyond the doubles: the rates would be NaN.
                list(eta = 1.8e308), list(sigma = 1e160, deflator = TRUE),
                list(curve = NULL), list(curve = 0.02),
                list(factors = NA), list(deflator = 1), list(eps = list(x = matrix(0, 2, 3))),
                list(eps = list(x = matrix(0, 2, 3), y = matrix(0, 2, 3)), deflator = TRUE))
  refusal <- function(args) {
    condition <- tryCatch(do.call(sim_g2, args), error = identity)
    list(class = class(condition), message = conditionMessage(condition))
  }
  cases <- c(cases, list(list(n = 2e5, delta = 1 / 12, chunk_size = 1), list(horizon = -1),
                         list(n = 1.5)))
  for (case in cases) {
    args <- c(list(n = 3, horizon = 1, delta = 0.5), g2p, list(curve = today))
    args[names(case)] <- case
    expect_error(do.call(sim_g2, args), class = "quorrin_bad_argument")
    if (is.null(case$eps)) {
      expect_identical(refusal(c(args, list(rng = streams(1)))), refusal(args))
    }
  }
  expect_error(do.call(g2_model, c(modifyList(g2p, list(rho = -1.01)), list(curve = today))),
               class = "quorrin_bad_argument")
  wild <- scenario_model(rate = do.call(g2_model, c(modifyList(g2p, list(eta = 1e200)),
                                                    list(curve = today))))
  for (rng in list(NULL, streams(1))) {
    expect_error(simulate(wild, 3, horizon = 1, delta = 0.5, rng = rng),
                 class = "quorrin_bad_argument")
  }
  expect_error(g2(3, 1, 0.5, eps = list(x = matrix(0, 2, 3), y = matrix(0, 2, 3)),
                  rng = streams(1)), class = "quorrin_bad_argument")
})

test_that("the declared model states its drivers, their correlation and its role", {
  model <- do.call(g2_model, c(g2p, list(curve = today)))
  expect_s3_class(model, c("quorrin_model_g2", "quorrin_model"))
  expect_null(unclass(model)$delta)
  expect_identical(Quorrin:::model_drivers(model), c("x", "y"))
  expect_identical(Quorrin:::model_correlation(model)["x", "y"], -0.7)
  expect_identical(Quorrin:::factor_role(model), "rate")
  # As a factor: the drivers' correlated shocks are made independent again.
  set.seed(2)
  zx <- unclass(shocks(4, 2, 0.5))[, ]
  zy <- unclass(shocks(4, 2, 0.5))[, ]
  context <- list(n = 4, horizon = 2, delta = 0.5, grid = Quorrin:::grid_of(2, 0.5, NULL),
                  measure = "risk_neutral",
                  shocks = list(x = zx, y = -0.7 * zx + sqrt(1 - 0.49) * zy))
  made <- Quorrin:::simulate_factor(model, "rate", context)
  expect_named(made, c("", ".x", ".y"))
  direct <- g2(4, 2, 0.5, eps = list(x = zx, y = (context$shocks$y + 0.7 * zx) / sqrt(0.51)),
               factors = TRUE)
  expect_identical(made[[1]], direct$r)
  expect_error(Quorrin:::simulate_factor(model, "rate",
                                         modifyList(context, list(measure = "real_world"))),
               class = "quorrin_bad_argument")
})
