# The CIR stream kernel, before and after a change, against the floor of
# one normal per element (bench/floors.cpp) in the same run: ns per
# path-step of QE, exact d = 8 and the exact Poisson mixture d = 0.8, at
# 121 x 100,000 on 1 thread. Two builds of one package cannot share an R
# process, so each build's kernels run in an Rscript of their own, in turn.
# Run from the repository root:
#   Rscript bench/cir-width.R BEFORE_LIB AFTER_LIB [table.md]
# with an installed Quorrin in each library folder (their dependencies
# found through R_LIBS). QUORRIN_BENCH_CIR_ROUNDS sets the rounds (default 7).

args <- commandArgs(trailingOnly = TRUE)
rounds <- as.integer(Sys.getenv("QUORRIN_BENCH_CIR_ROUNDS", "7"))
n <- 100000L
rows <- 121L

if (length(args) >= 1 && args[[1]] == "--kernels") {
  # A child: the medians of one build's kernels, in seconds.
  .libPaths(c(args[[2]], .libPaths()))
  suppressPackageStartupMessages(library(Quorrin))
  delta <- 1 / 12
  cases <- list(
    `CIR QE` = function() sim_cir(n, 10, delta, 0.03, c(0.02, 0.5, 0.1), method = "qe",
                                  rng = streams(1), threads = 1L),
    `CIR exact (d = 8)` = function() sim_cir(n, 10, delta, 0.03, c(0.02, 0.5, 0.1),
                                             rng = streams(1), threads = 1L),
    `CIR exact (d = 0.8)` = function() sim_cir(n, 10, delta, 0.03, c(0.002, 0.5, 0.1),
                                               rng = streams(1), threads = 1L))
  wall <- function(f) {
    gc(FALSE)
    started <- as.numeric(Sys.time())
    f()
    as.numeric(Sys.time()) - started
  }
  times <- vapply(cases, function(f) {
    invisible(f())
    median(vapply(seq_len(rounds), function(i) wall(f), 0))
  }, 0)
  width <- .Call(asNamespace("Quorrin")$`_Quorrin_vectorWidth`, 0L)
  cat(sprintf("%s\t%.9f\n", c(names(times), "width"), c(times, width)), sep = "")
  quit(save = "no")
}

if (length(args) < 2) stop("usage: Rscript bench/cir-width.R BEFORE_LIB AFTER_LIB [table.md]")
Rcpp::sourceCpp(file.path("bench", "floors.cpp"))
kernels <- function(lib) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(file.path("bench", "cir-width.R"), "--kernels", lib), stdout = TRUE)
  fields <- strsplit(out, "\t")
  setNames(as.numeric(vapply(fields, `[`, "", 2)), vapply(fields, `[`, "", 1))
}
m <- floor_matrix(rows, n, 1L)
floor_s <- median(vapply(seq_len(rounds), function(i) {
  started <- as.numeric(Sys.time())
  floor_normal(m, 1L)
  as.numeric(Sys.time()) - started
}, 0))
before <- kernels(args[[1]])
after <- kernels(args[[2]])
ns <- function(s) 1e9 * s / (rows * n)
kernel_names <- setdiff(names(after), "width")
table <- data.frame(
  kernel = kernel_names,
  "before ns" = sprintf("%.2f", ns(before[kernel_names])),
  "after ns" = sprintf("%.2f", ns(after[kernel_names])),
  "floor ns" = sprintf("%.2f", ns(floor_s)),
  "before / floor" = sprintf("%.2f", before[kernel_names] / floor_s),
  "after / floor" = sprintf("%.2f", after[kernel_names] / floor_s),
  check.names = FALSE, stringsAsFactors = FALSE)
md <- c(sprintf(paste("CIR stream kernel, %s x %d on 1 thread, median of %d rounds; the floor is",
                      "one normal per element (bench/floors.cpp); the vector math's width:",
                      "%d doubles."), format(n, big.mark = ","), rows, rounds, after[["width"]]),
        "", paste0("| ", paste(names(table), collapse = " | "), " |"),
        paste0("|", paste(rep("---", ncol(table)), collapse = "|"), "|"),
        apply(table, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
cat(md, sep = "\n")
if (length(args) >= 3) writeLines(md, args[[3]])
