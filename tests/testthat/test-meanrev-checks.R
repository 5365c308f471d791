# Checks, traversal and registration shared by the four routines. The CIR
# exact routine runs its shifted-normal method here (df > 1), the one that
# reads eps.
mr_theta <- c(0.1, 2, 0.4)
mr_poisson_theta <- c(0.04, 2, 0.4)

test_that("the four routines are registered with six arguments", {
  for (name in mr_routines) {
    expect_identical(native(name, 2L, 0L, 0.25, 0.04, mr_theta, matrix(0, 0, 0)),
                     matrix(0.04, 1, 2), info = name)
    expect_error(native(name, 2L, 0L, 0.25, 0.04, mr_theta), "expecting 6", info = name)
  }
})

test_that("arguments are converted scalars first, then eps before theta", {
  for (name in mr_routines) {
    expect_native_error(native(name, 2L, 1L, 0.25, 0.04, "theta", 1:4),
                        "Rcpp::not_a_matrix", "Not a matrix.")
    expect_native_error(native(name, 2L, 1L, "delta", 0.04, "theta", 1:4),
                        "Rcpp::not_compatible",
                        "Not compatible with requested type: [type=character; target=double].")
    # An integer eps is coerced and gives what the same doubles give.
    set.seed(1)
    from_integers <- native(name, 2L, 1L, 0.5, 0.04, mr_theta, matrix(1:4, 2, 2))
    set.seed(1)
    from_doubles <- native(name, 2L, 1L, 0.5, 0.04, mr_theta, matrix(as.double(1:4), 2, 2))
    expect_identical(from_integers, from_doubles, info = name)
  }
})

test_that("a short theta names its first missing index before anything else", {
  cases <- list(list(numeric(0), 0), list(0.1, 1), list(c(0.1, 2), 2))
  for (name in mr_routines) {
    for (case in cases) {
      set.seed(3)
      before <- stored_seed()
      expect_native_error(native(name, 3L, 1L, 0.25, 0.04, case[[1]], matrix(0, 4, 3)),
                          bounds_class, index_error(case[[2]]))
      expect_identical(stored_seed(), before)
      # Before the grid and the shocks are looked at.
      expect_native_error(native(name, 3L, 1L, 0, 0.04, case[[1]], matrix(0, 0, 0)),
                          bounds_class, index_error(case[[2]]))
    }
  }
})

test_that("eps is checked after the grid and the result, columns before rows", {
  for (name in mr_routines) {
    info <- name
    expect_s3_class(error_of(native(name, 3L, 1L, 0, 0.04, mr_theta, matrix(0, 0, 0))),
                    "quorrin::grid_error")
    expect_s3_class(error_of(native(name, -1L, 1L, 0.25, 0.04, mr_theta, matrix(0, 0, 0))),
                    "quorrin::size_error")
    # Too few columns, and too few rows as well: the columns are named.
    expect_native_error(native(name, 3L, 1L, 0.25, 0.04, mr_theta, matrix(0, 4, 2)),
                        bounds_class, column_error(2))
    expect_native_error(native(name, 3L, 1L, 0.25, 0.04, mr_theta, matrix(0, 1, 0)),
                        bounds_class, column_error(0))
    # Too few rows: the first step without its row, up to the last step.
    for (rows in 0:3) {
      expect_native_error(native(name, 3L, 1L, 0.25, 0.04, mr_theta, matrix(0, rows, 3)),
                          bounds_class, row_error(rows))
    }
    # Without scenarios no column is read, yet every step takes its row.
    expect_native_error(native(name, 0L, 1L, 0.25, 0.04, mr_theta, matrix(0, 2, 0)),
                        bounds_class, row_error(2))
    expect_identical(native(name, 0L, 1L, 0.25, 0.04, mr_theta, matrix(0, 4, 0)),
                     matrix(0, 5, 0), info = info)
    # A single time point has no step: eps is not looked at.
    expect_identical(native(name, 3L, 0L, 0.25, 0.04, mr_theta, matrix(0, 0, 0)),
                     matrix(0.04, 1, 3), info = info)
  }
  # The Poisson mixture never reads eps, whatever its shape.
  for (eps in list(matrix(0, 0, 0), matrix(0, 4, 2), matrix(0, 1, 3))) {
    expect_matches_oracle("rCIRQVRcppexact", 3L, 1L, 0.25, 0.04, mr_poisson_theta, eps)
  }
})

test_that("every scenario count and grid walks the paths of the oracles", {
  # Counts around the kernels' blocks of scenarios, one step and several,
  # eps exactly as large as needed or larger in either direction. The
  # extra elements are NaN, so reading one would show.
  for (n in c(1L, 2L, 7L, 8L, 9L, 17L)) {
    for (horizon in c(1L, 6L)) {
      exact <- mr_shocks(horizon, n, seed = n + horizon)
      shapes <- list(exact, mr_pad(exact, rows = 2), mr_pad(exact, cols = 3),
                     mr_pad(exact, rows = 1, cols = 1))
      for (eps in shapes) {
        for (name in mr_routines) {
          expect_matches_oracle(name, n, horizon, 1, 0.04, mr_theta, eps,
                                info = paste(name, n, horizon, dim(eps)[1], dim(eps)[2]))
        }
        expect_matches_oracle("rCIRQVRcppexact", n, horizon, 1, 0.04, mr_poisson_theta, eps,
                              info = paste("poisson", n, horizon))
      }
    }
  }
})

test_that("routines that draw nothing still store R's seed", {
  for (name in setdiff(mr_routines, "rCIRQVRcppexact")) {
    if (exists(".Random.seed", envir = globalenv())) rm(".Random.seed", envir = globalenv())
    native(name, 2L, 1L, 0.5, 0.04, mr_theta, matrix(0, 2, 2))
    expect_false(is.null(stored_seed()), info = name)
  }
})
