# Fixtures for the path class, scenario sets and their export.

# Three factors of n scenarios on a 30-year monthly grid, seeded; cached per
# size so that the files share them.
set_fixture <- local({
  cache <- list()
  function(n = 10000L, horizon = 30, delta = 1/12) {
    key <- paste(n, horizon, delta)
    if (is.null(cache[[key]])) {
      set.seed(20)
      rate <- sim_ou(n, horizon, delta, x0 = 0.02, theta = c(0.015, 0.5, 0.01))
      equity <- sim_gbm(n, horizon, delta, S0 = 100, mu = 0.05, sigma = 0.15,
                        jumps = jumps_double_exp(1, eta_up = 20, eta_down = 10, p_up = 0.4))
      foreign <- sim_cir(n, horizon, delta, x0 = 0.01, theta = c(0.01, 0.4, 0.05),
                         method = "euler")
      cache[[key]] <<- scenario_set(rate = rate, equity = equity, foreign = foreign)
    }
    cache[[key]]
  }
})

printed <- function(x, ...) utils::capture.output(print(x, ...))

# The plain values of paths, without any attribute but dim.
plain <- function(x) unclass(x)[seq_len(nrow(x)), , drop = FALSE]

# The plain values of every factor of a set.
set_values <- function(set) lapply(unclass(set), plain)
