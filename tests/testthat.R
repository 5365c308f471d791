library(testthat)
library(Quorrin)

test_check("Quorrin")
