# Nested simulation: inner sets started from the states of an outer set.

today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
hw_theta <- c(0.03 * 0.2, 0.2, 0.01)
rate_equity_cor <- matrix(c(1, -0.3, -0.3, 1), 2, dimnames = rep(list(c("r", "equity")), 2))

# The numbers of a set's outputs, without their records.
set_values <- function(set) {
  lapply(unclass(set), function(p) {
    v <- unclass(p)
    attributes(v) <- list(dim = dim(p))
    v
  })
}

# The state of each factor at row `row` of column `j`, in plain R.
state_at <- function(set, output, row, j) unclass(set[[output]])[row, j]

test_that("an outer scenario's inner scenarios depend on its number alone", {
  rw <- scenario_model(r = ou_model(hw_theta, x0 = 0.02, curve = today, premium = 0.3),
                       equity = gbm_model(0.2, S0 = 100, premium = 0.04),
                       cor = rate_equity_cor, measure = "real_world")
  rn <- scenario_model(r = ou_model(hw_theta, x0 = 0.02, curve = today),
                       equity = gbm_model(0.2, S0 = 100), cor = rate_equity_cor)
  whole <- simulate(rw, 6, horizon = 3, delta = 1/2, rng = streams(4), threads = 1)
  split <- cbind(simulate(rw, 6, horizon = 3, delta = 1/2, rng = streams(4), threads = 2,
                          chunk_size = 2, scenarios = c(5, 6, 1)),
                 simulate(rw, 6, horizon = 3, delta = 1/2, rng = streams(4), scenarios = 2:4))
  nested <- simulate(rn, 6, horizon = 1, delta = 1/4, from = whole, at = 2,
                     rng = streams(11), threads = 1)
  expect_s3_class(nested, "quorrin_nested_set")
  expect_identical(nested$outer, as.double(1:6))
  others <- list(
    simulate(rn, 6, horizon = 1, delta = 1/4, from = split, at = 2, rng = streams(11),
             threads = 3, chunk_size = 2),
    simulate(rn, 6, horizon = 1, delta = 1/4, from = whole[, 3], at = 2, rng = streams(11)))
  for (other in others) {
    k <- match(3, other$outer)
    expect_identical(set_values(other$sets[[k]]), set_values(nested$sets[[3]]))
  }
  # inner scenario i of outer scenario j is scenario (j - 1) nsim + i of the streams
  expect_equal(attr(nested$sets[[3]], "scenario_run")$columns, 12 + 1:6)
})

test_that("an inner set is the plain simulation of the model started at the outer state", {
  foreign <- ou_model(c(0.01 * 0.3, 0.3, 0.008), x0 = 0.01)
  drivers <- c("r", "usd.spot", "usd.foreign", "equity.variance", "equity.price")
  cor <- diag(5)
  dimnames(cor) <- list(drivers, drivers)
  cor["r", "equity.price"] <- cor["equity.price", "r"] <- -0.2
  cor["usd.spot", "usd.foreign"] <- cor["usd.foreign", "usd.spot"] <- 0.3
  cor["equity.variance", "equity.price"] <- cor["equity.price", "equity.variance"] <- -0.6
  cases <- list(
    list(make = function(state) scenario_model(
           r = ou_model(hw_theta, x0 = state("r")),
           equity = gbm_model(0.2, S0 = state("equity")), cor = rate_equity_cor),
         at = 1.5),
    list(make = function(state) scenario_model(
           r = cir_model(c(0.03 * 0.4, 0.4, 0.08), x0 = state("r"), method = "qe"),
           usd = fx_model(0.1, x0 = state("usd"),
                          foreign = ou_model(c(0.01 * 0.3, 0.3, 0.008), x0 = state("usd.foreign"))),
           equity = heston_model(v0 = state("equity.variance"), kappa = 1.5, theta = 0.04,
                                 xi = 0.4, rho = -0.6, S0 = state("equity")), cor = cor),
         at = 1))
  first <- function(output) c(r = 0.02, equity = 100, usd = 1.1, usd.foreign = 0.01,
                              equity.variance = 0.04)[[output]]
  for (case in cases) {
    declared <- case$make(first)
    outer <- simulate(declared, 3, horizon = 2, delta = 1/2, rng = streams(5))
    nested <- simulate(declared, 4, horizon = 1, delta = 1/3, from = outer, at = case$at,
                       rng = streams(6))
    row <- round(case$at / 0.5) + 1
    for (j in 1:3) {
      plain <- simulate(case$make(function(output) state_at(outer, output, row, j)), 4 * j,
                        horizon = 1, delta = 1/3, rng = streams(6),
                        scenarios = 4 * (j - 1) + 1:4)
      expect_identical(set_values(nested$sets[[j]]), set_values(plain))
    }
  }

  # Under R's generators, outer scenario by outer scenario after the seed.
  declared <- cases[[1]]$make(first)
  outer <- simulate(declared, 3, seed = 2, horizon = 2, delta = 1/2)
  nested <- simulate(declared, 5, seed = 8, horizon = 1, delta = 1/4, from = outer, at = 1)
  set.seed(8)
  for (j in 1:3) {
    plain <- simulate(cases[[1]]$make(function(output) state_at(outer, output, 3, j)), 5,
                      horizon = 1, delta = 1/4)
    expect_identical(set_values(nested$sets[[j]]), set_values(plain))
  }
})

test_that("a shifted rate started at `at` keeps the shift from `at` on", {
  rn <- scenario_model(r = ou_model(hw_theta, x0 = 0.02, curve = today),
                       equity = gbm_model(0.2, S0 = 100), cor = rate_equity_cor)
  outer <- simulate(rn, 2, horizon = 3, delta = 1/4, rng = streams(3))
  at <- 2.5
  nested <- simulate(rn, 3, horizon = 2, delta = 1/4, from = outer, at = at, rng = streams(7))
  # phi and its integral Phi in plain R: today's curve less the unshifted
  # Vasicek model from x0 = 0.02.
  k <- hw_theta[2]
  b <- function(t) (1 - exp(-k * t)) / k
  vasicek_log_p <- function(x0, t) {
    m <- hw_theta[1] / k
    s2 <- hw_theta[3]^2
    (m - s2 / (2 * k^2)) * (b(t) - t) - s2 * b(t)^2 / (4 * k) - b(t) * x0
  }
  vasicek_forward <- function(x0, t) {
    x0 * exp(-k * t) + hw_theta[1] * b(t) - hw_theta[3]^2 * b(t)^2 / 2
  }
  phi <- function(t) forward(today, t) - vasicek_forward(0.02, t)
  Phi <- function(t) vasicek_log_p(0.02, t) - log(discount(today, t))
  s <- (0:8) / 4
  for (j in 1:2) {
    r_at <- state_at(outer, "r", 11, j)
    plain <- simulate(scenario_model(r = ou_model(hw_theta, x0 = r_at - phi(at)),
                                     equity = gbm_model(0.2, S0 = state_at(outer, "equity", 11, j)),
                                     cor = rate_equity_cor),
                      3 * j, horizon = 2, delta = 1/4, rng = streams(7), scenarios = 3 * (j - 1) + 1:3)
    inner <- set_values(nested$sets[[j]])
    expect_equal(inner$r, unclass(plain$r) + phi(at + s), tolerance = 1e-12,
                 ignore_attr = TRUE)
    expect_equal(inner$deflator, unclass(plain$deflator) * exp(-(Phi(at + s) - Phi(at))),
                 tolerance = 1e-12, ignore_attr = TRUE)
  }
  # A file's header has no record of the moved shift: refused, not misread.
  path <- tempfile(fileext = ".csv")
  expect_error(write_scenarios(nested$sets[[1]], path), class = "quorrin_not_supported")
  expect_false(file.exists(path))
})

test_that("a risk-neutral Hull-White inner set prices P(at, at + s | r(at))", {
  rw <- scenario_model(r = ou_model(hw_theta, x0 = 0.02, curve = today, premium = 0.5),
                       equity = gbm_model(0.2, S0 = 100, premium = 0.05),
                       cor = rate_equity_cor, measure = "real_world")
  rn <- scenario_model(r = ou_model(hw_theta, x0 = 0.02, curve = today),
                       equity = gbm_model(0.2, S0 = 100), cor = rate_equity_cor)
  outer <- simulate(rw, 40, horizon = 3, delta = 1, rng = streams(21))
  rates <- unclass(outer$r)[3, ]
  chosen <- c(which.min(rates), which.max(rates))
  at <- 2
  nested <- simulate(rn, 4000, horizon = 3, delta = 1/4, from = outer[, chosen], at = at,
                     rng = streams(22))
  # Hull-White's closed form on today's curve.
  k <- hw_theta[2]
  sigma <- hw_theta[3]
  s <- (1:12) / 4
  for (m in 1:2) {
    r <- rates[chosen[m]]
    b <- (1 - exp(-k * s)) / k
    expected <- discount(today, at + s) / discount(today, at) *
      exp(b * forward(today, at) - sigma^2 / (4 * k) * (1 - exp(-2 * k * at)) * b^2 - b * r)
    deflator <- unclass(nested$sets[[m]]$deflator)[-1, ]
    z <- (rowMeans(deflator) - expected) / (apply(deflator, 1, sd) / sqrt(ncol(deflator)))
    expect_lt(max(abs(z)), 4)
  }
  expect_gt(diff(rates[chosen]), 0.01)

  # price_mc() per outer scenario: the mean of the deflated payoff and its
  # standard error, in plain R.
  calls <- option_quotes(1, 100, vol = 0.2, spot = 100, curve = today)
  prices <- price_mc(nested, calls)
  for (m in 1:2) {
    set <- nested$sets[[m]]
    payoff <- unclass(set$deflator)[5, ] * pmax(unclass(set$equity)[5, ] - 100, 0)
    row <- prices[prices$outer == chosen[m], ]
    expect_equal(c(row$mc, row$se), c(mean(payoff), sd(payoff) / sqrt(4000)))
  }
  expect_identical(attr(validate(nested, outer = chosen[2], maturities = 5), "verdict"), "pass")
})

test_that("what cannot start an inner simulation is refused, classed", {
  rn <- scenario_model(r = ou_model(hw_theta, x0 = 0.02, curve = today),
                       equity = gbm_model(0.2, S0 = 100))
  outer <- simulate(rn, 3, horizon = 2, delta = 1/2, rng = streams(1))
  cir_set <- simulate(scenario_model(r = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02),
                                     equity = gbm_model(0.2, S0 = 100)),
                      3, horizon = 2, delta = 1/2, rng = streams(1))
  g2 <- scenario_model(r = g2_model(0.3, 0.01, 0.05, 0.008, -0.5, curve = today))
  g2_set <- simulate(g2, 3, horizon = 2, delta = 1/2, rng = streams(1))
  heston <- scenario_model(r = ou_model(hw_theta, x0 = 0.02),
                           equity = heston_model(0.04, 1.5, 0.04, 0.4, -0.6, S0 = 100))
  heston_set <- simulate(heston, 3, horizon = 2, delta = 1/2, rng = streams(1))
  # the set without the variance, its model kept
  no_variance <- unclass(heston_set)[c("r", "equity", "deflator")]
  attributes(no_variance)[c("class", "scenario_model")] <-
    attributes(heston_set)[c("class", "scenario_model")]
  inner <- function(model, from, at, nsim = 4, delta = 1/4, rng = streams(2), ...) {
    simulate(model, nsim, horizon = 1, delta = delta, from = from, at = at, rng = rng, ...)
  }
  cases <- list(
    list(quote(inner(rn, outer, at = 0.7)), "quorrin_off_grid"),
    list(quote(inner(rn, cir_set, at = 1)), "quorrin_other_model"),
    list(quote(inner(rn, outer, at = 1, nsim = 2.5)), "quorrin_bad_argument"),
    list(quote(inner(rn, outer, at = NULL)), "quorrin_bad_argument"),
    list(quote(inner(rn, outer$r, at = 1)), "quorrin_bad_argument"),
    list(quote(inner(rn, outer, at = 1, scenarios = 1:4)), "quorrin_bad_argument"),
    list(quote(inner(rn, outer, at = 1.5, delta = 1)), "quorrin_not_supported"),
    list(quote(inner(g2, g2_set, at = 1, rng = NULL)), "quorrin_not_supported"),
    list(quote(inner(heston, no_variance, at = 1)), "quorrin_not_supported"))
  for (case in cases) expect_error(eval(case[[1]]), class = case[[2]])
  nested <- inner(rn, outer, at = 1)
  expect_error(validate(nested), class = "quorrin_bad_argument")
  expect_error(validate(nested, outer = 9), class = "quorrin_bad_argument")
})
