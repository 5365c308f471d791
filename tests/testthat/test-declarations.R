# The routines and factor kinds are declared once (src/*/declare.h, listed
# in src/registration.h); the routine table, the declarations, the R code's
# .Call sites and the factor codes its fused_factor() methods write must
# agree.

registered_counts <- function() {
  routines <- getDLLRegisteredRoutines("Quorrin")$.Call
  counts <- vapply(routines, function(r) r$numParameters, integer(1))
  names(counts) <- sub("^_Quorrin_", "", vapply(routines, function(r) r$name, character(1)))
  counts
}

# Every .Call(`_Quorrin_<name>`, ...) in the namespace's functions: the
# routine's name and the number of arguments it passes.
call_sites <- function() {
  sites <- list()
  walk <- function(e) {
    if (is.call(e)) {
      if (identical(e[[1]], as.name(".Call")) && is.name(e[[2]])) {
        sites[[length(sites) + 1]] <<- list(name = sub("^_Quorrin_", "", as.character(e[[2]])),
                                             count = length(e) - 2L)
      }
      for (part in as.list(e)[-1]) if (!missing(part)) walk(part)
    } else if (is.function(e)) {
      walk(body(e))
    }
  }
  home <- asNamespace("Quorrin")
  for (name in ls(home, all.names = TRUE)) {
    f <- get(name, envir = home)
    if (is.function(f)) walk(body(f))
  }
  sites
}

test_that("the routine table is the declarations, the nine first in their places", {
  declared <- native_declarations()$routines
  counts <- registered_counts()
  expect_identical(names(counts), names(declared))
  expect_identical(unname(counts), unname(lengths(declared)))
  expect_identical(counts[1:9], c(rnormQVRcpp = 2L, rOUQVRcpp = 6L, rOUQVRcppexact = 6L,
                                  rCIRQVRcpp = 6L, rCIRQVRcppexact = 6L, rGBMQVRcpp = 7L,
                                  rGBMjumpsnormQVRcpp = 10L, rGBMjumpskouQVRcpp = 11L,
                                  TAGcorecpp = 5L))
  kinds <- unlist(declared, use.names = FALSE)
  expect_true(all(kinds %in% c("int", "double", "vector", "matrix")))
  expect_false(anyDuplicated(names(declared)) > 0)
})

test_that("every .Call site names a declared routine with its argument count", {
  declared <- lengths(native_declarations()$routines)
  sites <- call_sites()
  expect_gt(length(sites), 20)
  for (site in sites) {
    expect_true(site$name %in% names(declared), label = site$name)
    expect_identical(site$count, unname(declared[site$name]), label = site$name)
  }
})

test_that("the factor codes R writes are the declared ones, and every declared one is written", {
  today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
  # Each model's example factor (declared_example_of() in its helper-model
  # file) joins the first set.
  examples <- lapply(registered_model_cases("declared_examples"), eval, baseenv())
  names(examples) <- paste0("example", seq_along(examples))
  rates_and_assets <- do.call(scenario_model, c(list(
    rate = cir_model(c(0.015, 0.5, 0.08), x0 = 0.02, curve = today),
    equity = gbm_model(0.2, S0 = 100),
    fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.009, 0.3, 0.01), x0 = 0.03))),
    examples))
  drivers <- c("r.x", "r.y", "eq.price", "eq.variance")
  cor <- diag(4)
  cor[1, 2] <- cor[2, 1] <- -0.7
  cor[3, 4] <- cor[4, 3] <- -0.6
  dimnames(cor) <- list(drivers, drivers)
  g2_heston <- scenario_model(
    r = g2_model(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7, curve = today),
    eq = heston_model(v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.6, S0 = 100),
    cor = cor)
  grid <- Quorrin:::grid_of(1, 0.25, quote(test()))
  written <- unlist(lapply(list(rates_and_assets, g2_heston), function(model) {
    vapply(Quorrin:::fused_parts(model, grid, quote(test())), function(part) part$record[1], 0)
  }))
  expect_setequal(as.integer(written), unname(native_declarations()$factors))
})

test_that("the declarations routine is one with no arguments", {
  expect_identical(tail(registered_counts(), 1), c(declarations = 0L))
  expect_error(.Call(get("_Quorrin_declarations", envir = asNamespace("Quorrin")), 1),
               "expecting 0")
})
