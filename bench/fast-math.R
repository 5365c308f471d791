# The building blocks of faster streams, one thread: nanoseconds per
# standard normal (Boost's 128-layer ziggurat, the streams' normal today,
# against the 256-layer one of src/streams/ziggurat.h) and per exp (the C
# library's against the portable exp of src/vecmath at each width this
# processor has). Each figure is the best of REPEATS calls of the internal
# check routines over COUNT values, in user CPU time: the kernel's clearing
# of the result's fresh pages is system time and left out (in calls small
# enough for the allocator to reuse memory, R's collections cost more).
#
#   R_LIBS=/tmp/quorrin-lib Rscript bench/fast-math.R [COUNT] [REPEATS]
#
# COUNT defaults to 3e7, REPEATS to 7.
suppressPackageStartupMessages(library(Quorrin))
arguments <- as.numeric(commandArgs(TRUE))
count <- if (length(arguments) >= 1) arguments[1] else 3e7
repeats <- if (length(arguments) >= 2) arguments[2] else 7
native <- function(name, ...) .Call(get(paste0("_Quorrin_", name), envir = asNamespace("Quorrin")), ...)

cat(sprintf("Quorrin %s from %s; %s; %g values, best of %d\n", packageVersion("Quorrin"),
            dirname(find.package("Quorrin")), R.version.string, count, repeats))

# The best user time of `expr` in nanoseconds per value.
ns_per <- function(expr) {
  call <- substitute(expr)
  env <- parent.frame()
  best <- Inf
  for (k in seq_len(repeats)) {
    gc()
    best <- min(best, system.time(eval(call, env))[["user.self"]])
  }
  best / count * 1e9
}

normals <- c(
  boost = ns_per(native("streamNormals", 1, as.integer(count), 0L, 1)),
  ziggurat256 = ns_per(native("streamNormals", 1, as.integer(count), 1L, 1))
)

set.seed(1)
x <- stats::runif(count, -700, 700)
widths <- c(scalar = 1L, SSE2 = 2L, AVX2 = 4L, `AVX-512` = 8L)
available <- vapply(widths, function(w) {
  !inherits(tryCatch(native("vectorMath", 1, w, 0L), error = identity), "error")
}, logical(1))
exps <- c(`C library` = ns_per(native("vectorMath", x, 1L, 2L)),
          vapply(widths[available], function(w) ns_per(native("vectorMath", x, w, 0L)), 0))
print(data.frame(what = c(paste("normal,", names(normals)), paste("exp,", names(exps))),
                 ns = round(c(normals, exps), 2)), row.names = FALSE)
