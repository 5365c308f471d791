# Known answers of every kernel under per-scenario streams: a few values of
# each for one seed, as exact doubles. A new dqrng (the generator and its
# jumps), BH (Boost.Random's normal, exponential, gamma, Poisson and
# binomial laws) or a compiler that changes the arithmetic (a fused
# multiply-add, say) changes seeded results; this makes that a failure
# instead of a silent change. Recorded with dqrng 0.4.1, BH 1.90.0-1,
# GCC 12.2 and glibc 2.36 on x86_64 Linux; a C library whose exp() or log()
# rounds differently would show here too. If a change is intended, record
# the new values with sprintf("%a", pinned(known_cases[[name]]())) and say
# why in NEWS.md.

kou <- jumps_double_exp(lambda = 2, eta_up = 25, eta_down = 15, p_up = 0.3)
merton <- jumps_lognormal(lambda = 1, mu_jump = -0.05, sigma_jump = 0.1)
# Sixty jumps a quarter: Poisson and binomial counts by their rejection
# methods, gamma sizes of large shape.
many_kou <- jumps_double_exp(lambda = 240, eta_up = 25, eta_down = 15, p_up = 0.3)
run <- function(simulate, ...) {
  simulate(6, 1, 0.25, ..., rng = streams(20240611), scenarios = c(6, 1))
}
known_cases <- list(
  shocks = function() run(shocks),
  correlated = function() run(correlated_shocks, cor = matrix(c(1, 0.6, 0.6, 1), 2))[[2]],
  ou_exact = function() run(sim_ou, x0 = 0.03, theta = c(0.02, 0.5, 0.01)),
  ou_euler = function() run(sim_ou, x0 = 0.03, theta = c(0.02, 0.5, 0.01), method = "euler"),
  # d = 12 and d = 0.8: a normal and a gamma, or a Poisson mixture.
  cir_exact_shifted = function() run(sim_cir, x0 = 0.02, theta = c(0.03, 0.5, 0.1)),
  cir_exact_poisson = function() run(sim_cir, x0 = 0.02, theta = c(0.002, 0.5, 0.1)),
  cir_qe = function() run(sim_cir, x0 = 0.02, theta = c(0.002, 0.5, 0.1), method = "qe"),
  cir_euler = function() run(sim_cir, x0 = 0.02, theta = c(0.002, 0.5, 0.1), method = "euler"),
  gbm = function() run(sim_gbm, S0 = 100, mu = 0.05, sigma = 0.2),
  gbm_lognormal = function() run(sim_gbm, S0 = 100, mu = 0.05, sigma = 0.2, jumps = merton),
  gbm_double_exp = function() run(sim_gbm, S0 = 100, mu = 0.05, sigma = 0.2, jumps = kou),
  gbm_double_exp_many = function() {
    run(sim_gbm, S0 = 100, mu = 0.05, sigma = 0.2, jumps = many_kou)
  }
)

# The second and last rows of the two scenarios (6, then 1).
pinned <- function(x) {
  x <- unclass(x)
  c(x[c(2, nrow(x)), ])
}

known_answers <- list(
  shocks = c(0x1.5da52c52f2b9fp-1, 0x1.a72f797d995a7p-1,
    0x1.4b4e98de2e94fp-1, 0x1.7ee6ffcd8929cp+0),
  correlated = c(0x1.aab176bcce9f5p-1, 0x1.00f89c49b3f1ap-1,
    0x1.0c15e213c07a6p+0, 0x1.2597b94df421dp+0),
  ou_exact = c(0x1.ddf61b65d8a99p-6, 0x1.4ce7b2b8f8fedp-5,
    0x1.25ea47ef38bfdp-5, 0x1.9820a6c2fcdc8p-5),
  ou_euler = c(0x1.dd1e75df52209p-6, 0x1.51d8c94520a6bp-5,
    0x1.28f5fcffdc14fp-5, 0x1.a0b4d718b5886p-5),
  cir_exact_shifted = c(0x1.7a6f88f9fdd77p-6, 0x1.3839afd4a67f6p-5,
    0x1.0b70986fff0dp-5, 0x1.6eb65fa0d82b2p-4),
  cir_exact_poisson = c(0x1.81ec3e00eae5fp-6, 0x1.0ec559d08e861p-7,
    0x1.75b7f172cf08p-6, 0x1.04e6a1d39dc77p-5),
  cir_qe = c(0x1.e83c7f22c70a2p-7, 0x1.52c7a8de97d76p-6,
    0x1.9237a9d59093cp-6, 0x1.3d46687a563bap-5),
  cir_euler = c(0x1.eb2a646041c3fp-7, 0x1.725b1d2b96efbp-6,
    0x1.9ac4535fa8e94p-6, 0x1.4f29d08d940f2p-5),
  gbm = c(0x1.823625d086d34p+6, 0x1.de74dc06965ddp+6,
    0x1.bd65b65ddff5bp+6, 0x1.312adc4dceed9p+7),
  gbm_lognormal = c(0x1.823625d086d34p+6, 0x1.4e80a1a4c2d9fp+6,
    0x1.bd65b65ddff5bp+6, 0x1.10464ff4698a3p+7),
  gbm_double_exp = c(0x1.823625d086d34p+6, 0x1.68fa4b6e1e7p+6,
    0x1.bd65b65ddff5bp+6, 0x1.df6e4608bf264p+6),
  gbm_double_exp_many = c(0x1.0c3896b91a6bep+4, 0x1.113633e63a7f8p-5,
    0x1.2ff314bbd277dp+4, 0x1.6adb85530e828p-5)
)

test_that("every stream kernel gives its known answers for a fixed seed", {
  expect_setequal(names(known_answers), names(known_cases))
  for (name in names(known_cases)) {
    expect_identical(pinned(known_cases[[name]]()), known_answers[[name]], label = name)
  }
})
