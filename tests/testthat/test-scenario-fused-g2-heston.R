# G2++ and Heston/Bates as factors of a scenario model under per-scenario
# streams: the fused pass's kinds 4 and 5 (src/scenario/g2.cpp, heston.cpp).

today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
bates_jumps <- jumps_lognormal(lambda = 0.5, mu_jump = -0.08, sigma_jump = 0.15)
g2_rate <- g2_model(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7, curve = today)

g2_drivers <- c("r.x", "r.y", "eq.price", "eq.variance")
g2_cor <- matrix(c(1, -0.7, 0.3, -0.1,
                   -0.7, 1, 0.2, 0.05,
                   0.3, 0.2, 1, -0.6,
                   -0.1, 0.05, -0.6, 1), 4, dimnames = list(g2_drivers, g2_drivers))

g2_heston <- function(jumps = bates_jumps, cor = g2_cor, measure = "risk_neutral",
                      rate = g2_rate) {
  scenario_model(r = rate,
                 eq = heston_model(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.6,
                                   S0 = 100, jumps = jumps, dividend = 0.02),
                 cor = cor, measure = measure)
}

streamed <- function(model, n, horizon = 2, delta = 0.25, seed = 7, ...) {
  simulate(model, n, rng = streams(seed), horizon = horizon, delta = delta, ...)
}

values_of <- function(x) {
  x <- unclass(x)
  attributes(x) <- list(dim = dim(x))
  x
}

test_that("the set has the outputs and records of the same model under R's generators", {
  model <- g2_heston()
  set <- streamed(model, 4)
  r_set <- simulate(model, 4, seed = 1, horizon = 2, delta = 0.25)
  expect_identical(names(set), names(r_set))
  expect_identical(names(set), c("r", "r.x", "r.y", "eq", "eq.variance", "deflator"))
  for (name in c("r.x", "r.y")) expect_null(path_model(set[[name]]))
  for (name in c("r", "eq", "eq.variance")) {
    expect_identical(class(path_model(set[[name]])), class(path_model(r_set[[name]])))
    expect_identical(path_model(set[[name]])$scenarios, 1:4)
  }
  expect_identical(unclass(set$eq)[1, ], rep(100, 4))
  expect_identical(unclass(set$eq.variance)[1, ], rep(0.04, 4))
  # r = (x + y) + phi, phi the G2++ shift at the grid points.
  phi <- g2_shift(g2_rate, (0:8) * 0.25)
  expect_identical(values_of(set$r), (values_of(set$r.x) + values_of(set$r.y)) + phi)
})

test_that("a scenario's columns depend on the seed and its number alone", {
  model <- g2_heston()
  whole <- streamed(model, 9, threads = 1L)
  expect_identical(lapply(streamed(model, 9, threads = 3L), values_of),
                   lapply(whole, values_of))
  if (blocks_available()) {
    expect_identical(lapply(streamed(model, 9, threads = 2L, chunk_size = 4), values_of),
                     lapply(whole, values_of))
  }
  picked <- c(7, 2, 9, 4)
  subset <- streamed(model, 9, threads = 3L, scenarios = picked)
  for (name in names(whole)) {
    expect_identical(values_of(subset[[name]]), values_of(whole[[name]])[, picked],
                     label = name)
  }
})

# Without jumps a scenario's stream gives 5 normals a step, as
# streamShocks() draws them: the 4 drivers' (driver order), correlated by
# the factor of cor and made independent again, then the domestic G2++
# rate's integral normal z3. Walked by G2++'s R walk, the rates come out bit
# for bit, the exact deflator to rounding (its exp is the portable one under
# streams), and Heston's routine of R's generators gives the price.
test_that("the set is the plain walk of its stream's normals", {
  model <- g2_heston(jumps = NULL)
  picked <- c(5, 2)
  steps <- 8L
  set <- streamed(model, 5, scenarios = picked)
  z <- .Call(`_Quorrin_streamShocks`, 7, 5L * steps, 1L, as.double(picked))
  L <- driver_factor(model$cor)
  normal <- function(d) z[seq(d, by = 5L, length.out = steps), , drop = FALSE]
  e <- lapply(1:4, function(f) {
    s <- L[f, 1] * normal(1)
    for (l in seq_len(f - 1L) + 1L) s <- s + L[f, l] * normal(l)
    s
  })
  p <- g2_rate$parameters
  times <- (0:steps) * 0.25
  law <- g2_law(p, 0.25)
  integral <- list(constants = g2_integral_law(p, law, 0.25),
                   phi = g2_phi_integrals(g2_rate, times))
  walk <- g2_walk(law, p, g2_shift(g2_rate, times), e[[1]],
                  (e[[2]] - p$rho * e[[1]]) / sqrt(1 - p$rho^2), TRUE, integral, normal(5))
  rows <- steps + 1L
  r <- walk[seq_len(rows), ]
  expect_identical(values_of(set$r), r)
  expect_identical(values_of(set$r.x), walk[rows + seq_len(rows), ])
  expect_identical(values_of(set$r.y), walk[2L * rows + seq_len(rows), ])
  deflator <- walk[3L * rows + seq_len(rows), ]
  expect_equal(values_of(set$deflator), deflator, tolerance = 1e-14)
  h <- model$factors$eq$parameters
  # The price's drift reads the rate's mean over the step, I / delta.
  mu <- log(deflator[-rows, ] / deflator[-1L, ]) / 0.25 - 0.02
  shocks <- heston_independent_shocks(list(price = e[[3]], variance = e[[4]]), h$rho)
  heston <- .Call(`_Quorrin_rHestonQE`, steps, 0.25, 100, 0.04, heston_params(h), mu,
                  shocks$variance, shocks$price, matrix(0, 0, 0))
  # Under streams the step's exp, log, log1p and erfc are the portable ones,
  # on R's path the C library's: the same to rounding.
  expect_equal(values_of(set$eq), heston$price, tolerance = 1e-12)
  expect_equal(values_of(set$eq.variance), heston$variance, tolerance = 1e-12)
})

test_that("antithetic pairs mirror G2++'s x and y", {
  paired <- streamed(g2_heston(), 4, antithetic = TRUE)
  for (name in c("r.x", "r.y")) {
    x <- values_of(paired[[name]])
    expect_identical(x[, c(2, 4)], -x[, c(1, 3)])
  }
})

test_that("deflated Bates price with dividends reinvested is a martingale", {
  set <- streamed(g2_heston(), 20000, horizon = 5, delta = 1 / 12, threads = 3L, seed = 3)
  for (row in c(13, 61)) {
    t <- (row - 1) / 12
    v <- unclass(set$eq)[row, ] * unclass(set$deflator)[row, ] * exp(0.02 * t) / 100
    expect_lt(abs(mean(v) - 1), 4 * stats::sd(v) / sqrt(length(v)), label = paste("t =", t))
  }
  # The deflator's mean is today's discount factor (phi fits the curve), and
  # so is the deflated bond price at t = 5 from the set's x and y.
  bond <- unclass(bond_prices(set, 5))[61, , 1] * unclass(set$deflator)[61, ]
  values <- list(`D(2)` = unclass(set$deflator)[25, ], `D(5)` = unclass(set$deflator)[61, ],
                 `D(5) P(5, 10)` = bond)
  expected <- discount(today, c(2, 5, 10))
  for (k in seq_along(values)) {
    v <- values[[k]]
    expect_lt(abs(mean(v) - expected[k]), 4 * stats::sd(v) / sqrt(length(v)),
              label = names(values)[k])
  }
})

# x's normal is (x' - kx x) / sx exactly; the price's log increment is
# sqrt(V delta) times its driver's normal to first order, so their
# correlation is cor's times E[sqrt(V)] / sqrt(E[V]).
test_that("G2++'s x shocks and the Heston price's log increments are correlated as cor says", {
  set <- streamed(g2_heston(jumps = NULL), 4000, horizon = 5, delta = 1 / 12, threads = 3L)
  law <- g2_law(g2_rate$parameters, 1 / 12)
  x <- values_of(set$r.x)
  steps <- seq_len(nrow(x) - 1)
  ex <- (x[steps + 1, ] - x[steps, ] * law$kx) / law$sx
  v <- values_of(set$eq.variance)[steps, ]
  implied <- g2_cor["r.x", "eq.price"] * mean(sqrt(v)) / sqrt(mean(v))
  realised <- stats::cor(as.vector(ex), as.vector(diff(log(values_of(set$eq)))))
  expect_lt(abs(realised - implied), 0.03)
})

test_that("G2++ under the real-world measure or with |rho| = 1 is refused on both sources", {
  cases <- list(
    list(model = g2_heston(measure = "real_world"), message = "real-world form"),
    list(model = scenario_model(r = g2_model(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008,
                                             rho = 1, curve = today)),
         message = "rho = 1"))
  for (case in cases) {
    on_r <- expect_error(simulate(case$model, 2, seed = 1, horizon = 1, delta = 0.5),
                         class = "quorrin_bad_argument")
    on_streams <- expect_error(streamed(case$model, 2), class = "quorrin_bad_argument")
    expect_match(conditionMessage(on_streams), case$message, fixed = TRUE)
    expect_identical(conditionMessage(on_streams), conditionMessage(on_r))
  }
})

test_that("the kernel refuses G2++ and Heston records it cannot walk", {
  factor <- diag(4)
  g2 <- c(4, 10, 1, 2, 0.5, 0.01, 0.05, 0.008, -0.7, 0, 0, 0)
  heston <- function(params, drivers = c(3, 4)) c(5, 12, drivers, 100, 0.04, params, 0.01, 1, 0)
  kernel <- function(records) {
    .Call(`_Quorrin_streamScenario`, 7, 2L, 0.5, 1L, 1L, 0L, factor, records, c(1, 2))
  }
  expect_length(kernel(c(g2, heston(c(1.5, 0.04, 0.5, -0.7, 0)))), 6)
  # The step integral's kind (value 10): 0, or 1 with 5 constants and a
  # shift integral per step; never 2, nor an exact one cut short.
  bad <- list(c(4, 10, 1, 2, 0.5, 0.01, 0.05, 0.008, 1, 0, 0, 0),
              c(4, 10, 1, 1, 0.5, 0.01, 0.05, 0.008, 0.5, 0, 0, 0),
              c(4, 10, 1, 2, 0, 0.01, 0.05, 0.008, 0.5, 0, 0, 0),
              c(4, 11, 1, 2, 0.5, 0.01, 0.05, 0.008, 0.5, 0, 0, 0, 0.02),
              c(4, 12, 1, 2, 0.5, 0.01, 0.05, 0.008, 0.5, 0, 0, 2, 0, 0),
              c(4, 15, 1, 2, 0.5, 0.01, 0.05, 0.008, 0.5, 0, 0, 1, 0.1, 0.1, 0, 0, 0, 0),
              c(4, 10, 1, 2, 0.5, 0.01, 0.05, 0.008, 0.5, 0, 0, 3),
              c(g2, heston(c(1.5, 0.04, 0, -0.7, 0))),
              c(g2, heston(c(1.5, 0.04, 0.5, -0.7, 0), c(3, 3))),
              c(g2, 5, 8, 3, 4, 100, 0.04, 1.5, 0.04, 0.5, -0.7))
  for (records in bad) expect_error(kernel(records), "Factor record")
  # A shift of the wrong length on the largest step count is refused, its
  # count of time points formed without overflowing an int.
  shifted <- c(4, 11, 1, 2, 0.5, 0.01, 0.05, 0.008, -0.7, 0, 0, 0, 0.02)
  expect_error(.Call(`_Quorrin_streamScenario`, 7, .Machine$integer.max, 0.5, 1L, 1L, 0L,
                     diag(2), shifted, c(1, 2)), "(2147483648)", fixed = TRUE)
  # So is the length an exact integral needs there.
  exact <- c(4, 16, 1, 2, 0.5, 0.01, 0.05, 0.008, -0.7, 0, 0, 1, 0, 0, 0, 0, 0, 0)
  expect_error(.Call(`_Quorrin_streamScenario`, 7, .Machine$integer.max, 0.5, 1L, 1L, 0L,
                     diag(2), exact, c(1, 2)), "2147483662 or more", fixed = TRUE)
})

# Known answers: rows 2 and 5 of scenarios 6 and 1 for one seed, as exact
# doubles (as test-scenario-streams.R pins its own).
test_that("the fused G2++ and Bates factors keep their known answers", {
  pinned <- function(x) {
    x <- unclass(x)
    sprintf("%a", c(x[2, ], x[5, ]))
  }
  run <- function(jumps, antithetic = FALSE) {
    streamed(g2_heston(jumps = jumps), 6, horizon = 1, delta = 0.25, seed = 20240611,
             scenarios = c(6, 1), antithetic = antithetic)
  }
  set <- run(bates_jumps)
  known <- list(
    r = c("0x1.0a9585e3ffa78p-6", "0x1.3651e263e53bcp-6", "0x1.667848d87689p-6",
          "0x1.a083801965214p-6"),
    r.x = c("-0x1.0715832a504bcp-9", "-0x1.335916524c14p-8", "-0x1.be98c6e5102c5p-8",
            "-0x1.f7fbf0bed830ep-9"),
    r.y = c("-0x1.8780aad431ce2p-11", "0x1.2dcfb16234052p-8", "0x1.6bbfafb301efap-8",
            "0x1.9151be31183c9p-8"),
    eq = c("0x1.729507f7d9f16p+6", "0x1.33c02fb2945d3p+6", "0x1.cd59dd610cff5p+6",
           "0x1.f89f3c5f3f64dp+5"),
    eq.variance = c("0x1.281346f1cf32cp-4", "0x1.00df9684b6fbp-3", "0x0p+0",
                    "0x1.462d1c597a2d7p-4"),
    deflator = c("0x1.fd9f3c4def1adp-1", "0x1.fd6b26018f6fep-1", "0x1.f721da94a01b6p-1",
                 "0x1.f57c1dde44192p-1"))
  for (name in names(known)) expect_identical(pinned(set[[name]]), known[[name]], label = name)
  expect_identical(pinned(run(jumps_double_exp(2, 25, 15, 0.3), TRUE)$eq),
                   c("0x1.71ab75f0a49fcp+6", "0x1.53adfdb33e054p+6", "0x1.a21efa411a5c9p+6",
                     "0x1.1c61284b34fb2p+6"))
})
