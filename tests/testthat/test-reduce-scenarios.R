# Weighted subsets of scenario sets: the weights each method gives, what
# they match, how sets, files, summaries, prices and validate() read them.

reduction_whole <- local({
  today <- zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.027))
  model <- scenario_model(r = ou_model(c(0, 0.1, 0.01), x0 = 0.02, curve = today),
                          equity = gbm_model(0.2, S0 = 100))
  simulate(model, 400, seed = 5, horizon = 3, delta = 1 / 2)
})

test_that("moments weights are positive, sum to 1 and match the whole set's deflated means", {
  set.seed(99)
  before <- .Random.seed
  reduced <- reduce_scenarios(reduction_whole, 60, maturities = 5)
  expect_identical(.Random.seed, before)
  expect_identical(reduce_scenarios(reduction_whole, 60, maturities = 5), reduced)
  w <- attr(reduced, "weights")
  expect_length(w, 60)
  expect_true(all(w > 0))
  expect_equal(sum(w), 1, tolerance = 1e-14)
  # The deflator, the deflated equity (no dividend) and the deflated 5-year
  # bond, restated from the paths and bond_prices().
  values <- function(x) {
    d <- unclass(x$deflator)
    bond <- unclass(bond_prices(x$r, maturities = 5))[, , 1]
    rbind(d, d * unclass(x$equity), d * bond)
  }
  whole <- values(reduction_whole)
  spread <- apply(whole, 1, sd)
  deviation <- (as.vector(values(reduced) %*% w) - rowMeans(whole)) / pmax(spread, 1)
  expect_lt(max(abs(deviation)), 1e-9)
  # The scenarios kept are columns of the whole set, with their numbers.
  kept <- attr(reduced, "scenario_run")$columns
  expect_identical(unclass(reduced$equity)[, ], unclass(reduction_whole$equity)[, kept])
})

test_that("clusters are k-means medoids weighted by the clusters' sizes", {
  reduced <- reduce_scenarios(reduction_whole, 25, "clusters", seed = 3)
  paths <- do.call(rbind, lapply(unclass(reduction_whole), unclass))
  paths <- paths[apply(paths, 1, sd) > 0, ]
  z <- t((paths - rowMeans(paths)) / apply(paths, 1, sd))
  set.seed(3)
  fit <- kmeans(z, 25, iter.max = 100)
  medoid <- vapply(split(seq_len(400), fit$cluster), function(m) {
    m[which.min(rowSums(as.matrix(dist(z[m, , drop = FALSE]))))]
  }, 1L)
  expect_identical(attr(reduced, "scenario_run")$columns, sort(unname(medoid)))
  expect_identical(attr(reduced, "weights"),
                   as.vector(table(fit$cluster))[order(medoid)] / 400)
})

test_that("subsets keep the weights by their rules, and binding a weighted set is refused", {
  reduced <- reduce_scenarios(reduction_whole, 30)
  w <- attr(reduced, "weights")
  j <- c(2, 5, 9, 11)
  expect_identical(attr(reduced[, j], "weights"), w[j] / sum(w[j]))
  expect_identical(attr(reduced[1:3, ], "weights"), w)
  expect_identical(attr(reduced["equity"], "weights"), w)
  expect_identical(attr(window(reduced, end = 2), "weights"), w)
  expect_error(cbind(reduced, reduced), class = "quorrin_bad_argument")
  nothing <- reduced
  attr(nothing, "weights") <- c(0, 0, rep(1 / 28, 28))
  expect_error(nothing[, 1:2], class = "quorrin_bad_argument")
})

test_that("weights are written to the file header and read back identical", {
  skip_if_not_installed("data.table")
  skip_if_not_installed("nanoparquet")
  reduced <- reduce_scenarios(reduction_whole, 30)
  for (format in c("csv", "parquet")) {
    file <- tempfile(fileext = paste0(".", format))
    write_scenarios(reduced, file, format = format)
    back <- read_scenarios(file)
    expect_identical(attr(back, "weights"), attr(reduced, "weights"), info = format)
  }
  csv <- tempfile(fileext = ".csv")
  write_scenarios(reduced, csv)
  lines <- readLines(csv)
  at <- grep("^# weights: ", lines)
  lines[at] <- sub(" [^ ]+$", " -1", lines[at])
  writeLines(lines, csv)
  expect_error(read_scenarios(csv), class = "quorrin_bad_file")
})

test_that("summary() and price_mc() of a weighted set are the weighted restatements", {
  reduced <- reduce_scenarios(reduction_whole, 40, "clusters")
  w <- attr(reduced, "weights")
  s <- summary(reduced, times = 3, probs = c(0.1, 0.5))
  x <- unclass(reduced$equity)[7, ]
  m <- sum(w * x)
  # Cluster weights are counts over N: the weighted quantiles are those of
  # the scenarios repeated by their counts.
  expanded <- rep(x, round(w * 400))
  row <- s[s$factor == "equity", ]
  expect_identical(row$mean, m)
  expect_equal(row$sd, sqrt(sum(w * (x - m)^2) / (1 - sum(w^2))), tolerance = 1e-14)
  expect_identical(unname(unlist(row[c("10%", "50%")])),
                   unname(quantile(expanded, c(0.1, 0.5), type = 1)))

  calls <- option_quotes(c(1, 3), 100, vol = 0.2, spot = 100,
                         curve = zero_curve(c(1, 5, 10), yields = c(0.02, 0.025, 0.027)))
  priced <- price_mc(reduced, calls)
  payoff <- sapply(c(3, 7), function(r) {
    unclass(reduced$deflator)[r, ] * pmax(unclass(reduced$equity)[r, ] - 100, 0)
  })
  expect_identical(priced$mc, colSums(payoff * w))
  v <- 40 * w
  se <- sqrt(40 / 39 * colSums((payoff * v - outer(v, priced$mc))^2)) / 40
  expect_equal(priced$se, se, tolerance = 1e-13)
})

test_that("validate() takes weighted means, and equal weights change nothing", {
  reduced <- reduce_scenarios(reduction_whole, 80, maturities = 5)
  w <- attr(reduced, "weights")
  checked <- validate(reduced, maturities = 5)
  deflator <- attr(checked, "detail")[[which(checked$check == "deflator")]]
  d <- unclass(reduced$deflator)
  expect_equal(deflator$estimate, as.vector(d %*% w), tolerance = 1e-14)
  v <- 80 * w
  m <- as.vector(d %*% w)
  expect_equal(deflator$std_error,
               sqrt(80 / 79 * rowSums((d * rep(v, each = nrow(d)) - outer(m, v))^2)) / 80,
               tolerance = 1e-12)
  # The weighted path with equal weights is the plain one.
  equal <- reduction_whole
  attr(equal, "weights") <- rep(1 / 400, 400)
  plain <- validate(reduction_whole, maturities = 5)
  expect_equal(as.data.frame(validate(equal, maturities = 5))[c("estimate", "std_error")],
               as.data.frame(plain)[c("estimate", "std_error")], tolerance = 1e-12)
})

test_that("the report sets the subset's means and quantiles beside the whole set's", {
  reduced <- reduce_scenarios(reduction_whole, 60)
  report <- reduction_report(reduced, reduction_whole, times = 3, probs = 0.5)
  means <- report[report$statistic == "mean", ]
  expect_setequal(unique(means$check), c("martingale", "deflator"))
  expect_lt(max(abs(means$difference)), 1e-12)
  median <- report[report$check == "quantile" & report$factor == "equity", ]
  expect_identical(median$whole,
                   unname(quantile(unclass(reduction_whole$equity)[7, ], 0.5, type = 1)))
})

test_that("reductions that cannot be made are refused with classed errors", {
  plain <- scenario_set(r = sim_ou(50, 2, 1, x0 = 0.02, theta = c(0.002, 0.1, 0.01)))
  reduced <- reduce_scenarios(reduction_whole, 30)
  refused <- list(
    list(quote(reduce_scenarios(reduction_whole, 401)), "quorrin_bad_argument"),
    list(quote(reduce_scenarios(reduction_whole, 0)), "quorrin_bad_argument"),
    list(quote(reduce_scenarios(reduction_whole, 2.5)), "quorrin_bad_argument"),
    list(quote(reduce_scenarios(reduction_whole, 10, "median")), "quorrin_bad_argument"),
    list(quote(reduce_scenarios(reduction_whole, 10, "clusters", maturities = 5)),
         "quorrin_bad_argument"),
    list(quote(reduce_scenarios(reduced, 10)), "quorrin_bad_argument"),
    list(quote(reduce_scenarios(plain, 10)), "quorrin_no_deflator"),
    list(quote(reduce_scenarios(reduction_whole, 2)), "quorrin_reduction_failed"),
    list(quote(reduction_report(reduction_whole, reduction_whole)), "quorrin_bad_argument"),
    list(quote(reduction_report(reduced, plain)), "quorrin_bad_argument"))
  for (r in refused) expect_error(eval(r[[1]]), class = r[[2]], info = deparse(r[[1]]))
  # A set without a model is reduced by its clusters.
  expect_length(attr(reduce_scenarios(plain, 5, "clusters"), "weights"), 5)
})
