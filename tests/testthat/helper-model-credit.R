# The credit factor's rows of the shared test tables (see helper-case-registry.R).

credit_test_curve <- function() {
  today <- Quorrin::zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
  Quorrin::survival_curve(c(1, 3, 5, 10), c(0.006, 0.008, 0.01, 0.012), 0.4, today)
}

# An intensity below the curve's hazard, so that every fitted step shift is
# positive and the default indicator's law is the curve's.
credit_test_model <- function(curve = credit_test_curve()) {
  Quorrin::credit_model(Quorrin::cir_model(c(0.002, 0.3, 0.03), x0 = 0.002, curve = curve))
}

credit_test_scenario <- function(rho = 0) {
  today <- Quorrin::zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.03))
  Quorrin::scenario_model(
    rate = Quorrin::ou_model(c(0.006, 0.2, 0.008), 0.02, curve = today),
    name = credit_test_model(),
    cor = matrix(c(1, rho, rho, 1), 2, dimnames = rep(list(c("rate", "name")), 2)))
}

declared_example_of("credit", quote(Quorrin::credit_model(Quorrin::cir_model(
  c(0.002, 0.3, 0.03), x0 = 0.002, curve = Quorrin::survival_curve(
    c(1, 5), c(0.006, 0.01), 0.4, Quorrin::zero_curve(c(1, 5), yields = c(0.02, 0.025)))))))

fuzz_function_entries("credit",
  survival_curve = fuzz_function(
    function(g) {
      maturities <- fuzz_maturities()
      list(maturities = maturities, spreads = stats::runif(length(maturities), 0.001, 0.03),
           recovery = stats::runif(1, 0, 0.8), curve = fuzz_curve(),
           frequency = sample(c(1, 2, 4, 12), 1))
    },
    c(maturities = "vector", spreads = "vector", recovery = "number", curve = "curve",
      frequency = "count")),
  credit_model = fuzz_function(
    function(g) {
      list(intensity = Quorrin::cir_model(c(0.002, 0.3, 0.03), x0 = 0.002,
                                          curve = credit_test_curve()),
           recovery = sample(list(NULL, 0.4), 1)[[1]])
    },
    c(intensity = "model", recovery = "number")),
  print.quorrin_survival_curve = fuzz_function(
    function(g) list(x = credit_test_curve(), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  credit_prices = fuzz_function(
    function(g) list(model = credit_test_model(), maturities = fuzz_maturities(), factor = NULL),
    c(model = "model", maturities = "vector", factor = "label")))
