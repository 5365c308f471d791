# Wall time of 1,000,000 scenarios x 121 time points of GBM with
# double-exponential jumps, simulated in blocks of scenarios as futures.
#
#   Rscript bench/scaling.R [chunk_size]
#
# Run from the repository root; R_LIBS selects the Quorrin build. Each plan is
# set up, and its workers started, before the clock runs, so the times are
# those of the simulation and of moving the blocks back, not of launching R
# processes. The unchunked call on R's own stream is timed too, for scale.

suppressPackageStartupMessages(library(Quorrin))

args <- commandArgs(trailingOnly = TRUE)
chunk_size <- if (length(args) >= 1) as.integer(args[[1]]) else 50000L

ns <- asNamespace("Quorrin")
needed <- c("sim_gbm", "jumps_double_exp")
absent <- needed[!vapply(needed, exists, logical(1), envir = ns, inherits = FALSE)]
if (length(absent) > 0) {
  cat(sprintf("This build of Quorrin has no %s; nothing to measure.\n",
              paste(absent, collapse = " or ")))
  quit(status = 0)
}
for (pkg in c("future", "future.apply", "progressr")) {
  if (!requireNamespace(pkg, quietly = TRUE)) {
    cat(sprintf("Package %s is not installed; nothing to measure.\n", pkg))
    quit(status = 0)
  }
}

n <- 1000000L
horizon <- 10L
delta <- 1 / 12          # 121 time points
jumps <- jumps_double_exp(lambda = 1, eta_up = 25, eta_down = 20, p_up = 0.4)

simulate <- function(chunk) {
  sim_gbm(n = n, horizon = horizon, delta = delta, S0 = 100, mu = 0.05, sigma = 0.2,
          jumps = jumps, chunk_size = chunk)
}

plans <- list(
  list(label = "unchunked (chunk_size = NULL)", plan = quote(future::plan(future::sequential)),
       chunk = NULL),
  list(label = "sequential", plan = quote(future::plan(future::sequential)), chunk = chunk_size),
  list(label = "multisession, 1 worker", plan = quote(future::plan(future::multisession, workers = 1)),
       chunk = chunk_size),
  list(label = "multisession, 2 workers", plan = quote(future::plan(future::multisession, workers = 2)),
       chunk = chunk_size)
)

timings <- data.frame(plan = character(), chunk_size = character(), seconds = numeric(),
                      stringsAsFactors = FALSE)
for (p in plans) {
  eval(p$plan)
  # Start the workers before timing.
  invisible(future::value(future::future(NULL)))
  set.seed(1)
  gc()
  seconds <- system.time(result <- simulate(p$chunk))[["elapsed"]]
  stopifnot(identical(dim(result), c(121L, n)))
  rm(result)
  gc()
  timings[nrow(timings) + 1, ] <- list(p$label, if (is.null(p$chunk)) "NULL" else format(p$chunk),
                                       seconds)
  cat(sprintf("%-32s %6.1f s\n", p$label, seconds))
}
future::plan(future::sequential)

# The part that stays serial whatever the plan: binding the blocks back into
# one matrix in this process (the blocks here are zeros of the same shape).
blocks <- lapply(split(seq_len(n), ceiling(seq_len(n) / chunk_size)),
                 function(s) matrix(0, 121L, length(s)))
invisible(gc())
bind_seconds <- system.time(bound <- do.call(cbind, blocks))[["elapsed"]]
rm(blocks, bound)
timings[nrow(timings) + 1, ] <- list("binding the blocks alone (serial part)", format(chunk_size),
                                     bind_seconds)
cat(sprintf("%-32s %6.1f s\n", "binding the blocks alone", bind_seconds))

cpu_model <- tryCatch(trimws(sub("^[^:]*:", "", grep("^model name", readLines("/proc/cpuinfo"),
                                                     value = TRUE)[1])),
                      error = function(e) NA_character_)
cat("\n")
cat(sprintf("1,000,000 scenarios x 121 time points, GBM with double-exponential jumps; %s cores (%s), %s\n\n",
            parallel::detectCores(), cpu_model, R.version.string))
cat("| plan | chunk_size | wall time |\n|---|---|---|\n")
for (i in seq_len(nrow(timings))) {
  cat(sprintf("| %s | %s | %.1f s |\n", timings$plan[i], timings$chunk_size[i], timings$seconds[i]))
}
