# Scenario sets: binding blocks, data frames, files, and a million scenarios
# reduced on the workers.
#
#   Rscript bench/sets.R            # the quick parts (a minute or two)
#   Rscript bench/sets.R map        # also the 1,000,000-scenario reduction
#   Rscript bench/sets.R map-only   # only that (several minutes, up to 8 cores)
#
# Run from the repository root; R_LIBS selects the Quorrin build. Needs the
# bench package; data.table and nanoparquet for the files; future,
# future.apply and progressr for the reduction.

suppressPackageStartupMessages(library(Quorrin))
args <- commandArgs(trailingOnly = TRUE)
quick <- !identical(args[1], "map-only")
heavy <- length(args) > 0 && args[1] %in% c("map", "map-only")
for (pkg in c("bench", if (heavy) c("future", "future.apply", "progressr"))) {
  if (!requireNamespace(pkg, quietly = TRUE)) {
    cat(sprintf("Package %s is not installed; nothing to measure.\n", pkg))
    quit(status = 0)
  }
}

mib <- function(bytes) sprintf("%.1f MiB", as.numeric(bytes) / 2^20)
seconds <- function(t) {
  t <- as.numeric(t)
  if (t < 1) sprintf("%.0f ms", 1000 * t) else sprintf("%.2f s", t)
}
row <- function(...) cat("|", paste(..., sep = " | "), "|\n")
measure <- function(expr, iterations = 5) {
  bench::mark(exprs = list(substitute(expr)), env = parent.frame(), iterations = iterations,
              check = FALSE, filter_gc = FALSE)
}

cat(sprintf("%s; %d cores; %s\n\n", R.version.string, parallel::detectCores(),
            tryCatch(trimws(sub("^[^:]*:", "", grep("^model name", readLines("/proc/cpuinfo"),
                                                    value = TRUE)[1])),
                     error = function(e) "unknown CPU")))

if (quick) {
  # 1. cbind() of 4 blocks of 25,000 scenarios x 361 time points.
  set.seed(1)
  blocks <- lapply(1:4, function(b) {
    sim_ou(25000, horizon = 30, delta = 1/12, x0 = 0.02, theta = c(0.015, 0.5, 0.01))
  })
  plain_blocks <- lapply(blocks, function(b) unclass(b)[seq_len(nrow(b)), , drop = FALSE])
  timings <- list(
    "cbind() of the paths" = measure(do.call(cbind, blocks)),
    "cbind() of plain matrices" = measure(do.call(cbind, plain_blocks)),
    "cbind() after unclass()" = measure(do.call(cbind, lapply(blocks, unclass)))
  )
  stopifnot(identical(unclass(do.call(cbind, blocks))[seq_len(361), ],
                      do.call(cbind, plain_blocks)))
  cat("cbind() of 4 blocks of 25,000 scenarios x 361 time points (290 MB of values)\n\n")
  row("binding", "median", "fastest", "memory allocated")
  row("---", "---", "---", "---")
  for (name in names(timings)) {
    t <- timings[[name]]
    row(name, seconds(t$median), seconds(min(t$time[[1]])), mib(t$mem_alloc))
  }
  cat("\n")
  rm(blocks, plain_blocks)
  invisible(gc())

  # 2. The long and wide frames of 10,000 scenarios x 361 time points x 3 factors.
  set.seed(2)
  n <- 10000
  eps <- correlated_shocks(n, 30, 1/12, cor = diag(3))
  set <- scenario_set(
    rate = sim_cir(n, 30, 1/12, x0 = 0.02, theta = c(0.015, 0.5, 0.08), eps = eps[[1]]),
    equity = sim_gbm(n, 30, 1/12, S0 = 100, mu = 0.05, sigma = 0.15, eps = eps[[2]]),
    foreign = sim_ou(n, 30, 1/12, x0 = 0.01, theta = c(0.006, 0.3, 0.01), eps = eps[[3]]))
  rm(eps)
  long <- as.data.frame(set)
  wide <- as.data.frame(set, layout = "wide")
  own <- function(frame) sum(vapply(frame, function(column) as.numeric(object.size(column)), 0))
  frames <- list(long = list(measure(as.data.frame(set)), own(long)),
                 wide = list(measure(as.data.frame(set, layout = "wide")), own(wide)))
  cat("as.data.frame() of 10,000 scenarios x 361 time points x 3 factors\n\n")
  row("layout", "rows", "median", "fastest", "memory allocated", "size of its columns")
  row("---", "---", "---", "---", "---", "---")
  for (name in names(frames)) {
    t <- frames[[name]][[1]]
    frame <- if (name == "long") long else wide
    row(name, format(nrow(frame), big.mark = ","), seconds(t$median),
        seconds(min(t$time[[1]])), mib(t$mem_alloc), mib(frames[[name]][[2]]))
  }
  cat("\n")
  rm(long, wide)
  invisible(gc())

  # 3. The same set written to files (one round each: these are seconds).
  files <- list()
  if (requireNamespace("data.table", quietly = TRUE)) {
    files[["CSV, long, exact (17 digits)"]] <- function(f) write_scenarios(set, f)
    files[["CSV, long, exact = FALSE (15 digits)"]] <- function(f) write_scenarios(set, f, exact = FALSE)
    files[["CSV, wide, exact"]] <- function(f) write_scenarios(set, f, layout = "wide")
  }
  if (requireNamespace("nanoparquet", quietly = TRUE)) {
    files[["Parquet, long"]] <- function(f) write_scenarios(set, f, format = "parquet")
    files[["Parquet, wide"]] <- function(f) write_scenarios(set, f, format = "parquet", layout = "wide")
  }
  if (length(files)) {
    cat("write_scenarios() of the same set, blocks of about a million rows\n\n")
    row("file", "wall time", "file size")
    row("---", "---", "---")
    for (name in names(files)) {
      file <- tempfile()
      elapsed <- system.time(files[[name]](file))[["elapsed"]]
      row(name, seconds(elapsed), mib(file.size(file)))
      unlink(file)
    }
    cat("\n")
  }
  rm(set)
  invisible(gc())
}

if (heavy) {
  # 4. 1,000,000 scenarios of three correlated factors over 30 years of
  # monthly steps, reduced on the workers to each scenario's 30-year discount
  # factor and the equity index at 10 and 30 years.
  rho <- matrix(c(1, -0.3, 0.4,
                  -0.3, 1, -0.1,
                  0.4, -0.1, 1), 3, dimnames = list(NULL, c("rate", "equity", "foreign")))
  kou <- jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10, p_up = 0.4)
  reduce_block <- function(scenarios) {
    m <- length(scenarios)
    eps <- correlated_shocks(m, horizon = 30, delta = 1/12, cor = rho)
    rate <- sim_cir(m, 30, 1/12, x0 = 0.02, theta = c(0.015, 0.5, 0.08), eps = eps$rate)
    set <- scenario_set(
      rate = rate,
      equity = sim_gbm(m, 30, 1/12, S0 = 100, mu = rate[-361, ] + 0.04, sigma = 0.15,
                       eps = eps$equity, jumps = kou),
      foreign = sim_ou(m, 30, 1/12, x0 = 0.01, theta = c(0.006, 0.3, 0.01), eps = eps$foreign))
    # The integral of the short rate over 30 years by the trapezoid rule.
    integral <- (colSums(set$rate) - (set$rate[1, ] + set$rate[361, ]) / 2) / 12
    cbind(discount_30y = exp(-integral), equity_10y = set$equity[121, ],
          equity_30y = set$equity[361, ])
  }
  n <- 1e6
  chunk_size <- 12500
  results <- list()
  for (workers in c(1, 2, 4, 8)) {
    future::plan(future::multisession, workers = workers)
    invisible(future::value(future::future(NULL)))   # workers started before the clock
    set.seed(2026)
    gc()
    elapsed <- system.time(reduced <- map_scenarios(n, chunk_size, reduce_block))[["elapsed"]]
    results[[as.character(workers)]] <- elapsed
    if (workers == 1) first <- reduced else stopifnot(identical(reduced, first))
    cat(sprintf("multisession, %d worker%s: %.1f s\n", workers, if (workers == 1) "" else "s",
                elapsed))
  }
  future::plan(future::sequential)
  cat("\n1,000,000 scenarios x 361 time points x 3 factors, blocks of 12,500, reduced to a",
      "1,000,000 x 3 matrix\n(identical for every number of workers)\n\n")
  row("plan", "wall time", "speed-up")
  row("---", "---", "---")
  for (w in names(results)) {
    row(sprintf("multisession, %s worker%s", w, if (w == "1") "" else "s"),
        sprintf("%.1f s", results[[w]]), sprintf("%.2fx", results[["1"]] / results[[w]]))
  }
  cat("\nMeans over the scenarios:\n")
  print(colMeans(first))
}
