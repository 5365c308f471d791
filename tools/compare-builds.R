# Compares two builds of Quorrin bit for bit: every native routine under R's
# generators and every kernel under streams, over a table of parameter sets
# per scheme (the forms theta[1] = 0 and theta[1] = theta[2] = 0, a tiny
# speed theta[2] delta < 1e-6, zero volatility, the exact CIR law with
# d > 1, 1 < d < 2, d = 3, d = 1, d < 1 and d = 0, jumps that never, rarely
# and often come), for 1 to 531 scenarios (every count on a short grid, a
# sample including 1-5, 7-9, 15-17, 63-65 and 511-513 on a long one), on 1,
# 2 and 3 threads, with start values shared or per scenario and with
# scenario numbers in order or scattered (and every set sim_g2() makes on
# streams); and a few calls that fail.
#
# Usage, from the root of a checkout:
#   git archive BASE | tar -x -C /tmp/old-src     # the build to compare against
#   R CMD INSTALL --preclean --no-multiarch -l /tmp/old-lib /tmp/old-src
#   R CMD INSTALL --preclean --no-multiarch -l .lib .
#   Rscript tools/compare-builds.R /tmp/old-lib .lib
# The two library folders each hold an installed Quorrin; its dependencies
# (Rcpp, BH, dqrng, ...) are found through R_LIBS or, failing that, .lib/ of
# this checkout. Two builds of one package cannot be loaded in one R
# process, so each build runs in an R process of its own and saves its
# results, case by case, in a temporary folder; the first process then
# compares them with identical() and, since identical() takes 0 and -0 and
# all NaNs alike, also byte by byte. Under R's generators the generator state
# after each call is compared too, so a changed number of draws shows, and an
# error counts by its class and message. Prints the number of comparisons per
# group and exits with status 1 on any difference.

args <- commandArgs(trailingOnly = TRUE)
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
root <- normalizePath(file.path(dirname(script), ".."))

# The cases --------------------------------------------------------------------

short_ns <- 1:531
long_ns <- c(1:5, 7:9, 15:17, 39:41, 63:65, 127:129, 511:513, 531)
threads_all <- 1:3
# Grids as the routines of R's path take them (horizon, delta), and the
# same number of steps for the kernels: 5 steps (6 time points), where the
# walk of R's path spreads blocks of eight lanes 64 columns apart, and 120.
grids <- list(short = list(horizon = 1L, delta = 0.2, steps = 5L, ns = short_ns),
              long = list(horizon = 10L, delta = 1 / 12, steps = 120L, ns = long_ns))

ou_thetas <- list(general = c(0.02, 0.5, 0.01), no_drift = c(0, 0.5, 0.02),
                  pure = c(0, 0, 0.03), zero_vol = c(0.02, 0.5, 0),
                  tiny_speed = c(0.01, 1e-9, 0.01), negative_speed = c(0.01, -0.2, 0.02))
cir_thetas <- list(d6 = c(0.015, 0.5, 0.1), d1.6 = c(0.004, 0.5, 0.1),
                   d3 = c(0.0075, 0.5, 0.1), d1 = c(0.0025, 0.5, 0.1),
                   d0.9 = c(0.00225, 0.5, 0.1), d0 = c(0, 0.5, 0.1),
                   tiny_speed = c(0.015, 1e-9, 0.1), zero_speed = c(0.01, 0, 0.1),
                   zero_vol = c(0.02, 0.5, 0))
lognormal_laws <- list(usual = c(2, -0.05, 0.1), none = c(0, 0.1, 0.2),
                       often = c(40, 0.02, 0.3))
double_exp_laws <- list(usual = c(1, 10, 5, 0.4), often = c(100, 25, 50, 0.5),
                        up_only = c(3, 10, 5, 1), no_up_size = c(2, Inf, 5, 0.3))
# Heston's (kappa, theta, xi, rho, compensator): both branches of the QE
# step; theta = 0 (a variance that reaches 0 and stays); no noise left
# (2 / psi above 1e150); the uncorrected drift (no M(v) at these steps).
heston_params <- list(usual = c(1.5, 0.04, 0.5, -0.7, 0.01), no_mean = c(1, 0, 0.5, -0.3, 0),
                      no_noise = c(1, 0.04, 1e-80, 0.5, 0), uncorrected = c(600, 0.04, 120, 1, 0))

# G2++ (a, sigma, b, eta, rho, x0, y0): the usual form, a zero volatility
# of x with a start off 0, a tiny speed of y; and today's curve.
g2_parameters <- list(usual = c(0.5, 0.01, 0.05, 0.008, -0.7, 0, 0),
                      zero_sigma = c(0.3, 0, 0.1, 0.01, 0.4, 0.01, -0.02),
                      tiny_speed = c(0.5, 0.01, 1e-9, 0.008, 0.2, 0, 0.005))

# The exact CIR law's (k, c, d) as R's path forms them, 1 - k by expm1 at a
# tiny speed.
cir_law <- function(theta, delta) {
  a <- -theta[2] * delta
  k <- exp(a)
  c <- if (abs(a) < 1e-6) {
    (theta[3] * theta[3]) * (delta * (if (a == 0) 1 else expm1(a) / a)) / 4
  } else {
    ((theta[3] * theta[3]) * (1 - k)) / (theta[2] * 4)
  }
  c(k, c, (theta[1] * 4) / (theta[3] * theta[3]))
}

# x with every function in it or its attributes (a curve's spline, which
# holds an environment of its process) replaced by a mark: all else is
# compared.
without_closures <- function(x) {
  if (is.function(x)) return("<function>")
  kept <- attributes(x)
  if (is.list(x)) x <- lapply(unclass(x), without_closures)
  if (!is.null(kept)) attributes(x) <- lapply(kept, without_closures)
  x
}

# A value, or the class and message of the error it raised.
outcome <- function(expr) {
  tryCatch(expr, error = function(e) list(error = class(e), message = conditionMessage(e)))
}

# Under R's generators: the routine's result and the generator state after
# it, from set.seed(n) and the shocks drawn in R.
host_case <- function(call) {
  function(n, grid) {
    set.seed(n)
    value <- outcome(call(n, grid))
    list(value = value, seed = .Random.seed)
  }
}

shocks_of <- function(n, grid) matrix(rnorm(grid$steps * n), grid$steps, n)

host_cases <- function(native) {
  cases <- list()
  meanrev <- c(ou_euler = "rOUQVRcpp", ou_exact = "rOUQVRcppexact",
               cir_sqrt_euler = "rCIRQVRcpp", cir_exact = "rCIRQVRcppexact",
               cir_qe = "rCIRqe", cir_euler = "rCIRtruncatedeuler")
  for (scheme in names(meanrev)) {
    thetas <- if (startsWith(scheme, "ou")) ou_thetas else cir_thetas
    for (name in names(thetas)) {
      local({
        routine <- native[[meanrev[[scheme]]]]
        theta <- thetas[[name]]
        x0 <- if (startsWith(scheme, "ou")) -0.01 else 0.03
        cases[[paste(scheme, name)]] <<- host_case(function(n, grid) {
          .Call(routine, n, grid$horizon, grid$delta, x0, theta, shocks_of(n, grid))
        })
      })
    }
  }
  # A start at 0 for the schemes that take one.
  for (scheme in c("cir_qe", "cir_euler", "cir_exact")) {
    local({
      routine <- native[[meanrev[[scheme]]]]
      cases[[paste(scheme, "x0 = 0")]] <<- host_case(function(n, grid) {
        .Call(routine, n, grid$horizon, grid$delta, 0, cir_thetas$d0.9, shocks_of(n, grid))
      })
    })
  }
  gbm_inputs <- function(n, grid, zero_vol = FALSE) {
    mu <- matrix(runif(grid$steps * n, -0.05, 0.1), grid$steps, n)
    sigma <- matrix(if (zero_vol) 0 else runif(grid$steps * n, 0.05, 0.4), grid$steps, n)
    list(mu = mu, sigma = sigma, eps = shocks_of(n, grid))
  }
  for (zero_vol in c(FALSE, TRUE)) {
    local({
      z <- zero_vol
      cases[[paste("gbm", if (z) "zero_vol" else "usual")]] <<- host_case(function(n, grid) {
        p <- gbm_inputs(n, grid, z)
        .Call(native$rGBMQVRcpp, n, grid$horizon, grid$delta, 100, p$mu, p$sigma, p$eps)
      })
      cases[[paste("gbm step params", if (z) "zero_vol" else "usual")]] <<-
        host_case(function(n, grid) {
          mu <- runif(grid$steps, -0.05, 0.1)
          sigma <- if (z) rep(0, grid$steps) else runif(grid$steps, 0.05, 0.4)
          S0 <- runif(n, 50, 150)
          .Call(native$rGBMstepparams, n, grid$horizon, grid$delta, S0, mu, sigma,
                shocks_of(n, grid))
        })
    })
  }
  for (name in names(lognormal_laws)) {
    local({
      law <- lognormal_laws[[name]]
      cases[[paste("gbm lognormal", name)]] <<- host_case(function(n, grid) {
        p <- gbm_inputs(n, grid)
        .Call(native$rGBMjumpsnormQVRcpp, n, grid$horizon, grid$delta, 100, p$mu, p$sigma,
              law[1], law[2], law[3], p$eps)
      })
      cases[[paste("gbm step params lognormal", name)]] <<- host_case(function(n, grid) {
        .Call(native$rGBMjumpsnormstepparams, n, grid$horizon, grid$delta, 100,
              runif(grid$steps), runif(grid$steps, 0.1, 0.3), law[1], law[2], law[3],
              shocks_of(n, grid))
      })
    })
  }
  for (name in names(double_exp_laws)) {
    local({
      law <- double_exp_laws[[name]]
      cases[[paste("gbm double_exp", name)]] <<- host_case(function(n, grid) {
        p <- gbm_inputs(n, grid)
        .Call(native$rGBMjumpskouQVRcpp, n, grid$horizon, grid$delta, 100, p$mu, p$sigma,
              law[1], law[2], law[3], law[4], p$eps)
      })
      cases[[paste("gbm step params double_exp", name)]] <<- host_case(function(n, grid) {
        .Call(native$rGBMjumpskoustepparams, n, grid$horizon, grid$delta, runif(n, 50, 150),
              runif(grid$steps), runif(grid$steps, 0.1, 0.3), law[1], law[2], law[3],
              law[4], shocks_of(n, grid))
      })
    })
  }
  for (name in names(heston_params)) {
    for (jumps in c(FALSE, TRUE)) {
      local({
        params <- heston_params[[name]]
        j <- jumps
        cases[[paste("heston", name, if (j) "jumps" else "no jumps")]] <<-
          host_case(function(n, grid) {
            v0 <- runif(n, 0, 0.1)
            eps_v <- shocks_of(n, grid)
            eps_z <- shocks_of(n, grid)
            totals <- if (j) matrix(rnorm(grid$steps * n, 0, 0.1), grid$steps, n) else
              matrix(0, 0, 0)
            .Call(native$rHestonQE, grid$steps, grid$delta, 100, v0, params, 0.03, eps_v, eps_z,
                  totals)
          })
      })
    }
  }
  cases[["shocks"]] <- host_case(function(n, grid) .Call(native$rnormQVRcpp, n, grid$steps))
  factor <- chol(matrix(c(1, 0.3, -0.2, 0.3, 1, 0.4, -0.2, 0.4, 1), 3))
  cases[["correlated"]] <- host_case(function(n, grid) {
    .Call(native$rnormcorrelated, n, grid$steps, factor)
  })
  cases[["interval means"]] <- host_case(function(n, grid) {
    x <- cumsum(rnorm(n + grid$steps))
    lower <- sort(runif(5, 0, length(x)))
    upper <- lower + runif(5, 0, 4)
    .Call(native$TAGcorecpp, x, lower, upper, length(x), length(lower))
  })
  # Calls that fail: short shocks (rows, then columns), a short theta; the
  # exact CIR scheme draws before it finds a row missing.
  cases[["errors"]] <- host_case(function(n, grid) {
    eps <- shocks_of(n, grid)
    short_rows <- eps[-1, , drop = FALSE]
    short_cols <- eps[, -1, drop = FALSE]
    list(lapply(meanrev, function(r) {
      list(outcome(.Call(native[[r]], n, grid$horizon, grid$delta, 0.02, cir_thetas$d6,
                         short_rows)),
           outcome(.Call(native[[r]], n, grid$horizon, grid$delta, 0.02, cir_thetas$d6,
                         short_cols)),
           outcome(.Call(native[[r]], n, grid$horizon, grid$delta, 0.02, c(0.1, 0.2), eps)),
           .Random.seed)
    }),
    outcome(.Call(native$rGBMjumpsnormQVRcpp, n, grid$horizon, grid$delta, 100,
                  matrix(0.05, grid$steps, n), matrix(0.2, grid$steps - 1L, n), 1, 0, 0.1,
                  eps)))
  })
  cases
}

# Under streams: the kernel's result for `threads` threads, scenarios
# 1 .. n or n scattered numbers up to 5000, start values shared or one per
# scenario.
stream_cases <- function(native) {
  cases <- list()
  scattered <- function(n) {
    set.seed(n)
    as.double(sample.int(5000L, n))
  }
  for (order in c("in order", "scattered")) {
    local({
      pick <- if (order == "in order") function(n) as.double(seq_len(n)) else scattered
      # Scattered numbers and per-scenario starts take the sample of counts.
      add <- function(name, call, sampled = FALSE) {
        case <- function(n, grid, threads) outcome(call(n, grid, threads, pick(n)))
        attr(case, "sampled") <- sampled || order != "in order" || grepl("per scenario", name)
        cases[[paste(name, order)]] <<- case
      }
      add("shocks", function(n, grid, threads, scen) {
        .Call(native$streamShocks, 42, grid$steps, threads, scen)
      })
      factor <- chol(matrix(c(1, 0.3, -0.2, 0.3, 1, 0.4, -0.2, 0.4, 1), 3))
      add("correlated", function(n, grid, threads, scen) {
        .Call(native$streamCorrelated, 42, grid$steps, threads, factor, scen)
      })
      starts <- function(shared, lo, hi) {
        if (shared) lo else {
          set.seed(7)
          runif(5000, lo, hi)
        }
      }
      for (shared in c(TRUE, FALSE)) {
        start_kind <- if (shared) "x0 shared" else "x0 per scenario"
        for (method in 0:1) {
          for (name in names(ou_thetas)) {
            local({
              theta <- ou_thetas[[name]]
              m <- method
              x0 <- starts(shared, -0.02, 0.05)
              add(paste("ou", c("exact", "euler")[m + 1], name, start_kind),
                  function(n, grid, threads, scen) {
                    .Call(native$streamOU, 42, grid$steps, grid$delta, m, threads, x0, theta,
                          scen)
                  })
            })
          }
        }
        for (method in 0:2) {
          for (name in names(cir_thetas)) {
            local({
              theta <- cir_thetas[[name]]
              m <- method
              x0 <- starts(shared, 0.03, 0.06)
              add(paste("cir", c("exact", "qe", "euler")[m + 1], name, start_kind),
                  function(n, grid, threads, scen) {
                    params <- if (m == 0) cir_law(theta, grid$delta) else theta
                    .Call(native$streamCIR, 42, grid$steps, grid$delta, m, threads, x0,
                          params, scen)
                  })
            })
          }
        }
      }
      jump_laws <- c(list(none = numeric(0)),
                     setNames(lapply(lognormal_laws, function(l) c(1, l)),
                              paste("lognormal", names(lognormal_laws))),
                     setNames(lapply(double_exp_laws, function(l) c(2, l)),
                              paste("double_exp", names(double_exp_laws))))
      for (name in names(jump_laws)) {
        for (params in c("scalar", "per step", "matrix", "zero_vol")) {
          local({
            jumps <- jump_laws[[name]]
            p <- params
            add(paste("gbm", name, p), function(n, grid, threads, scen) {
              set.seed(3)
              S0 <- if (p == "scalar") 100 else runif(5000, 50, 150)
              mu <- switch(p, scalar = 0.05, zero_vol = 0.05, `per step` = runif(grid$steps),
                           matrix = matrix(runif(grid$steps * 5000, -0.1, 0.1), grid$steps))
              sigma <- switch(p, scalar = 0.2, zero_vol = 0,
                              `per step` = runif(grid$steps, 0.1, 0.3),
                              matrix = matrix(runif(grid$steps * 5000, 0.1, 0.3), grid$steps))
              .Call(native$streamGBM, 42, grid$steps, grid$delta, threads, S0, mu, sigma,
                    jumps, scen)
            })
          })
        }
      }
      for (name in names(heston_params)) {
        for (law in c("none", "lognormal usual", "double_exp often")) {
          for (kind in c("shared", "per scenario")) {
            local({
              params <- heston_params[[name]]
              jumps <- jump_laws[[law]]
              per_scenario <- kind == "per scenario"
              add(paste("heston", name, law, if (per_scenario) "v0 per scenario" else "v0 shared"),
                  function(n, grid, threads, scen) {
                    set.seed(5)
                    v0 <- if (per_scenario) runif(5000, 0, 0.1) else 0.04
                    S0 <- if (per_scenario) runif(5000, 50, 150) else 100
                    mu <- if (per_scenario) {
                      matrix(runif(grid$steps * 5000, -0.1, 0.1), grid$steps)
                    } else 0.03
                    .Call(native$streamHeston, 42, grid$steps, grid$delta, threads, S0, v0, params,
                          mu, jumps, scen)
                  })
            })
          }
        }
      }
      # G2++: the kernel's one output at a time, then every set sim_g2()
      # makes of r, x, y and the deflator, on scenarios 1 .. n or a subset
      # of 5000 (in blocks of 7 too), on the sample of counts.
      g2_curve <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
      for (output in 0:3) {
        local({
          o <- output
          add(paste("g2 output", o), function(n, grid, threads, scen) {
            times <- (0:grid$steps) * grid$delta
            .Call(native$streamG2, 42, grid$steps, grid$delta, o, threads,
                  g2_parameters$usual[1:5], c(0.01, -0.02), 0.02 + 0.001 * times,
                  c(0.2, 0.04, 0.003, 0.002, 0.001, rep(0.004, grid$steps)), scen)
          })
        })
      }
      for (name in names(g2_parameters)) {
        for (outputs in list(c(FALSE, FALSE), c(TRUE, FALSE), c(FALSE, TRUE), c(TRUE, TRUE))) {
          for (chunk in list(NULL, 7L)) {
            local({
              p <- g2_parameters[[name]]
              with <- outputs
              chunk_size <- chunk
              label <- paste("g2 sim", name, c("r", "factors")[with[1] + 1],
                             c("", "deflator")[with[2] + 1], if (!is.null(chunk)) "chunked")
              case <- function(n, grid, threads, scen) {
                subset <- length(scen) != n || !identical(scen, as.double(seq_len(n)))
                set <- sim_g2(if (subset) 5000 else n, grid$horizon, grid$delta, a = p[1],
                              sigma = p[2], b = p[3], eta = p[4], rho = p[5], curve = g2_curve,
                              x0 = p[6], y0 = p[7], factors = with[1], deflator = with[2],
                              chunk_size = chunk_size, rng = streams(42),
                              scenarios = if (subset) scen, threads = threads)
                without_closures(set)
              }
              add(label, case, sampled = TRUE)
            })
          }
        }
      }
    })
  }
  cases[["errors"]] <- function(n, grid, threads) {
    scen <- as.double(seq_len(n))
    list(outcome(.Call(native$streamOU, 42, grid$steps, grid$delta, 2L, threads, 0,
                       ou_thetas$general, scen)),
         outcome(.Call(native$streamCIR, 42, grid$steps, grid$delta, 3L, threads, 0,
                       cir_thetas$d6, scen)),
         outcome(.Call(native$streamCIR, 42, grid$steps, grid$delta, 1L, threads,
                       rep(0.02, max(0, n - 1)), cir_thetas$d6, scen)),
         outcome(.Call(native$streamOU, 42, grid$steps, grid$delta, 0L, threads, 0,
                       c(0.1, 0.2), scen)),
         outcome(.Call(native$streamGBM, 42, grid$steps, grid$delta, threads, 100, 0.05,
                       0.2, c(3, 1, 2), scen)))
  }
  cases
}

# The fused scenario kernel on the records the declared models encode (the
# package's own fused plan, the same R code in both builds): short rates of
# every kind with assets of every jump law, scenarios in order and
# scattered, with and without antithetic pairs.
scenario_cases <- function(ns, native) {
  today <- zero_curve(c(1, 5, 10, 30), yields = c(0.02, 0.025, 0.028, 0.03))
  abroad <- zero_curve(c(1, 5, 10, 30), yields = c(0.03, 0.032, 0.034, 0.035))
  kou <- jumps_double_exp(lambda = 1, eta_up = 25, eta_down = 20, p_up = 0.4)
  merton <- jumps_lognormal(lambda = 0.5, mu_jump = -0.08, sigma_jump = 0.15)
  named <- function(values, names) matrix(values, length(names), dimnames = list(names, names))
  four <- c(1, 0.1, 0.3, -0.2, 0.1, 1, 0.2, 0.15, 0.3, 0.2, 1, 0.05, -0.2, 0.15, 0.05, 1)
  models <- list(
    cir_qe_fx_kou = scenario_model(
      rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, curve = today, method = "qe"),
      fx = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.006, 0.2, 0.008), x0 = 0.03,
                                                      curve = abroad)),
      equity = gbm_model(0.18, S0 = 100, jumps = kou, dividend = 0.02),
      cor = named(four, c("rate", "fx.spot", "fx.foreign", "equity"))),
    cir_exact_merton = scenario_model(
      rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, method = "exact"),
      equity = gbm_model(0.2, S0 = 50, jumps = merton),
      cor = named(c(1, 0.3, 0.3, 1), c("rate", "equity"))),
    ou_euler_gbm = scenario_model(
      rate = ou_model(c(0.01, 0.5, 0.01), x0 = 0.03, curve = today, method = "euler"),
      equity = gbm_model(0.25, S0 = 10),
      cor = named(c(1, -0.4, -0.4, 1), c("rate", "equity"))),
    g2_bates = scenario_model(
      r = g2_model(a = 0.5, sigma = 0.01, b = 0.05, eta = 0.008, rho = -0.7, curve = today),
      eq = heston_model(S0 = 100, v0 = 0.04, kappa = 1.5, theta = 0.04, xi = 0.5, rho = -0.6,
                        jumps = merton, dividend = 0.02),
      cor = named(c(1, -0.7, 0.3, -0.1, -0.7, 1, 0.2, 0.05, 0.3, 0.2, 1, -0.6,
                    -0.1, 0.05, -0.6, 1), c("r.x", "r.y", "eq.price", "eq.variance"))))
  if (exists("bk_model", envir = ns)) {
    models$bk_kou <- scenario_model(
      rate = ns$bk_model(c(0.5 * log(0.03), 0.5, 0.2), r0 = 0.03),
      equity = gbm_model(0.18, S0 = 100, jumps = kou),
      cor = named(c(1, 0.2, 0.2, 1), c("rate", "equity")))
  }
  cases <- list()
  for (name in names(models)) {
    for (antithetic in 0:1) {
      for (order in c("in order", "scattered")) {
        local({
          model <- models[[name]]
          code <- antithetic
          pick <- if (order == "in order") function(n) as.double(seq_len(n)) else function(n) {
            set.seed(n)
            as.double(sample.int(5000L, n))
          }
          case <- function(n, grid, threads) {
            plan <- ns$cached_fused_plan(model, ns$grid_of(grid$horizon, grid$delta, NULL), NULL)
            outcome(.Call(native$streamScenario, 42, grid$steps, grid$delta, threads,
                          plan$domestic, code, plan$factor, plan$records, pick(n)))
          }
          attr(case, "sampled") <- TRUE
          cases[[paste("scenario", name, if (code == 1) "antithetic" else "plain", order)]] <<-
            case
        })
      }
    }
  }
  cases
}

# Recording one build ------------------------------------------------------------

record <- function(lib, out) {
  .libPaths(c(lib, .libPaths()))
  library(Quorrin, lib.loc = lib)
  ns <- asNamespace("Quorrin")
  symbols <- grep("^_Quorrin_", ls(ns, all.names = TRUE), value = TRUE)
  native <- setNames(lapply(symbols, get, envir = ns), sub("^_Quorrin_", "", symbols))
  RNGkind("Mersenne-Twister", "Inversion", "Rejection")
  host <- host_cases(native)
  streams <- c(stream_cases(native), scenario_cases(ns, native))
  index <- 0L
  save_case <- function(kind, name, grid_name, ns, results) {
    index <<- index + 1L
    saveRDS(list(kind = kind, name = name, grid = grid_name, ns = ns, results = results),
            file.path(out, sprintf("%04d.rds", index)), compress = FALSE)
  }
  for (grid_name in names(grids)) {
    grid <- grids[[grid_name]]
    for (name in names(host)) {
      save_case("host", name, grid_name, grid$ns,
                lapply(grid$ns, function(n) host[[name]](n, grid)))
    }
    for (name in names(streams)) {
      ns <- if (isTRUE(attr(streams[[name]], "sampled"))) intersect(long_ns, grid$ns) else grid$ns
      # More threads are kept as TRUE when they give the bytes of one thread
      # (as they must), else as their result: equal records then prove equal
      # results for every thread count.
      results <- lapply(ns, function(n) {
        one <- streams[[name]](n, grid, 1L)
        c(list(one), lapply(threads_all[-1], function(threads) {
          more <- streams[[name]](n, grid, threads)
          if (same(more, one)) TRUE else more
        }))
      })
      save_case("streams", name, grid_name, ns, results)
    }
  }
}

# Comparing ------------------------------------------------------------------------

# identical() and the same bytes: 0 and -0, NaN payloads and NA differ.
same <- function(a, b) {
  identical(a, b) && identical(serialize(a, NULL, xdr = FALSE), serialize(b, NULL, xdr = FALSE))
}

compare <- function(old_dir, new_dir) {
  # Cases matched by kind, name and grid: a case of a routine one build
  # lacks is recorded by the other alone, named, and left out.
  keyed <- function(dir) {
    files <- sort(list.files(dir, pattern = "\\.rds$", full.names = TRUE))
    keys <- vapply(files, function(f) {
      r <- readRDS(f)
      paste(r$kind, r$name, r$grid, sep = " | ")
    }, "")
    stats::setNames(files, keys)
  }
  old_files <- keyed(old_dir)
  new_files <- keyed(new_dir)
  for (side in list(list("old", setdiff(names(old_files), names(new_files))),
                    list("new", setdiff(names(new_files), names(old_files))))) {
    if (length(side[[2]])) {
      cat(sprintf("only the %s build records %d cases, left out: %s\n", side[[1]],
                  length(side[[2]]), paste(head(side[[2]], 5), collapse = "; ")))
    }
  }
  keys <- intersect(names(old_files), names(new_files))
  counts <- list()
  differ <- character(0)
  for (key in keys) {
    old <- readRDS(old_files[[key]])
    new <- readRDS(new_files[[key]])
    stopifnot(identical(old[c("kind", "name", "grid")], new[c("kind", "name", "grid")]))
    group <- paste(old$kind, sub(" .*", "", old$name))
    stopifnot(identical(old$ns, new$ns))
    ns <- old$ns
    for (i in seq_along(ns)) {
      a <- old$results[[i]]
      b <- new$results[[i]]
      pairs <- if (old$kind == "streams") Map(list, a, b, threads_all) else list(list(a, b, NA))
      for (p in pairs) {
        counts[[group]] <- (if (is.null(counts[[group]])) 0 else counts[[group]]) + 1
        if (!same(p[[1]], p[[2]])) {
          differ <- c(differ, sprintf("%s: %s, %s grid, n = %d%s", old$kind, old$name,
                                      old$grid, ns[i],
                                      if (is.na(p[[3]])) "" else paste(", threads =", p[[3]])))
        }
      }
    }
  }
  for (group in sort(names(counts))) cat(sprintf("%-22s %7d comparisons\n", group, counts[[group]]))
  cat(sprintf("%-22s %7d comparisons, %d differ\n", "all", sum(unlist(counts)), length(differ)))
  if (length(differ)) {
    writeLines(head(differ, 50))
    quit(status = 1)
  }
}

# Main ---------------------------------------------------------------------------------

if (length(args) == 3 && args[1] == "--record") {
  record(normalizePath(args[2]), args[3])
} else if (length(args) == 2) {
  libs <- normalizePath(args)
  deps <- Sys.getenv("R_LIBS")
  if (!nzchar(deps)) deps <- file.path(root, ".lib")
  dirs <- file.path(tempfile("compare-builds-"), c("old", "new"))
  for (d in dirs) dir.create(d, recursive = TRUE)
  rscript <- file.path(R.home("bin"), "Rscript")
  for (i in 1:2) {
    status <- system2(rscript, c(shQuote(script), "--record", shQuote(libs[i]), shQuote(dirs[i])),
                      env = paste0("R_LIBS=", deps))
    if (status != 0) stop("Recording the build in ", libs[i], " failed.")
  }
  compare(dirs[1], dirs[2])
  unlink(dirname(dirs[1]), recursive = TRUE)
} else {
  stop("Usage: Rscript tools/compare-builds.R OLD_LIB NEW_LIB")
}
