# Speed and memory of the nine routines against their floors and baselines.
#
#   Rscript bench/run.R [results.md]
#
# Run from the repository root. Quorrin is loaded from R's library path, so
# R_LIBS=/some/lib selects a particular build. With a file argument the
# machine description and the tables are also written there as Markdown.
#
# Every routine is timed side by side, with bench::mark() in rounds that run
# each expression once, against:
#   floor    the least work any implementation must do: one allocation, one
#            write pass over a matrix of the result's size and one read of
#            each input (plus exp() of as many values for GBM); for the
#            routines that draw, the same draws made by R's own vectorised
#            generators;
#   draws+io for the GBM routines with jumps, the draws together with the
#            floor of the GBM arithmetic around them;
#   plain R  the same model as a user would write it without this package:
#            a loop over the steps, vectorised over the scenarios;
#   sde      sde::sde.sim() for Ornstein-Uhlenbeck and Cox-Ingersoll-Ross
#            (Euler and exact), the alternative a user would reach for.
# The ratios are Quorrin's median divided by the other's median, so a ratio
# of 1.2 to the floor means 20% above it and 0.05 to plain R means 20 times
# faster. Memory is bench's mem_alloc (every R allocation made during the
# call) against the result's own 8 x rows x cols bytes.

suppressPackageStartupMessages({
  library(bench)
  library(Quorrin)
})

args <- commandArgs(trailingOnly = TRUE)
# The script runs its main measurements in a child process of its own (see
# "Memory" below), which it calls with --warm-child and a file for the results.
child_output <- if (length(args) >= 2 && args[[1]] == "--warm-child") args[[2]]
markdown_file <- if (is.null(child_output) && length(args) >= 1) args[[1]]

# Rounds per expression: at the small size; at the two large sizes for the
# routines that draw nothing; at the large sizes for the routines that draw
# (whose times vary less and are long); and for the slow baselines (plain R at
# the large sizes, and sde). QUORRIN_BENCH_ITERATIONS="10,5,2,2" overrides them.
iterations <- as.integer(strsplit(Sys.getenv("QUORRIN_BENCH_ITERATIONS", "10,5,2,2"), ",")[[1]])
stopifnot(length(iterations) == 4, all(iterations >= 1))

set.seed(20240601)

# ---------------------------------------------------------------------------
# The routines present in this build.

routine_names <- c("rnormQVRcpp", "rOUQVRcpp", "rOUQVRcppexact", "rCIRQVRcpp",
                   "rCIRQVRcppexact", "rGBMQVRcpp", "rGBMjumpsnormQVRcpp",
                   "rGBMjumpskouQVRcpp", "TAGcorecpp")
ns <- asNamespace("Quorrin")
symbols <- list()
for (name in routine_names) {
  symbol <- paste0("_Quorrin_", name)
  if (exists(symbol, envir = ns, inherits = FALSE)) symbols[[name]] <- get(symbol, envir = ns)
}
missing_routines <- setdiff(routine_names, names(symbols))

# ---------------------------------------------------------------------------
# Model parameters: monthly steps over ten years give 121 time points, steps
# of a tenth of a month give 1,201.

horizon <- 10L
x0 <- 0.03
ou_theta <- c(0.02, 0.5, 0.01)           # level 0.04, general update form
cir_theta <- c(0.02, 0.5, 0.1)           # df = 8: shifted-normal method
cir_theta_pm <- c(0.002, 0.5, 0.1)       # df = 0.8: Poisson-mixture method
S0 <- 100
gbm_mu <- 0.05
gbm_sigma <- 0.2
lambda <- 1
mu_jump <- -0.05
sigma_jump <- 0.1
eta_up <- 25
eta_down <- 20
p_up <- 0.4

sizes <- list(
  list(label = "121 x 1,000", delta = 1 / 12, n = 1000L, large = FALSE),
  list(label = "121 x 100,000", delta = 1 / 12, n = 100000L, large = TRUE),
  list(label = "1,201 x 10,000", delta = 1 / 120, n = 10000L, large = TRUE)
)
rounds_for <- function(size, kind) {
  if (!size$large) iterations[1] else if (kind == "arith") iterations[2] else iterations[3]
}
time_points <- function(delta) as.integer(floor(horizon / delta) + 1)

cir_constants <- function(theta, delta) {
  k <- exp(-theta[2] * delta)
  c <- ((theta[3] * theta[3]) * (1 - k)) / (theta[2] * 4)
  list(k = k, c = c, df = (theta[1] * 4) / (theta[3] * theta[3]))
}

# ---------------------------------------------------------------------------
# Plain vectorised R: one loop over the steps, each step vectorised over the
# scenarios, writing rows of a time-point x scenario matrix.

plain <- list(
  rnormQVRcpp = function(n, steps) matrix(rnorm(n * steps), steps, n),

  rOUQVRcpp = function(n, horizon, delta, x0, theta, eps) {
    tp <- floor(horizon / delta) + 1
    X <- matrix(0, tp, n)
    x <- rep(x0, n)
    X[1, ] <- x
    s <- theta[3] * sqrt(delta)
    for (i in seq_len(tp - 1)) {
      x <- x + (theta[1] - theta[2] * x) * delta + eps[i, ] * s
      X[i + 1, ] <- x
    }
    X
  },

  rOUQVRcppexact = function(n, horizon, delta, x0, theta, eps) {
    tp <- floor(horizon / delta) + 1
    k <- exp(-theta[2] * delta)
    m <- theta[1] / theta[2] * (1 - k)
    sd <- theta[3] * sqrt((1 - exp(-2 * theta[2] * delta)) / (2 * theta[2]))
    X <- matrix(0, tp, n)
    x <- rep(x0, n)
    X[1, ] <- x
    for (i in seq_len(tp - 1)) {
      x <- x * k + m + eps[i, ] * sd
      X[i + 1, ] <- x
    }
    X
  },

  # Euler on the square root Y of the process, reporting Y^2.
  rCIRQVRcpp = function(n, horizon, delta, x0, theta, eps) {
    tp <- floor(horizon / delta) + 1
    w <- theta[3] * 0.5 * sqrt(delta)
    u <- theta[3]^2 / 4
    X <- matrix(0, tp, n)
    y <- rep(sqrt(x0), n)
    X[1, ] <- x0
    for (i in seq_len(tp - 1)) {
      y <- (theta[1] - theta[2] * y * y - u) * 0.5 * delta / y + y + eps[i, ] * w
      X[i + 1, ] <- y * y
    }
    X
  },

  # The exact transition: c times a noncentral chi-square, by the
  # shifted-normal method for df > 1 and the Poisson mixture otherwise.
  rCIRQVRcppexact = function(n, horizon, delta, x0, theta, eps) {
    tp <- floor(horizon / delta) + 1
    cc <- cir_constants(theta, delta)
    X <- matrix(0, tp, n)
    x <- rep(x0, n)
    X[1, ] <- x
    for (i in seq_len(tp - 1)) {
      lam <- x * cc$k / cc$c
      x <- if (cc$df > 1) {
        cc$c * ((eps[i, ] + sqrt(lam))^2 + rchisq(n, cc$df - 1))
      } else {
        cc$c * rchisq(n, cc$df + 2 * rpois(n, lam / 2))
      }
      X[i + 1, ] <- x
    }
    X
  },

  rGBMQVRcpp = function(n, horizon, delta, S0, mu, sigma, eps) {
    tp <- floor(horizon / delta) + 1
    S <- matrix(0, tp, n)
    S[1, ] <- S0
    logS <- rep(log(S0), n)
    for (i in seq_len(tp - 1)) {
      v <- sigma[i, ]
      logS <- logS + (mu[i, ] - v^2 / 2) * delta + v * sqrt(delta) * eps[i, ]
      S[i + 1, ] <- exp(logS)
    }
    S
  },

  rGBMjumpsnormQVRcpp = function(n, horizon, delta, S0, mu, sigma, lambda, mu_jump,
                                 sigma_jump, eps) {
    tp <- floor(horizon / delta) + 1
    m_jump <- log(1 + mu_jump) - sigma_jump^2 / 2
    S <- matrix(0, tp, n)
    S[1, ] <- S0
    logS <- rep(log(S0), n)
    for (i in seq_len(tp - 1)) {
      N <- rpois(n, lambda * delta)
      jump <- sqrt(N) * sigma_jump * rnorm(n) + m_jump * N
      v <- sigma[i, ]
      logS <- logS + (mu[i, ] - v^2 / 2) * delta + v * sqrt(delta) * eps[i, ] + jump
      S[i + 1, ] <- exp(logS)
    }
    S
  },

  rGBMjumpskouQVRcpp = function(n, horizon, delta, S0, mu, sigma, lambda, eta_up,
                                eta_down, p_up, eps) {
    tp <- floor(horizon / delta) + 1
    S <- matrix(0, tp, n)
    S[1, ] <- S0
    logS <- rep(log(S0), n)
    for (i in seq_len(tp - 1)) {
      N <- rpois(n, lambda * delta)
      jump <- numeric(n)
      hit <- which(N > 0)
      if (length(hit) > 0) {
        n_up <- rbinom(length(hit), N[hit], p_up)
        n_down <- N[hit] - n_up
        up <- numeric(length(hit))
        down <- numeric(length(hit))
        up[n_up > 0] <- rgamma(sum(n_up > 0), n_up[n_up > 0], scale = 1 / eta_up)
        down[n_down > 0] <- rgamma(sum(n_down > 0), n_down[n_down > 0], scale = 1 / eta_down)
        jump[hit] <- up - down
      }
      v <- sigma[i, ]
      logS <- logS + (mu[i, ] - v^2 / 2) * delta + v * sqrt(delta) * eps[i, ] + jump
      S[i + 1, ] <- exp(logS)
    }
    S
  },

  TAGcorecpp = function(x, lower, upper, nx, nout) {
    x <- x[seq_len(nx)]
    vapply(seq_len(nout), function(i) mean(x[x >= lower[i] & x < upper[i]]), numeric(1))
  }
)

# ---------------------------------------------------------------------------
# The peer: sde::sde.sim, one call for M = n paths, result (steps + 1) x n.

have_sde <- requireNamespace("sde", quietly = TRUE)
sde_euler <- function(theta, diffusion, n, delta, steps) {
  drift <- as.expression(bquote(.(theta[1]) - .(theta[2]) * x))
  sigma <- as.expression(diffusion)
  suppressWarnings(suppressMessages(
    sde::sde.sim(X0 = x0, N = steps, delta = delta, drift = drift, sigma = sigma,
                 method = "euler", pred.corr = FALSE, M = n)))
}
sde_calls <- list(
  rOUQVRcpp = quote(sde_euler(ou_theta, bquote(.(ou_theta[3])), n, delta, steps)),
  rOUQVRcppexact = quote(suppressMessages(
    sde::sde.sim(X0 = x0, N = steps, delta = delta, theta = ou_theta, model = "OU", M = n))),
  rCIRQVRcpp = quote(sde_euler(cir_theta, bquote(.(cir_theta[3]) * sqrt(x)), n, delta, steps)),
  rCIRQVRcppexact = quote(suppressMessages(
    sde::sde.sim(X0 = x0, N = steps, delta = delta, theta = cir_theta, model = "CIR", M = n)))
)

# ---------------------------------------------------------------------------
# The cases of one routine: its call, its floor and its baselines, as quoted
# expressions evaluated in the size's environment.

cases_for <- function(name) {
  draw_floor <- NULL
  io_floor <- NULL
  switch(name,
    rnormQVRcpp = {
      call <- quote(.Call(sym$rnormQVRcpp, n, steps))
      floor <- quote(rnorm(n * steps))
      plain_call <- quote(plain$rnormQVRcpp(n, steps))
    },
    rOUQVRcpp = , rOUQVRcppexact = , rCIRQVRcpp = {
      theta <- if (name == "rCIRQVRcpp") quote(cir_theta) else quote(ou_theta)
      call <- bquote(.Call(sym[[.(name)]], n, horizon, delta, x0, .(theta), eps))
      floor <- quote(eps_full + 0)
      plain_call <- bquote(plain[[.(name)]](n, horizon, delta, x0, .(theta), eps))
    },
    rCIRQVRcppexact = {
      call <- quote(.Call(sym$rCIRQVRcppexact, n, horizon, delta, x0, cir_theta, eps))
      floor <- quote(rgamma(n * steps, shape = (cir$df - 1) * 0.5, scale = 2))
      plain_call <- quote(plain$rCIRQVRcppexact(n, horizon, delta, x0, cir_theta, eps))
    },
    rCIRQVRcppexact_pm = {
      # The Poisson means follow the paths; half_lam holds them for a set of
      # paths of the same law, so the floor makes draws of the same means.
      call <- quote(.Call(sym$rCIRQVRcppexact, n, horizon, delta, x0, cir_theta_pm, eps))
      floor <- quote(rgamma(n * steps, shape = rpois(n * steps, half_lam) + cir_pm$df * 0.5,
                            scale = 2))
      plain_call <- quote(plain$rCIRQVRcppexact(n, horizon, delta, x0, cir_theta_pm, eps))
    },
    rGBMQVRcpp = {
      call <- quote(.Call(sym$rGBMQVRcpp, n, horizon, delta, S0, mu, sigma, eps))
      floor <- quote({
        anyNA(mu)
        anyNA(sigma)
        exp(eps_full)
      })
      plain_call <- quote(plain$rGBMQVRcpp(n, horizon, delta, S0, mu, sigma, eps))
    },
    rGBMjumpsnormQVRcpp = {
      call <- quote(.Call(sym$rGBMjumpsnormQVRcpp, n, horizon, delta, S0, mu, sigma,
                          lambda, mu_jump, sigma_jump, eps))
      floor <- quote({
        rpois(n * steps, lambda * delta)
        rnorm(n * steps)
      })
      io_floor <- quote({
        rpois(n * steps, lambda * delta)
        rnorm(n * steps)
        anyNA(mu)
        anyNA(sigma)
        exp(eps_full)
      })
      plain_call <- quote(plain$rGBMjumpsnormQVRcpp(n, horizon, delta, S0, mu, sigma,
                                                    lambda, mu_jump, sigma_jump, eps))
    },
    rGBMjumpskouQVRcpp = {
      kou_draws <- quote({
        N <- rpois(n * steps, lambda * delta)
        N <- N[N > 0]
        n_up <- rbinom(length(N), N, p_up)
        n_down <- N - n_up
        rgamma(sum(n_up > 0), n_up[n_up > 0], scale = 1 / eta_up)
        rgamma(sum(n_down > 0), n_down[n_down > 0], scale = 1 / eta_down)
      })
      call <- quote(.Call(sym$rGBMjumpskouQVRcpp, n, horizon, delta, S0, mu, sigma,
                          lambda, eta_up, eta_down, p_up, eps))
      floor <- kou_draws
      io_floor <- bquote({
        .(kou_draws)
        anyNA(mu)
        anyNA(sigma)
        exp(eps_full)
      })
      plain_call <- quote(plain$rGBMjumpskouQVRcpp(n, horizon, delta, S0, mu, sigma,
                                                   lambda, eta_up, eta_down, p_up, eps))
    },
    TAGcorecpp = {
      call <- quote(.Call(sym$TAGcorecpp, x, lower, upper, nx, nout))
      floor <- quote(anyNA(x))
      # Not a floor: the cost of one pass that finds each value's interval,
      # for adjacent intervals.
      io_floor <- quote(findInterval(x, breaks))
      plain_call <- quote(plain$TAGcorecpp(x, lower, upper, nx, nout))
    }
  )
  list(call = call, floor = floor, io_floor = io_floor, plain = plain_call)
}

# Which routine a row measures, and which kind of target applies to it.
rows <- data.frame(
  row = c("rnormQVRcpp", "rOUQVRcpp", "rOUQVRcppexact", "rCIRQVRcpp", "rCIRQVRcppexact",
          "rCIRQVRcppexact_pm", "rGBMQVRcpp", "rGBMjumpsnormQVRcpp", "rGBMjumpskouQVRcpp",
          "TAGcorecpp"),
  routine = c("rnormQVRcpp", "rOUQVRcpp", "rOUQVRcppexact", "rCIRQVRcpp", "rCIRQVRcppexact",
              "rCIRQVRcppexact", "rGBMQVRcpp", "rGBMjumpsnormQVRcpp", "rGBMjumpskouQVRcpp",
              "TAGcorecpp"),
  label = c("rnormQVRcpp", "rOUQVRcpp", "rOUQVRcppexact", "rCIRQVRcpp",
            "rCIRQVRcppexact (shifted normal)", "rCIRQVRcppexact (Poisson mixture)",
            "rGBMQVRcpp", "rGBMjumpsnormQVRcpp", "rGBMjumpskouQVRcpp", "TAGcorecpp"),
  kind = c("rnorm", "arith", "arith", "arith", "draws", "draws", "arith", "draws", "draws",
           "arith"),
  stringsAsFactors = FALSE
)
rows <- rows[rows$routine %in% names(symbols), , drop = FALSE]

floor_label <- function(kind) if (kind == "arith") "floor" else if (kind == "rnorm") "floor (rnorm)" else "floor (draws)"

# ---------------------------------------------------------------------------
# Inputs of one size, in an environment of their own.

size_env <- function(size) {
  env <- new.env(parent = globalenv())
  env$sym <- symbols
  env$plain <- plain
  env$n <- size$n
  env$delta <- size$delta
  env$tp <- time_points(size$delta)
  env$steps <- env$tp - 1L
  # The routines read the shocks of time points - 1 steps; the floors read
  # and write matrices of the result's own size, so that both ask the
  # allocator for the same number of bytes (a freed block of one size can
  # otherwise serve one of them without fresh pages and not the other).
  env$eps_full <- matrix(rnorm(env$tp * env$n), env$tp, env$n)
  env$eps <- env$eps_full[-env$tp, , drop = FALSE]
  env$mu <- matrix(gbm_mu, env$steps, env$n)
  env$sigma <- matrix(gbm_sigma, env$steps, env$n)
  env$cir <- cir_constants(cir_theta, size$delta)
  env$cir_pm <- cir_constants(cir_theta_pm, size$delta)
  env
}

tag_env <- function() {
  env <- new.env(parent = globalenv())
  env$sym <- symbols
  env$plain <- plain
  env$nx <- 1000000L
  env$nout <- 100L
  env$x <- rnorm(env$nx)
  env$breaks <- qnorm(seq(0, 1, length.out = env$nout + 1))
  env$lower <- env$breaks[-(env$nout + 1)]
  env$upper <- env$breaks[-1]
  env
}

# ---------------------------------------------------------------------------
# The baselines must simulate the same model: on a small case, each plain-R
# version agrees with the routine to rounding (same seed where the draws come
# in the same order; the double-exponential jumps and the Poisson mixture
# draw in another order, so they are not compared).

check_baselines <- function() {
  env <- size_env(list(delta = 1 / 12, n = 50L))
  env$tx <- rnorm(5000)
  env$breaks <- qnorm(seq(0, 1, length.out = 11))
  compared <- list(
    rnormQVRcpp = list(quote(.Call(sym$rnormQVRcpp, n, steps)), quote(plain$rnormQVRcpp(n, steps))),
    rOUQVRcpp = list(cases_for("rOUQVRcpp")$call, cases_for("rOUQVRcpp")$plain),
    rOUQVRcppexact = list(cases_for("rOUQVRcppexact")$call, cases_for("rOUQVRcppexact")$plain),
    rCIRQVRcpp = list(cases_for("rCIRQVRcpp")$call, cases_for("rCIRQVRcpp")$plain),
    rCIRQVRcppexact = list(cases_for("rCIRQVRcppexact")$call, cases_for("rCIRQVRcppexact")$plain),
    rGBMQVRcpp = list(cases_for("rGBMQVRcpp")$call, cases_for("rGBMQVRcpp")$plain),
    rGBMjumpsnormQVRcpp = list(cases_for("rGBMjumpsnormQVRcpp")$call,
                               cases_for("rGBMjumpsnormQVRcpp")$plain),
    TAGcorecpp = list(quote(.Call(sym$TAGcorecpp, tx, breaks[-11], breaks[-1], 5000L, 10L)),
                      quote(plain$TAGcorecpp(tx, breaks[-11], breaks[-1], 5000L, 10L)))
  )
  for (name in intersect(names(compared), names(symbols))) {
    set.seed(7)
    ours <- eval(compared[[name]][[1]], env)
    set.seed(7)
    theirs <- eval(compared[[name]][[2]], env)
    agree <- isTRUE(all.equal(ours, theirs, tolerance = 1e-9, check.attributes = FALSE))
    if (!agree) warning(sprintf("the plain-R baseline of %s does not agree with the routine", name),
                        call. = FALSE, immediate. = TRUE)
  }
}

# ---------------------------------------------------------------------------
# Measuring.

# Other work on the machine comes and goes, so the expressions of one case
# are measured in rounds, each round running every expression once; a slow
# moment then costs every expression alike instead of one of them. The first
# round also records the memory each expression allocates.
measure <- function(exprs, env, iterations, memory = TRUE, collect = TRUE) {
  times <- matrix(NA_real_, iterations, length(exprs))
  mem <- rep(NA_real_, length(exprs))
  for (round in seq_len(iterations)) {
    if (collect) gc()
    marks <- bench::mark(exprs = exprs, env = env, iterations = 1, check = FALSE,
                         memory = memory && round == 1, filter_gc = FALSE, time_unit = "s")
    times[round, ] <- as.numeric(marks$median)
    if (memory && round == 1) mem <- as.numeric(marks$mem_alloc)
  }
  data.frame(case = names(exprs), median = apply(times, 2, stats::median),
             best = apply(times, 2, min), mem = mem, stringsAsFactors = FALSE)
}

# The main measurements: every case of every routine at every size.
run_main <- function() {
  results <- list()
  sde_small <- list()
  add_result <- function(row, size_label, n, result_bytes, measured) {
    measured$row <- row$row
    measured$label <- row$label
    measured$kind <- row$kind
    measured$size <- size_label
    measured$n <- n
    measured$result_bytes <- result_bytes
    results[[length(results) + 1]] <<- measured
  }
  started <- Sys.time()
  progress <- function(label, seconds) {
    cat(sprintf("  %-36s %8.4f s  (at %.0f s)\n", label, seconds,
                as.numeric(difftime(Sys.time(), started, units = "secs"))))
  }

  for (size in sizes) {
    env <- size_env(size)
    cat(sprintf("size %s (%d time points x %d scenarios)\n", size$label, env$tp, env$n))
    for (r in seq_len(nrow(rows))) {
      row <- rows[r, ]
      if (row$routine == "TAGcorecpp") next
      cases <- cases_for(row$row)
      if (row$row == "rCIRQVRcppexact_pm") {
        set.seed(1)
        paths <- plain$rCIRQVRcppexact(env$n, horizon, env$delta, x0, cir_theta_pm, env$eps)
        env$half_lam <- as.vector(paths[-env$tp, ] * env$cir_pm$k / env$cir_pm$c * 0.5)
        rm(paths)
      }
      exprs <- list(quorrin = cases$call)
      exprs[[floor_label(row$kind)]] <- cases$floor
      if (!is.null(cases$io_floor)) exprs[["draws + io"]] <- cases$io_floor
      # Collecting garbage before each round keeps one round's large results
      # from being collected, at a cost, during the next; the small size has
      # no large results and is measured without it.
      measured <- measure(exprs, env, rounds_for(size, row$kind), collect = size$large)
      measured <- rbind(measured, measure(list("plain R" = cases$plain), env,
                                          if (size$large) iterations[4] else iterations[1],
                                          collect = size$large))
      rows_out <- if (row$routine == "rnormQVRcpp") env$steps else env$tp
      result_bytes <- 8 * rows_out * env$n

      peer <- sde_calls[[row$row]]
      if (have_sde && !is.null(peer)) {
        if (!size$large) {
          # Not profiled for memory: sde.sim calls an R function per path and
          # step, and logging each of their allocations takes longer than the
          # call itself.
          sde_mark <- measure(list(sde = peer), env, iterations[4], memory = FALSE)
          sde_small[[row$row]] <- list(median = sde_mark$median, work = env$steps * env$n)
          measured <- rbind(measured, sde_mark)
        } else if (!is.null(sde_small[[row$row]])) {
          # sde.sim's time grows with paths x steps; at these sizes a call
          # would take about a minute, so its time is scaled from the small
          # size instead of measured.
          base <- sde_small[[row$row]]
          measured <- rbind(measured, data.frame(
            case = "sde (scaled)", median = base$median * env$steps * env$n / base$work,
            best = NA_real_, mem = NA_real_, stringsAsFactors = FALSE))
        }
      }
      add_result(row, size$label, env$n, result_bytes, measured)
      progress(row$label, measured$median[1])
    }
    rm(env)
    gc()
  }

  if ("TAGcorecpp" %in% rows$routine) {
    env <- tag_env()
    cat("TAGcorecpp (1e6 values x 100 intervals)\n")
    row <- rows[rows$routine == "TAGcorecpp", ]
    cases <- cases_for("TAGcorecpp")
    exprs <- list(quorrin = cases$call, floor = cases$floor, "one-pass lookup" = cases$io_floor)
    measured <- rbind(measure(exprs, env, iterations[2]),
                      measure(list("plain R" = cases$plain), env, iterations[4]))
    add_result(row, "1e6 values x 100 intervals", env$nout, 8 * env$nout, measured)
    progress(row$label, measured$median[1])
  }
  list(results = do.call(rbind, results),
       elapsed = as.numeric(difftime(Sys.time(), started, units = "secs")))
}

# The routines that draw nothing and their floors at the two large sizes,
# with every large allocation on fresh pages (see "Memory" below).
run_fresh <- function() {
  out <- list()
  for (size in Filter(function(s) s$large, sizes)) {
    env <- size_env(size)
    for (name in intersect(c("rOUQVRcpp", "rOUQVRcppexact", "rCIRQVRcpp", "rGBMQVRcpp"),
                           rows$row)) {
      cases <- cases_for(name)
      measured <- measure(list(quorrin = cases$call, floor = cases$floor), env, iterations[2],
                          memory = FALSE)
      out[[length(out) + 1]] <- data.frame(routine = name, size = size$label,
                                           quorrin = measured$median[1],
                                           floor = measured$median[2],
                                           stringsAsFactors = FALSE)
    }
    rm(env)
    gc()
  }
  do.call(rbind, out)
}

# ---------------------------------------------------------------------------
# Memory. A result of 100 MB that R takes from new pages costs the kernel
# about as much as the whole work of a fast routine (each 4 KiB page is
# faulted in and zeroed on first write), and whether R's allocator hands out
# new pages or reuses freed ones depends on what ran before: in one process
# the same expression then takes 10 ms in one round and 70 ms in the next.
# So the main measurements run in a child process whose allocator (glibc's
# malloc; other allocators ignore these variables) never returns memory, so
# that after the first round every result reuses warm pages and the times
# are those of the work itself. The routines that draw nothing are then also
# measured here, in this process, where every large allocation is a fresh
# mapping, as a user's first call in a session meets it.

if (!is.null(child_output)) {
  saveRDS(run_main(), child_output)
  quit(save = "no")
}

check_baselines()
fresh <- run_fresh()
script <- sub("^--file=", "", grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)[1])
child_file <- tempfile(fileext = ".rds")
status <- system2(file.path(R.home("bin"), "Rscript"),
                  c(shQuote(script), "--warm-child", shQuote(child_file)),
                  env = c("MALLOC_MMAP_MAX_=0", "MALLOC_TRIM_THRESHOLD_=68719476736"))
if (!identical(status, 0L) || !file.exists(child_file)) stop("the measuring process failed")
main <- readRDS(child_file)
unlink(child_file)
results <- main$results
elapsed <- main$elapsed

# ---------------------------------------------------------------------------
# Tables.

fmt_time <- function(s) {
  ifelse(is.na(s), "", ifelse(s >= 1, sprintf("%.2f s", s),
         ifelse(s >= 1e-3, sprintf("%.1f ms", s * 1e3), sprintf("%.0f us", s * 1e6))))
}
fmt_bytes <- function(b) {
  ifelse(is.na(b), "", ifelse(b >= 2^20, sprintf("%.1f MiB", b / 2^20),
         ifelse(b >= 2^10, sprintf("%.1f KiB", b / 2^10), sprintf("%.0f B", b))))
}
fmt_ratio <- function(x) ifelse(is.na(x), "", ifelse(x >= 100 | x < 0.01, sprintf("%.3g", x), sprintf("%.2f", x)))

markdown_table <- function(df) {
  header <- paste0("| ", paste(names(df), collapse = " | "), " |")
  rule <- paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|")
  body <- apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |"))
  c(header, rule, body)
}

results <- results[order(match(results$row, rows$row),
                         match(results$size, c(vapply(sizes, `[[`, "", "label")))), ]
results$quorrin <- ave(ifelse(results$case == "quorrin", results$median, NA_real_),
                       results$row, results$size, FUN = function(v) v[!is.na(v)][1])
detail <- data.frame(
  routine = results$label,
  size = results$size,
  case = results$case,
  median = fmt_time(results$median),
  best = fmt_time(results$best),
  "quorrin / case" = ifelse(results$case == "quorrin", "", fmt_ratio(results$quorrin / results$median)),
  mem_alloc = fmt_bytes(results$mem),
  "mem / result" = fmt_ratio(results$mem / results$result_bytes),
  check.names = FALSE, stringsAsFactors = FALSE
)

# Targets: each routine that draws nothing within 1.3x of its floor at the two
# larger sizes; rnormQVRcpp within 1.1x of rnorm; each drawing routine within
# 1.3x of its draws; memory no more than the result plus O(n), here at most
# 16 vectors of n doubles and 64 KiB; at least 10x faster than plain R where
# plain R is not bound by the same draws.
per_call <- split(results, list(results$row, results$size), drop = TRUE)
summary_rows <- lapply(per_call, function(d) {
  get <- function(case) d$median[d$case == case][1]
  q <- get("quorrin")
  floor_case <- d$case[grepl("^floor", d$case)][1]
  kind <- d$kind[1]
  large <- d$size[1] != sizes[[1]]$label
  limit <- if (kind == "rnorm") 1.1 else 1.3
  to_floor <- q / get(floor_case)
  best_to_floor <- d$best[d$case == "quorrin"] / d$best[d$case == floor_case]
  speedup <- get("plain R") / q
  extra <- d$mem[d$case == "quorrin"] - d$result_bytes[1]
  allowance <- 16 * 8 * d$n[1] + 65536
  sde_case <- d$case[grepl("^sde", d$case)][1]
  data.frame(
    routine = d$label[1], size = d$size[1],
    "quorrin" = fmt_time(q),
    "/ floor" = fmt_ratio(to_floor),
    "best / best floor" = fmt_ratio(best_to_floor),
    "floor target" = if (large) sprintf("<= %.1f: %s", limit, if (to_floor <= limit) "met" else "MISSED") else "(not judged)",
    "x faster than plain R" = fmt_ratio(speedup),
    "plain R / floor" = fmt_ratio(get("plain R") / get(floor_case)),
    "10x target" = if (kind == "arith") (if (speedup >= 10) "met" else "MISSED") else "(draw-bound)",
    "x faster than sde" = if (is.na(sde_case)) "" else paste0(fmt_ratio(get(sde_case) / q),
                                                              if (grepl("scaled", sde_case)) " (scaled)" else ""),
    "extra memory" = fmt_bytes(extra),
    "memory target" = if (extra <= allowance) "met" else "MISSED",
    check.names = FALSE, stringsAsFactors = FALSE)
})
summary_table <- do.call(rbind, summary_rows)
order_key <- order(match(summary_table$routine, rows$label),
                   match(summary_table$size, c(vapply(sizes, `[[`, "", "label"), "1e6 values x 100 intervals")))
summary_table <- summary_table[order_key, ]
rownames(summary_table) <- NULL

fresh_table <- if (!is.null(fresh) && nrow(fresh) > 0) {
  data.frame(routine = fresh$routine, size = fresh$size, quorrin = fmt_time(fresh$quorrin),
             floor = fmt_time(fresh$floor), "/ floor" = fmt_ratio(fresh$quorrin / fresh$floor),
             check.names = FALSE, stringsAsFactors = FALSE)
}

# ---------------------------------------------------------------------------
# The machine.

cpu_model <- tryCatch({
  line <- grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]
  trimws(sub("^[^:]*:", "", line))
}, error = function(e) NA_character_, warning = function(w) NA_character_)
cxx <- tryCatch(system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX"), stdout = TRUE),
                error = function(e) "")
cxx_version <- tryCatch(system(paste(cxx[1], "--version"), intern = TRUE)[1], error = function(e) NA_character_)
nproc <- tryCatch(system("nproc", intern = TRUE), error = function(e) parallel::detectCores())
machine <- c(
  sprintf("- cores (nproc): %s", nproc),
  sprintf("- CPU: %s", cpu_model),
  sprintf("- %s, %s", R.version.string, R.version$platform),
  sprintf("- C++ compiler: %s (%s)", cxx[1], cxx_version),
  sprintf("- Quorrin %s, bench %s, sde %s", packageVersion("Quorrin"), packageVersion("bench"),
          if (have_sde) as.character(packageVersion("sde")) else "not installed"),
  sprintf(paste("- rounds per expression: %d at 121 x 1,000; at the larger sizes %d for the",
                "routines that draw nothing, %d for those that draw, %d for plain R; %d for sde;",
                "the main measurements took %.0f s"),
          iterations[1], iterations[2], iterations[3], iterations[4], iterations[4], elapsed)
)
if (length(missing_routines) > 0) {
  machine <- c(machine, sprintf("- not in this build, so not measured: %s",
                                paste(missing_routines, collapse = ", ")))
}

output <- c(
  "## Machine", "", machine, "",
  "## Targets", "",
  "Sizes are time points x scenarios; rnormQVRcpp draws the shock matrix of the grid",
  "(time points - 1 rows). \"/ floor\" is Quorrin's median over the floor's median and",
  "\"best / best floor\" the same for the fastest rounds, which other work on the machine",
  "disturbs least. \"plain R / floor\" bounds the speed-up over plain R that any",
  "implementation could reach. \"extra memory\" is what a call allocates beyond its result.", "",
  markdown_table(summary_table), "",
  "Measured with warm memory: results reuse pages that earlier rounds touched (see the",
  "comment on memory in bench/run.R).", "",
  if (!is.null(fresh_table)) c(
    "## Fresh pages", "",
    "The routines that draw nothing with R's allocator as it is, where every result of",
    "this size is a new mapping whose pages the kernel faults in on first write; this",
    "is what a first call in a session costs.", "",
    markdown_table(fresh_table), ""),
  "## All measurements", "",
  "\"best\" is the fastest round. \"quorrin / case\" is Quorrin's median over the case's",
  "median; \"mem / result\" is the case's allocation over 8 x rows x cols of Quorrin's",
  "result.", "",
  markdown_table(detail)
)
cat("\n", output, sep = "\n")
if (!is.null(markdown_file)) writeLines(output, markdown_file)

# ---------------------------------------------------------------------------
# Per-scenario streams, in the same run (bench/streams.R).
if (file.exists(file.path("bench", "streams.R"))) {
  source(file.path("bench", "streams.R"), local = (streams_env <- new.env()))
  cat("", streams_env$streams_output, sep = "\n")
  if (!is.null(markdown_file)) {
    write(streams_env$streams_output, markdown_file, append = TRUE)
  }
}

# The stream kernels against their floors, in the same run (bench/floors.R).
if (file.exists(file.path("bench", "floors.R"))) {
  source(file.path("bench", "floors.R"), local = (floors_env <- new.env()))
  if (!is.null(markdown_file)) {
    write(floors_env$floors_output, markdown_file, append = TRUE)
  }
}
