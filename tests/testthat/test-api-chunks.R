# Simulation in blocks: the grid below has 4 steps (horizon 1, delta 0.25).

theta <- c(0.02, 0.5, 0.1)
kou <- jumps_double_exp(2, 20, 10, 0.4)
chunked <- list(
  ou = function(n, chunk_size, ...) sim_ou(n, 1, 0.25, 0.03, theta, chunk_size = chunk_size, ...),
  gbm = function(n, chunk_size, ...) {
    sim_gbm(n, 1, 0.25, 100, 0.05, 0.2, jumps = kou, chunk_size = chunk_size, ...)
  }
)

test_that("blocks give the same result under every plan and number of workers", {
  skip_without_blocks()
  results <- function() {
    lapply(chunked, function(simulate) {
      set.seed(31)
      simulate(7, 3)
    })
  }
  sequential <- with_plan(future::sequential, results())
  multisession <- with_plan(future::multisession, results(), workers = 2)
  cluster <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  on_cluster <- with_plan(future::cluster, results(), workers = cluster)
  expect_identical(multisession, sequential)
  expect_identical(on_cluster, sequential)
  for (paths in sequential) {
    expect_identical(dim(paths), c(5L, 7L))
    expect_identical(tsp(paths), c(0, 1, 4))
    expect_s3_class(paths, "mts")
  }
  # Each block runs on its own stream, so the result is not the unchunked one.
  set.seed(31)
  expect_false(identical(unclass(sequential$ou), unclass(sim_ou(7, 1, 0.25, 0.03, theta))))
})

test_that("every block starts from its own stream alone under every normal kind", {
  skip_without_blocks()
  # Under Box-Muller R keeps a spare normal across assignments of the seed,
  # and one future may run several blocks: n = 7 in blocks of 2 gives 4
  # blocks, run by 1, 2 or 4 futures. The caller draws one normal before
  # (leaving a spare) and three after.
  results <- function() {
    lapply(setNames(nm = normal_kinds), function(kind) with_normal_kind(kind, {
      set.seed(41)
      stats::rnorm(1)
      list(gbm = chunked$gbm(7, 2), shocks = shocks(7, 1, 0.25, chunk_size = 3),
           after = stats::rnorm(3))
    }))
  }
  sequential <- with_plan(future::sequential, results())
  two <- with_plan(future::multisession, results(), workers = 2)
  four <- with_plan(future::multisession, results(), workers = 4)
  expect_identical(two, sequential)
  expect_identical(four, sequential)
  for (kind in normal_kinds) {
    oracle <- with_normal_kind(kind, {
      set.seed(41)
      stats::rnorm(1)
      blocks_oracle(7, 2, function(m, columns) chunked$gbm(m, NULL))
    })
    expect_identical(unclass(sequential[[kind]]$gbm)[, , drop = FALSE], oracle, label = kind)
  }
})

test_that("blocks are consecutive runs of chunk_size scenarios, the last one smaller", {
  skip_without_blocks()
  for (chunk_size in c(3, 1, 7, 20)) {
    for (name in names(chunked)) {
      set.seed(32)
      paths <- chunked[[name]](7, chunk_size)
      set.seed(32)
      oracle <- blocks_oracle(7, chunk_size, function(m, columns) chunked[[name]](m, NULL))
      expect_identical(unclass(paths)[, , drop = FALSE], oracle)
    }
  }
  expect_identical(block_sizes(7, 3), c(3, 3, 1))
})

test_that("a chunk size of n or more, up to any size, is one block", {
  skip_without_blocks()
  set.seed(37)
  one <- shocks(7, 1, 0.25, chunk_size = 7)
  for (chunk_size in list(8L, .Machine$integer.max, 2^31, 1e10, 2^53)) {
    set.seed(37)
    expect_identical(expect_silent(shocks(7, 1, 0.25, chunk_size = chunk_size)), one)
  }
  # Bounds next to the 32-bit limit, without overflow.
  limit <- .Machine$integer.max
  blocks <- expect_silent(scenario_blocks(limit, limit - 1))
  expect_identical(lengths(blocks), c(limit - 1L, 1L))
  expect_identical(blocks[[2]], limit)
  expect_identical(scenario_blocks(5L, limit), list(1:5))
})

test_that("per-scenario inputs are cut into the same blocks", {
  skip_without_blocks()
  eps <- matrix(seq(-2, 2, length.out = 28), 4, 7)
  mu <- matrix(seq(0, 0.1, length.out = 28), 4, 7)
  # Without draws the blocks must put every column back in its place.
  expect_identical(sim_ou(7, 1, 0.25, 0.03, theta, eps = eps, chunk_size = 3),
                   sim_ou(7, 1, 0.25, 0.03, theta, eps = eps))
  expect_identical(sim_gbm(7, 1, 0.25, 100, mu, 0.2, eps = eps, chunk_size = 2),
                   sim_gbm(7, 1, 0.25, 100, mu, 0.2, eps = eps))
  set.seed(33)
  paths <- sim_gbm(7, 1, 0.25, 100, mu, 0.2, eps = eps, jumps = kou, chunk_size = 3)
  set.seed(33)
  oracle <- blocks_oracle(7, 3, function(m, columns) {
    sim_gbm(m, 1, 0.25, 100, mu[, columns, drop = FALSE], 0.2,
            eps = eps[, columns, drop = FALSE], jumps = kou)
  })
  expect_identical(unclass(paths)[, , drop = FALSE], oracle)
})

test_that("shocks and correlated shocks come in blocks too", {
  skip_without_blocks()
  rho <- matrix(c(1, 0.5, 0.5, 1), 2, dimnames = list(NULL, c("a", "b")))
  set.seed(34)
  both <- correlated_shocks(5, 1, 0.25, rho, chunk_size = 2)
  set.seed(34)
  first <- shocks(5, 1, 0.25, chunk_size = 2)
  set.seed(34)
  oracle <- future.apply::future_lapply(block_sizes(5, 2), function(m) {
    correlated_shocks(m, 1, 0.25, rho)
  }, future.seed = TRUE)
  expect_named(both, c("a", "b"))
  expect_identical(both$a, do.call(cbind, lapply(oracle, `[[`, "a")))
  expect_identical(both$b, do.call(cbind, lapply(oracle, `[[`, "b")))
  # The first factor is a block's first independent draw, as without blocks.
  expect_identical(both$a, first)
})

test_that("blocks leave the RNG kind alone and move the caller's stream on", {
  skip_without_blocks()
  withr::local_seed(35, .rng_kind = "Mersenne-Twister", .rng_normal_kind = "Inversion")
  kind <- RNGkind()
  first <- sim_ou(4, 1, 0.25, 0.03, theta, chunk_size = 2)
  expect_identical(RNGkind(), kind)
  second <- sim_ou(4, 1, 0.25, 0.03, theta, chunk_size = 2)
  expect_false(identical(first, second))
  set.seed(35)
  expect_identical(sim_ou(4, 1, 0.25, 0.03, theta, chunk_size = 2), first)
  # A caller on L'Ecuyer-CMRG keeps it too.
  set.seed(35, kind = "L'Ecuyer-CMRG")
  sim_gbm(3, 1, 0.25, 100, 0.05, 0.2, jumps = kou, chunk_size = 1)
  expect_identical(RNGkind()[1], "L'Ecuyer-CMRG")
})

test_that("each finished block signals one progress update", {
  skip_without_blocks()
  expect_identical(progress_updates(sim_cir(10, 1, 0.25, 0.02, theta, chunk_size = 3)), 4)
  expect_identical(progress_updates(shocks(5, 1, 0.25, chunk_size = 5)), 1)
  expect_identical(progress_updates(sim_cir(10, 1, 0.25, 0.02, theta)), 0)
})

test_that("a bad chunk size is refused", {
  cases <- list(
    refusal(shocks(5, 1, 0.25, chunk_size = 0),
            "`chunk_size` must be NULL or a whole number of scenarios per block of at least 1, not 0."),
    refusal(sim_gbm(5, 1, 0.25, 100, 0.05, 0.2, chunk_size = 2.5),
            "`chunk_size` must be NULL or a whole number of scenarios per block of at least 1, not 2.5."),
    refusal(sim_cir(5, 1, 0.25, 0.02, theta, chunk_size = "2"),
            paste("`chunk_size` must be NULL or a whole number of scenarios per block of at",
                  "least 1, not the string \"2\".")),
    refusal(shocks(5, 1, 0.25, chunk_size = Inf),
            "`chunk_size` must be NULL or a whole number of scenarios per block of at least 1, not Inf."),
    refusal(shocks(5, 1, 0.25, chunk_size = NA),
            "`chunk_size` must be NULL or a whole number of scenarios per block of at least 1, not NA (logical).")
  )
  for (case in cases) expect_bad_argument(eval(case$expr), case$message)
})

test_that("blocks without the packages they need fail clearly, and NULL still works", {
  skip_if_not_installed("withr")
  # A fresh R whose only libraries are R's own and one holding what Quorrin
  # itself needs, so that the packages of the future framework (all but
  # `present` of them) cannot be found.
  run_without <- function(present) {
    library <- withr::local_tempdir()
    needed <- tools::package_dependencies(c("Rcpp", present), db = utils::installed.packages(),
                                          which = c("Depends", "Imports", "LinkingTo"),
                                          recursive = TRUE)
    needed <- setdiff(unique(c("Rcpp", "Quorrin", present, unlist(needed))),
                      rownames(utils::installed.packages(priority = "base")))
    for (package in needed) {
      file.symlink(find.package(package), file.path(library, package))
    }
    script <- file.path(library, "run.R")
    output <- file.path(library, "result.rds")
    writeLines(c(
      "library(Quorrin)",
      "visible <- vapply(c('future', 'future.apply', 'progressr'), requireNamespace,",
      "                  logical(1), quietly = TRUE)",
      "plain <- dim(sim_ou(3, 1, 0.25, 0.03, c(0.02, 0.5, 0.1)))",
      "condition <- tryCatch(sim_ou(3, 1, 0.25, 0.03, c(0.02, 0.5, 0.1), chunk_size = 2),",
      "                      error = identity)",
      "saveRDS(list(visible = visible, plain = plain, class = class(condition),",
      sprintf("             message = conditionMessage(condition)), '%s')", output)
    ), script)
    # The site environment file and the library variables would put the
    # machine's own libraries back on the search path.
    none <- file.path(library, "none")
    environment <- c(R_ENVIRON = none, R_ENVIRON_USER = none, R_PROFILE_USER = none,
                     R_LIBS = library, R_LIBS_SITE = library, R_LIBS_USER = library)
    status <- system2(file.path(R.home("bin"), "Rscript"), shQuote(script),
                      env = paste0(names(environment), "=", shQuote(environment)),
                      stdout = FALSE, stderr = FALSE)
    expect_identical(status, 0L)
    result <- readRDS(output)
    if (any(result$visible[setdiff(names(result$visible), present)])) {
      skip("this machine's R finds packages outside the libraries it is given")
    }
    result
  }
  none <- run_without(character())
  expect_identical(none$plain, c(5L, 3L))
  expect_identical(none$class, c("quorrin_missing_package", "error", "condition"))
  expect_identical(none$message, paste(
    "Simulating in blocks (`chunk_size` = 2) needs the packages future, future.apply and",
    "progressr, which are not installed; install them with",
    "install.packages(c(\"future\", \"future.apply\", \"progressr\")), or leave `chunk_size` NULL."))
  skip_if_not_installed("future")
  skip_if_not_installed("progressr")
  one <- run_without(c("future", "progressr"))
  expect_identical(one$message, paste(
    "Simulating in blocks (`chunk_size` = 2) needs the package future.apply, which is not",
    "installed; install it with install.packages(\"future.apply\"), or leave `chunk_size` NULL."))
})

test_that("workers find Quorrin where the calling session loaded it from", {
  skip_without_blocks()
  skip_if_not_installed("callr")
  skip_if_not_installed("withr")
  # A fresh R whose libraries hold every package but Quorrin, which it loads
  # with library(lib.loc = ) from a library of its own.
  home <- dirname(find.package("Quorrin"))
  own <- withr::local_tempdir()
  others <- withr::local_tempdir()
  file.symlink(file.path(home, "Quorrin"), file.path(own, "Quorrin"))
  for (package in setdiff(list.files(home), "Quorrin")) {
    if (file.exists(file.path(home, package, "DESCRIPTION"))) {
      file.symlink(file.path(home, package), file.path(others, package))
    }
  }
  libraries <- c(others, setdiff(.libPaths(), home))
  variables <- c(callr::rcmd_safe_env(), R_LIBS = paste(libraries, collapse = .Platform$path.sep),
                 R_LIBS_USER = others)
  result <- callr::r(function(own) {
    elsewhere <- requireNamespace("Quorrin", quietly = TRUE)
    library(Quorrin, lib.loc = own)
    # A block function of the global environment that calls attached Quorrin.
    eval(quote(last_rates <- function(s) sim_ou(length(s), 1, 0.25, 0.03, c(0.02, 0.5, 0.1))[5, ]),
         globalenv())
    run <- function() {
      set.seed(38)
      list(ou = sim_ou(5, 1, 0.25, 0.03, c(0.02, 0.5, 0.1), chunk_size = 2),
           mapped = map_scenarios(5, 2, last_rates), libraries = .libPaths())
    }
    sequential <- run()
    future::plan(future::multisession, workers = 2)
    on.exit(future::plan(future::sequential))
    list(elsewhere = elsewhere, sequential = sequential, multisession = run())
  }, list(own = own), libpath = libraries, env = variables)
  if (result$elsewhere) skip("this machine's R finds Quorrin outside the libraries it is given")
  expect_identical(result$multisession$ou, result$sequential$ou)
  expect_identical(dim(result$multisession$ou), c(5L, 5L))
  expect_identical(result$multisession$mapped, result$sequential$mapped)
  expect_length(result$multisession$mapped, 5)
  # The session's own library path is as it was.
  expect_identical(result$multisession$libraries, result$sequential$libraries)
  expect_false(normalizePath(own) %in% normalizePath(result$sequential$libraries))
})
