# The inflation index's rows of the shared test tables (see helper-case-registry.R).

fuzz_function_entries("inflation",
  inflation_model = fuzz_function(
    function(g) list(sigma = 0.01, index0 = 100,
                     real = Quorrin::ou_model(c(0.002, 0.2, 0.008), 0.01), premium = 0),
    c(sigma = "number", index0 = "number", real = "model", premium = "number")))

declared_example_of("inflation", quote(Quorrin::inflation_model(
  0.01, index0 = 100, real = Quorrin::ou_model(c(0.002, 0.2, 0.008), 0.01))))
