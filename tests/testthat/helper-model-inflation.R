# The inflation index's rows of the shared test tables (see helper-case-registry.R).

fuzz_inflation_curves <- function() {
  list(curve = fuzz_curve(),
       real_curve = Quorrin::zero_curve(c(1, 5, 10), yields = c(0.005, 0.008, 0.01)))
}

fuzz_inflation_quotes <- function() {
  maturity <- sort(sample(2:10, sample(1:4, 1)))
  c(list(maturity = maturity), fuzz_quoted(length(maturity), 0.01), fuzz_inflation_curves(),
    list(kind = sample(c("zero_coupon", "year_on_year"), 1), period = 1, strike = NULL,
         price = NULL, right = sample(c("cap", "floor"), 1), shift = NULL))
}

fuzz_function_entries("inflation",
  inflation_model = fuzz_function(
    function(g) list(sigma = 0.01, index0 = 100,
                     real = Quorrin::ou_model(c(0.002, 0.2, 0.008), 0.01), premium = 0),
    c(sigma = "number", index0 = "number", real = "model", premium = "number")),
  inflation_quotes = fuzz_function(
    function(g) fuzz_inflation_quotes(),
    c(maturity = "vector", vol = "vector", type = "method", curve = "curve",
      real_curve = "curve", kind = "method", period = "number", strike = "vector",
      price = "vector", right = "method", shift = "vector")),
  print.quorrin_inflation_quotes = fuzz_function(
    function(g) list(x = do.call(Quorrin::inflation_quotes, fuzz_inflation_quotes()), digits = 4),
    c(x = "fixed", digits = "count"), fun = fuzz_printed),
  inflation_swap_rates = fuzz_function(
    function(g) {
      curves <- fuzz_inflation_curves()
      list(model = Quorrin::inflation_model(0.01, 100, Quorrin::ou_model(
             c(0, 0.2, 0.008), 0, curve = curves$real_curve)),
           maturity = sort(sample(1:10, sample(1:4, 1))),
           type = sample(c("zero_coupon", "year_on_year"), 1),
           nominal = Quorrin::ou_model(c(0, 0.1, 0.01), 0, curve = curves$curve),
           cor = c(index_real = 0.3, nominal_real = 0.5), frequency = 1, factor = NULL)
    },
    c(model = "model", maturity = "vector", type = "method", nominal = "model", cor = "vector",
      frequency = "step", factor = "label")))

declared_example_of("inflation", quote(Quorrin::inflation_model(
  0.01, index0 = 100, real = Quorrin::ou_model(c(0.002, 0.2, 0.008), 0.01))))
