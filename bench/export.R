# Long and wide Parquet files of write_scenarios(): seconds per million
# values as the number of scenarios grows, for 3 factors x 361 time points
# (30 years monthly), and the peak resident memory during the write beyond
# what the process held before it (Linux: VmHWM, reset through
# /proc/self/clear_refs; R's gc() counts vectors allocated but never
# touched, such as nanoparquet's buffers, and overstates it).
#
#   R_LIBS=/tmp/quorrin-lib Rscript bench/export.R [SCENARIOS...]
#
# SCENARIOS defaults to 10000 80000; QUORRIN_BENCH_EXPORT_LAYOUTS="long,wide"
# sets the layouts. Each size is one write (a file of 80,000 scenarios is
# 87 million values), after a full collection, to a file in tempdir().
suppressPackageStartupMessages(library(Quorrin))
if (!requireNamespace("nanoparquet", quietly = TRUE)) stop("bench/export.R needs nanoparquet")
sizes <- as.numeric(commandArgs(TRUE))
if (length(sizes) == 0) sizes <- c(10000, 80000)
layouts <- strsplit(Sys.getenv("QUORRIN_BENCH_EXPORT_LAYOUTS", "long,wide"), ",")[[1]]

cat(sprintf("Quorrin %s from %s; nanoparquet %s; %s\n", packageVersion("Quorrin"),
            dirname(find.package("Quorrin")), packageVersion("nanoparquet"), R.version.string))
status_mb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}
rows <- list()
for (n in sizes) {
  rate <- sim_ou(n, 30, 1/12, 0.02, c(0.015, 0.5, 0.01), rng = streams(1), threads = 2)
  equity <- sim_gbm(n, 30, 1/12, 100, 0.05, 0.15, rng = streams(2), threads = 2)
  credit <- sim_cir(n, 30, 1/12, 0.01, c(0.01, 0.4, 0.05), method = "euler", rng = streams(3),
                    threads = 2)
  set <- scenario_set(rate = rate, equity = equity, credit = credit)
  rm(rate, equity, credit)
  values <- 3 * 361 * n
  for (layout in layouts) {
    file <- tempfile(fileext = ".parquet")
    gc(full = TRUE)
    writeLines("5", "/proc/self/clear_refs")
    before <- status_mb("VmRSS")
    time <- system.time(write_scenarios(set, file, format = "parquet", layout = layout))
    peak <- status_mb("VmHWM") - before
    blocks <- nrow(nanoparquet::read_parquet_metadata(file)$row_groups)
    rows[[length(rows) + 1]] <- data.frame(
      scenarios = n, layout = layout, values_M = values / 1e6, seconds = time[["elapsed"]],
      s_per_M_values = time[["elapsed"]] / (values / 1e6), row_groups = blocks,
      peak_MB_over_set = round(peak),
      file_MB = round(file.size(file) / 2^20))
    unlink(file)
    print(rows[[length(rows)]], row.names = FALSE)
  }
  rm(set)
}
cat("\n")
print(do.call(rbind, rows), row.names = FALSE, digits = 3)
