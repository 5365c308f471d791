# Paths carry their model as an object of its own class, and the functions
# that use a model dispatch on it; a record of an older version (of class
# "quorrin_model" alone) is read as the model it names.

test_that("the paths' record is the model object, with the record's fields", {
  curve <- zero_curve(c(1, 5), yields = c(0.02, 0.03))
  paths <- list(
    ou = sim_ou(3, 1, 0.25, 0.02, c(0.02, 0.5, 0.01), curve = curve),
    cir = sim_cir(3, 1, 0.25, 0.02, c(0.015, 0.5, 0.08), rng = streams(2)),
    gbm = sim_gbm(3, 1, 0.25, 100, 0.05, 0.2))
  for (name in names(paths)) {
    record <- path_model(paths[[name]])
    expect_identical(class(record), c(paste0("quorrin_model_", name), "quorrin_model"))
    expect_identical(record$model, name)
    expect_true(all(c("model", "scheme", "parameters", "delta", "shift") %in% names(record)))
  }
  expect_identical(path_model(paths$ou)$shift$curve, curve)
  expect_identical(path_model(paths$cir)$rng, streams(2))
})

test_that("a record of class \"quorrin_model\" alone still serves every use", {
  set.seed(3)
  rates <- sim_cir(4, 2, 0.25, 0.02, c(0.015, 0.5, 0.08))
  prices <- sim_gbm(4, 2, 0.25, 100, 0.05, 0.2,
                    jumps = jumps_lognormal(lambda = 1, mu_jump = -0.05, sigma_jump = 0.1))
  legacy <- function(x) {
    attr(x, "quorrin_model") <- structure(unclass(path_model(x)), class = "quorrin_model")
    x
  }
  expect_identical(bond_prices(legacy(rates), c(1, 3)), bond_prices(rates, c(1, 3)))
  expect_identical(capture.output(print(legacy(rates))), capture.output(print(rates)))
  expect_identical(jump_compensator(legacy(prices)), jump_compensator(prices))
  expect_error(bond_prices(legacy(prices), 1), class = "quorrin_unknown_model")
})
