# Declared models and the checks of scenario_model().

today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
usd <- ou_model(c(0.03 * 0.2, 0.2, 0.008), x0 = 0.03)
factors <- list(rate = cir_model(c(0.012, 0.4, 0.08), 0.02, curve = today, method = "qe"),
                equity = gbm_model(0.18, S0 = 100, dividend = 0.02),
                fx = fx_model(0.1, x0 = 1.1, foreign = usd))
drivers <- c("rate", "equity", "fx.spot", "fx.foreign")
named <- function(m, rows = drivers, columns = rows) {
  dimnames(m) <- list(rows, columns)
  m
}
cor4 <- named(matrix(c(1, -0.2, 0, 0.1,
                       -0.2, 1, 0.3, 0,
                       0, 0.3, 1, 0.2,
                       0.1, 0, 0.2, 1), 4))

test_that("a declared model is its kind's model object without a grid", {
  m <- factors$rate
  expect_s3_class(m, c("quorrin_model_cir", "quorrin_model"), exact = TRUE)
  expect_null(unclass(m)$delta)
  expect_identical(unclass(m)$shift, list(curve = today))
  expect_identical(unclass(factors$equity)$parameters$dividend, 0.02)
  expect_s3_class(unclass(factors$fx)$foreign, "quorrin_model_ou")
})

test_that("declared models refuse bad parameters with classed errors", {
  cases <- list(
    quote(ou_model(c(0, 0.1), 0)),
    quote(cir_model(c(-0.01, 0.3, 0.1), 0.02)),
    quote(cir_model(c(0.01, 0, 0.1), 0.02, method = "exact")),
    quote(cir_model(c(0.01, 0.3, 0.1), -1)),
    quote(gbm_model(-0.2)),
    quote(gbm_model(0.2, S0 = 0)),
    quote(gbm_model(0.2, dividend = NA)),
    quote(gbm_model(0.2, currency = 3)),
    quote(fx_model(0.1, foreign = cir_model(c(0.01, 0.3, 0.1), 0.02))),
    quote(fx_model(0.1)),
    quote(ou_model(c(0, 0.1, 0.01), 0, premium = Inf)),
    quote(ou_model(c(0, 0.1, 0.01), 0, curve = "flat")))
  for (call in cases) expect_error(eval(call), class = "quorrin_bad_argument", info = deparse(call))
})

test_that("scenario_model() lists the drivers and fills a missing cor with independence", {
  m <- do.call(scenario_model, factors)
  expect_identical(m$drivers$driver, drivers)
  expect_identical(m$cor, named(diag(4)))
  expect_identical(m$domestic, "rate")
  expect_identical(m$measure, "risk_neutral")
  # Rows and columns given in another order are put in the drivers' order.
  shuffled <- cor4[c(3, 1, 4, 2), c(3, 1, 4, 2)]
  expect_identical(do.call(scenario_model, c(factors, list(cor = shuffled)))$cor, cor4)
  # A singular but semi-definite matrix is a correlation that drivers can have.
  singular <- named(matrix(1, 2, 2), c("rate", "equity"))
  expect_silent(scenario_model(rate = factors$rate, equity = factors$equity, cor = singular))
})

test_that("an invalid correlation is refused with a classed error that says which rule fails", {
  asymmetric <- cor4
  asymmetric[1, 2] <- 0.5
  unit <- cor4
  unit[2, 2] <- 0.9
  two <- factors[c("rate", "equity")]
  three <- c(two, list(spot = gbm_model(0.1)))
  indefinite <- named(matrix(c(1, 0.9, -0.9, 0.9, 1, 0.9, -0.9, 0.9, 1), 3), names(three))
  cases <- list(
    list(factors, cor4[1:3, 1:3], "4 x 4"),
    list(factors, unname(cor4), "named by the drivers"),
    list(factors, named(unname(cor4), c("rate", "equity", "fx", "foreign")),
         "named by the drivers"),
    list(factors, asymmetric, "symmetric"),
    list(factors, unit, "diagonal"),
    list(factors, cor4 * NA, "finite"),
    list(two, named(matrix(c(1, 2, 2, 1), 2), names(two)), "between -1 and 1"),
    list(three, indefinite, "semi-definite"))
  for (case in cases) {
    expect_error(do.call(scenario_model, c(case[[1]], list(cor = case[[2]]))), case[[3]],
                 class = "quorrin_bad_correlation")
  }
})

test_that("scenario_model() refuses factors it cannot use", {
  expect_error(scenario_model(), "at least one", class = "quorrin_bad_argument")
  expect_error(scenario_model(factors$rate), "named", class = "quorrin_bad_argument")
  expect_error(scenario_model(equity = factors$equity), "short-rate factor",
               class = "quorrin_bad_argument")
  expect_error(scenario_model(rate = factors$rate, deflator = factors$equity), "deflator",
               class = "quorrin_bad_argument")
  expect_error(scenario_model(rate = factors$rate, rate = factors$rate), "twice",
               class = "quorrin_bad_argument")
  expect_error(scenario_model(rate = factors$rate, fx.spot = factors$equity), "\\.",
               class = "quorrin_bad_argument")
  set.seed(1)
  paths <- sim_ou(2, 1, 1, 0, c(0, 0.1, 0.01))
  expect_error(scenario_model(rate = paths), "declared model", class = "quorrin_bad_argument")
  expect_error(scenario_model(rate = factors$rate, stock = gbm_model(0.2, currency = "eur")),
               "fx_model", class = "quorrin_bad_argument")
  expect_error(scenario_model(rate = factors$rate, measure = "physical"),
               class = "quorrin_bad_argument")
})

test_that("models, their factors and fits never call back into the user simulators", {
  # A model file simulates through its own *_on_grid(), random_source() and
  # simulate_on(): a call of sim_*() would check the call again and rebuild
  # the model.
  ns <- asNamespace("Quorrin")
  simulators <- grep("^sim_", getNamespaceExports("Quorrin"), value = TRUE)
  methods <- grep("^(simulate_factor|simulate_fit|fused_factor|deflated_paths)\\.|_on_grid$",
                  ls(ns), value = TRUE)
  expect_true(length(methods) > 10)
  for (name in methods) {
    called <- intersect(all.names(body(get(name, ns))), simulators)
    expect_identical(called, character(0), label = name)
  }
})
