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

test_that("map_scenarios() runs a top-level fun, its helpers and data under every plan", {
  skip_without_blocks()
  skip_if_not_installed("callr")
  skip_if_not_installed("withr")
  # The README's reduction at a small size, a top-level helper (called by a
  # top-level fun, and by one made in a function), a fun with Quorrin:: calls,
  # and the README's chunked simulator, in a fresh session where all of them
  # and their data live in the global environment.
  plans <- c("sequential", "multisession", if (.Platform$OS.type != "windows") "multicore")
  result <- run_script(c(
    "library(Quorrin)",
    "rho <- matrix(c(1, -0.3, 0.4,",
    "                -0.3, 1, -0.1,",
    "                0.4, -0.1, 1), 3, dimnames = list(NULL, c('rate', 'equity', 'foreign')))",
    "kou <- jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10, p_up = 0.4)",
    "reduce_block <- function(scenarios) {",
    "  m <- length(scenarios)",
    "  eps <- correlated_shocks(m, horizon = 2, delta = 1/12, cor = rho)",
    "  rate <- sim_cir(m, 2, 1/12, x0 = 0.02, theta = c(0.015, 0.5, 0.08), eps = eps$rate)",
    "  set <- scenario_set(",
    "    rate = rate,",
    "    equity = sim_gbm(m, 2, 1/12, S0 = 100, mu = rate[-25, ] + 0.04, sigma = 0.15,",
    "                     eps = eps$equity, jumps = kou),",
    "    foreign = sim_ou(m, 2, 1/12, x0 = 0.01, theta = c(0.006, 0.3, 0.01),",
    "                     eps = eps$foreign))",
    "  integral <- (colSums(set$rate) - (set$rate[1, ] + set$rate[25, ]) / 2) / 12",
    "  cbind(discount_2y = exp(-integral), equity_1y = set$equity[13, ],",
    "        equity_2y = set$equity[25, ])",
    "}",
    "twice <- function(x) 2 * x",
    "doubled <- function(scenarios) twice(scenarios)",
    "qualified <- function(scenarios) {",
    "  Quorrin::correlated_shocks(length(scenarios), 1, 0.25, rho)$foreign[4, ]",
    "}",
    "simulate_index <- function() {",
    "  sim_gbm(7, horizon = 1, delta = 0.25, S0 = 100, mu = 0.05, sigma = 0.15,",
    "          jumps = kou, chunk_size = 3)",
    "}",
    "run <- function() {",
    "  set.seed(2026)",
    "  list(reduced = map_scenarios(40, chunk_size = 15, reduce_block),",
    "       doubled = map_scenarios(10, 4, doubled), qualified = map_scenarios(10, 4, qualified),",
    "       framed = map_scenarios(10, 4, function(s) twice(s) + 1), index = simulate_index())",
    "}",
    sprintf("plans <- c(%s)", paste0("'", plans, "'", collapse = ", ")),
    "results <- lapply(setNames(nm = plans), function(plan) {",
    "  if (plan == 'sequential') future::plan(plan) else future::plan(plan, workers = 2)",
    "  run()",
    "})",
    "future::plan('sequential')",
    "set.seed(2026)",
    "oracle <- future.apply::future_lapply(list(1:15, 16:30, 31:40), reduce_block,",
    "                                      future.seed = TRUE)",
    "saveRDS(list(results = results, oracle = do.call(rbind, oracle)), result)"
  ))
  sequential <- result$results$sequential
  for (plan in plans[-1]) expect_identical(result$results[[plan]], sequential, label = plan)
  expect_identical(sequential$reduced, result$oracle)
  expect_identical(dim(sequential$reduced), c(40L, 3L))
  expect_identical(sequential$doubled, as.double(2 * (1:10)))
  expect_identical(sequential$framed, as.double(2 * (1:10) + 1))
  expect_length(sequential$qualified, 10)
  expect_s3_class(sequential$index, "quorrin_paths")
})

test_that("map_scenarios() combines by kind only the same kind with one part per scenario", {
  skip_without_blocks()
  with_plan(future::sequential, {
    cases <- list(
      list(function(s) if (s[1] == 1) NULL else s, 2L, c(6L, 10L),
           "gave a vector, but block 1 gave NULL"),
      list(function(s) s[-1], 3L, c(9L, 10L), paste(
        "gave a vector of 1 element for its 2 scenarios, but block 1 gave 3 elements for its",
        "4 scenarios; combining by kind needs one element per scenario from every block, or as",
        "many from every block: give one of those, or pass `combine` (such as `combine = c`).")),
      list(function(s) if (s[1] == 5) s[-1] else s, 2L, c(5L, 8L),
           "gave a vector of 3 elements for its 4 scenarios"),
      list(function(s) if (s[1] == 5) rbind(s) else cbind(s), 2L, c(5L, 8L),
           "gave a matrix of 1 row for its 4 scenarios"),
      list(function(s) cbind(a = s, b = if (s[1] == 5) s), 2L, c(5L, 8L),
           "gave a matrix whose columns are not those of block 1"),
      list(function(s) if (s[1] == 9) data.frame(s = s, x = 1) else data.frame(s = s), 3L,
           c(9L, 10L),
           "gave a data frame whose columns are not those of block 1"),
      list(function(s) if (s[1] == 5) list(s) else s, 2L, c(5L, 8L),
           "gave an object of class \"list\", but block 1 gave a vector"),
      # c() and rbind() would turn a factor into its codes and numbers into text.
      list(function(s) if (s[1] == 5) factor(s) else s, 2L, c(5L, 8L),
           "gave a vector of factor (integer), but block 1 gave a vector of integer"),
      list(function(s) if (s[1] == 9) as.character(s) else s, 3L, c(9L, 10L),
           "gave a vector of character, but block 1 gave a vector of integer"),
      list(function(s) if (s[1] == 5) cbind(as.character(s)) else cbind(s), 2L, c(5L, 8L),
           "gave a matrix of character, but block 1 gave a matrix of integer")
    )
    for (case in cases) {
      chunk <- if (identical(case[[3]], c(6L, 10L))) 5 else 4
      failure <- tryCatch(map_scenarios(10, chunk, case[[1]]), error = identity)
      expect_identical(class(failure), c("quorrin_combine_error", "error", "condition"))
      expect_identical(failure$block, case[[2]])
      expect_identical(failure$scenarios, case[[3]])
      expect_true(startsWith(conditionMessage(failure), sprintf(
        "Block %d of %d (scenarios %d to %d) %s", case[[2]], if (chunk == 5) 2 else 3,
        case[[3]][1], case[[3]][2], case[[4]])), label = conditionMessage(failure))
      expect_identical(failure$call[[1]], as.name("map_scenarios"))
    }
    # As many parts from every block: one file name, or one summary row.
    expect_identical(map_scenarios(10, 4, function(s) sprintf("block-%d", s[1])),
                     c("block-1", "block-5", "block-9"))
    expect_identical(map_scenarios(10, 4, function(s) cbind(total = sum(s))),
                     cbind(total = c(10L, 26L, 19L)))
    # Data frames hold any number of records.
    expect_identical(map_scenarios(10, 4, function(s) data.frame(s = s[-1])),
                     data.frame(s = c(2:4, 6:8, 10L)))
  })
})

test_that("a failed map_scenarios() call leaves R's seed as it was", {
  skip_without_blocks()
  with_plan(future::sequential, {
    calls <- list(
      quote(map_scenarios(10, 3, failing_block)),
      quote(map_scenarios(10, 3, function(s) if (s[1] == 4) NULL else s)),
      quote(map_scenarios(6, NULL, function(s) {
        stats::runif(1)
        failing_block(s)
      })),
      quote(map_scenarios(2.1e9, 1e12, function(s) stop("too many")))
    )
    for (call in calls) {
      set.seed(9)
      before <- .Random.seed
      expect_error(suppressMessages(eval(call)))
      expect_identical(.Random.seed, before, label = deparse(call)[1])
    }
  })
})

test_that("a block whose worker's R process ends fails with a block error naming it", {
  skip_without_blocks()
  # Two blocks on two workers: each future holds one block.
  failure <- with_plan(future::multisession, workers = 2, tryCatch(suppressMessages(
    map_scenarios(4, 2, function(s) {
      if (3 %in% s) tools::pskill(Sys.getpid())
      s
    })), error = identity))
  expect_identical(class(failure), c("quorrin_block_error", "error", "condition"))
  expect_identical(failure$block, 2L)
  expect_identical(failure$scenarios, c(3L, 4L))
  expect_s3_class(failure$parent, "FutureInterruptError")
  expect_true(startsWith(conditionMessage(failure), paste(
    "Block 2 of 2 (scenarios 3 to 4) failed: its worker's R process ended (killed, or out",
    "of memory")), label = conditionMessage(failure))
  expect_identical(failure$call[[1]], as.name("map_scenarios"))
})
