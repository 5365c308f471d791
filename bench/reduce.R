# A 1,000-scenario reduction of a 20,000-scenario risk-neutral set of two
# factors, a Hull-White short rate fitted to today's curve and an equity
# index (monthly steps to 10 years, per-scenario streams, antithetic
# pairs): at every year t, the weighted deflator's yield -log(E_w[D(t)]) / t
# against today's curve (target within 1 bp) and the weighted deflated
# equity E_w[D(t) S(t)] / S0 against 1 (target within 0.2%), for both
# methods of reduce_scenarios(), beside the whole set's own figures; and the
# time each reduction takes. Run under a build of this checkout:
#   R_LIBS=/tmp/quorrin-lib Rscript bench/reduce.R
# QUORRIN_BENCH_REDUCE_N and QUORRIN_BENCH_REDUCE_KEEP set the sizes.

suppressPackageStartupMessages(library(Quorrin))

n <- as.integer(Sys.getenv("QUORRIN_BENCH_REDUCE_N", "20000"))
keep <- as.integer(Sys.getenv("QUORRIN_BENCH_REDUCE_KEEP", "1000"))
threads <- min(4L, parallel::detectCores())
today <- zero_curve(c(1, 2, 5, 10, 30), yields = c(0.030, 0.031, 0.033, 0.035, 0.036))
model <- scenario_model(r = ou_model(c(0, 0.1, 0.01), x0 = 0.02, curve = today),
                        equity = gbm_model(0.15, S0 = 100),
                        cor = matrix(c(1, -0.2, -0.2, 1), 2,
                                     dimnames = list(c("r", "equity"), c("r", "equity"))))
set <- simulate(model, n, horizon = 10, delta = 1 / 12, rng = streams(2027),
                threads = threads, antithetic = TRUE)
years <- 1:10
rows <- years * 12 + 1

figures <- function(x) {
  w <- attr(x, "weights")
  if (is.null(w)) w <- rep(1 / ncol(x$deflator), ncol(x$deflator))
  deflator <- as.vector(unclass(x$deflator)[rows, ] %*% w)
  equity <- as.vector((unclass(x$deflator)[rows, ] * unclass(x$equity)[rows, ]) %*% w) / 100
  data.frame(year = years,
             yield_bp = 1e4 * (-log(deflator) / years - (-log(discount(today, years)) / years)),
             equity_pct = 100 * (equity - 1))
}

timed <- function(method) {
  seconds <- system.time(reduced <- reduce_scenarios(set, keep, method))[["elapsed"]]
  list(reduced = reduced, seconds = seconds)
}
moments <- timed("moments")
clusters <- timed("clusters")
table <- cbind(figures(set), figures(moments$reduced)[-1], figures(clusters$reduced)[-1])
names(table) <- c("year", "whole bp", "whole %", "moments bp", "moments %", "clusters bp",
                  "clusters %")
cat(sprintf(paste("%s -> %s scenarios; moments: %.1f s, %d means matched to %.1e sd,",
                  "effective %.0f scenarios; clusters: %.1f s\n"),
            format(n, big.mark = ","), format(keep, big.mark = ","), moments$seconds,
            attr(moments$reduced, "reduction")$matched, attr(moments$reduced, "reduction")$error,
            1 / sum(attr(moments$reduced, "weights")^2), clusters$seconds))
# The whole set's own standard errors (over the antithetic pairs' means),
# which a reduction matching its means inherits.
pairs <- function(x) (x[, c(TRUE, FALSE)] + x[, c(FALSE, TRUE)]) / 2
error_of <- function(x) apply(pairs(x), 1, stats::sd) / sqrt(ncol(x) / 2)
deflator <- unclass(set$deflator)[rows, ]
table$"whole se bp" <- 1e4 * error_of(deflator) / rowMeans(deflator) / years
table$"whole se %" <- 100 * error_of(deflator * unclass(set$equity)[rows, ] / 100)
print(table, digits = 3, row.names = FALSE)
worst <- function(method) {
  f <- figures(get(method)$reduced)
  sprintf("%s: largest |yield| %.3f bp (target 1), largest |equity| %.3f%% (target 0.2)",
          method, max(abs(f$yield_bp)), max(abs(f$equity_pct)))
}
cat(worst("moments"), worst("clusters"), sep = "\n")
