# The scheme and jump-law codes cross .Call as bare numbers: R/engine.R sends
# them, src/engine/ reads them. Instead of a third copy of those numbers
# here (or a parse of C++ comments), the codes are derived from the two
# sides: the codes a kernel accepts are found by probing it, and every
# scheme the R function offers must give the result of exactly one of them,
# each scheme its own, with no accepted code left over. Which scheme sits
# behind a code is pinned by test-engine-identity.R (OU and the QE and Euler
# CIR schemes equal R's path fed the stream's shocks, which leaves the exact
# one its code) and by test-engine-laws.R.

seed <- 17
scenarios <- as.double(1:3)

# The codes from -2 to 5 for which run(code) does not refuse with `refusal`.
accepted_codes <- function(run, refusal) {
  codes <- -2:5
  codes[vapply(codes, function(code) {
    tryCatch({
      run(code)
      TRUE
    }, error = function(e) {
      if (!grepl(refusal, conditionMessage(e), fixed = TRUE)) stop(e)
      FALSE
    })
  }, logical(1))]
}

# The accepted codes whose kernel result is the scheme's result.
codes_giving <- function(result, codes, run) {
  codes[vapply(codes, function(code) identical(c(run(code)), c(unclass(result))), logical(1))]
}

# results: the R function's result per scheme; runs: per scheme, the
# kernel call for a code; probe: the call that finds the accepted codes.
expect_codes_match <- function(results, runs, probe, refusal) {
  codes <- accepted_codes(probe, refusal)
  matched <- Map(codes_giving, results, runs, MoreArgs = list(codes = codes))
  expect_true(all(lengths(matched) == 1), label = paste(names(results), collapse = ", "))
  expect_setequal(unlist(matched), codes)
}

test_that("each OU and CIR scheme R offers under streams is one code the kernel reads", {
  theta <- c(0.02, 0.5, 0.1)
  ou <- function(code) native("streamOU", seed, 4L, 0.25, code, 1L, 0.03, theta, scenarios)
  ou_methods <- c(exact = "exact", euler = "euler")
  expect_codes_match(
    lapply(ou_methods, function(method) {
      sim_ou(3, 1, 0.25, 0.03, theta, method = method, rng = streams(seed))
    }),
    list(ou, ou), ou, "Unknown OU method")

  cir <- function(params) {
    function(code) native("streamCIR", seed, 4L, 0.25, code, 1L, 0.03, params, scenarios)
  }
  cir_methods <- c(exact = "exact", qe = "qe", euler = "euler")
  expect_codes_match(
    lapply(cir_methods, function(method) {
      sim_cir(3, 1, 0.25, 0.03, theta, method = method, rng = streams(seed))
    }),
    list(cir(theta), cir(theta), cir(theta)), cir(theta),
    "Unknown CIR method")
})

test_that("each jump law is the one code the kernel accepts with its parameters", {
  laws <- list(jumps_lognormal(lambda = 3, mu_jump = -0.05, sigma_jump = 0.1),
               jumps_double_exp(lambda = 3, eta_up = 25, eta_down = 15, p_up = 0.3))
  for (law in laws) {
    tail <- as.double(unlist(law[names(law) != "model"]))
    gbm <- function(code) {
      native("streamGBM", seed, 4L, 0.25, 1L, 100, 0.05, 0.2, c(code, tail), scenarios)
    }
    expect_codes_match(
      list(sim_gbm(3, 1, 0.25, 100, 0.05, 0.2, jumps = law, rng = streams(seed))),
      list(gbm), gbm, "`jumps` must be empty")
  }
})
