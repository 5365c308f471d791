# A block's reduction: each scenario's discount factor over two years by the
# trapezoid rule, and its last rate.
reduce_block <- function(scenarios, theta) {
  rates <- sim_cir(length(scenarios), horizon = 2, delta = 0.25, x0 = 0.02, theta = theta)
  cbind(scenario = scenarios, discount = exp(-0.25 * (colSums(rates) - (rates[1, ] + rates[9, ]) / 2)),
        last = rates[9, ])
}
failing_block <- function(scenarios) {
  if (5 %in% scenarios) stop("no data for scenario 5") else scenarios
}
theta <- c(0.015, 0.5, 0.08)

test_that("map_scenarios() gives the same result under every plan, in blocks of the chunked oracle", {
  skip_without_blocks()
  run <- function() {
    set.seed(3)
    list(reduced = map_scenarios(10, chunk_size = 4, reduce_block, theta = theta),
         paths = map_scenarios(10, 3, function(s) sim_cir(length(s), 2, 0.25, 0.02, theta)),
         failure = tryCatch(suppressMessages(map_scenarios(10, 3, failing_block)),
                            error = identity))
  }
  sequential <- with_plan(future::sequential, run())
  multisession <- with_plan(future::multisession, run(), workers = 2)
  expect_identical(multisession$reduced, sequential$reduced)
  expect_identical(multisession$paths, sequential$paths)

  # Blocks 1:4, 5:8, 9:10, each on its own stream.
  set.seed(3)
  oracle <- blocks_oracle(10, 4, function(m, columns) sim_cir(m, 2, 0.25, 0.02, theta))
  expect_identical(sequential$reduced[, "last"], oracle[9, ])
  expect_identical(sequential$reduced[, "scenario"], as.double(1:10))
  set.seed(3)
  blocks_oracle(10, 4, function(m, columns) sim_cir(m, 2, 0.25, 0.02, theta))
  oracle <- blocks_oracle(10, 3, function(m, columns) sim_cir(m, 2, 0.25, 0.02, theta))
  expect_s3_class(sequential$paths, "quorrin_paths")
  expect_identical(plain(sequential$paths), oracle)
  expect_identical(path_model(sequential$paths)$model, "cir")

  for (failure in list(sequential$failure, multisession$failure)) {
    expect_identical(class(failure), c("quorrin_block_error", "error", "condition"))
    expect_identical(conditionMessage(failure),
                     "Block 2 of 4 (scenarios 4 to 6) failed: no data for scenario 5")
    expect_identical(failure$scenarios, c(4L, 6L))
    expect_identical(conditionMessage(failure$parent), "no data for scenario 5")
    expect_identical(failure$call[[1]], as.name("map_scenarios"))
  }
})

test_that("map_scenarios() combines block results by their kind", {
  skip_without_blocks()
  with_plan(future::sequential, {
    s <- set_fixture(n = 12L, horizon = 3, delta = 0.25)
    cases <- list(
      list(function(k) k * 2, as.double(1:10) * 2),
      list(function(k) data.frame(k = k), data.frame(k = 1:10)),
      list(function(k) NULL, NULL),
      list(function(k) list(k), list(list(1:4), list(5:8), list(9:10))),
      list(function(k) s[, k], s[, 1:10])
    )
    for (case in cases) expect_identical(map_scenarios(10, 4, case[[1]]), case[[2]])
    expect_identical(map_scenarios(10, 4, identity, combine = list), list(1:4, 5:8, 9:10))
    expect_identical(map_scenarios(10, 4, sum, combine = sum), 55L)
  })
})

test_that("map_scenarios() without chunk_size calls fun once on R's own stream", {
  set.seed(5)
  direct <- reduce_block(1:6, theta)
  set.seed(5)
  expect_identical(map_scenarios(6, NULL, reduce_block, theta = theta), direct)
  failure <- tryCatch(map_scenarios(6, NULL, failing_block), error = identity)
  expect_identical(conditionMessage(failure),
                   "Block 1 of 1 (scenarios 1 to 6) failed: no data for scenario 5")
})

test_that("map_scenarios() blocks can write their own files", {
  skip_without_blocks()
  skip_if_not_installed("data.table")
  directory <- withr::local_tempdir()
  write_block <- function(scenarios, directory) {
    set <- scenario_set(rate = sim_ou(length(scenarios), 1, 0.5, 0.02, c(0.01, 0.5, 0.01)))
    write_scenarios(set, file.path(directory, sprintf("block-%05d.csv", scenarios[1])),
                    scenarios = scenarios)
  }
  files <- with_plan(future::sequential, {
    set.seed(8)
    map_scenarios(7, 3, write_block, directory = directory)
  })
  expect_identical(basename(files), c("block-00001.csv", "block-00004.csv", "block-00007.csv"))
  frames <- lapply(files, data.table::fread, comment.char = "#")
  expect_identical(unlist(lapply(frames, `[[`, "scenario")), rep(1:7, each = 3))
})

test_that("map_scenarios() refuses bad arguments", {
  cases <- list(
    refusal(map_scenarios(0, 2, identity),
            "`n` must be a whole number of scenarios of at least 1, not 0."),
    refusal(map_scenarios(5, 0, identity),
            "`chunk_size` must be NULL or a whole number of scenarios per block of at least 1, not 0."),
    refusal(map_scenarios(5, 2, "sum"),
            "`fun` must be a function of a block's scenario numbers, not the string \"sum\"."),
    refusal(map_scenarios(5, 2, identity, combine = "rbind"),
            "`combine` must be NULL or a function of the block results, not the string \"rbind\".")
  )
  for (case in cases) expect_bad_argument(eval(case$expr), case$message)
})
