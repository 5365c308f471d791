# Known answers of every kernel under per-scenario streams (stream
# algorithm 3; the same values under 2, which differed only in the scenario
# model's deflator, pinned in test-scenario-streams.R): a few values of each for one seed, as exact doubles. Every
# variate and step under streams is a fixed sequence of IEEE operations with
# the package's portable exp, log, log1p, expm1 and erfc, so these are the
# same on every machine, C library and vector width; a compiler that changes
# the arithmetic (a fused multiply-add, say) or a new dqrng would change
# them, and this makes that a failure instead of a silent change. If a
# change is intended, raise the stream algorithm, record the new values with
# sprintf("%a", pinned(known_cases[[name]]())) and say why in NEWS.md.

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
  shocks = c(-0x1.5c915dcaabb4bp-1, 0x1.a5694b4ab9c9fp-1,
    0x1.4a4361c2efda2p-1, 0x1.7d3163de1bd0fp+0),
  correlated = c(-0x1.a955207490b6dp-1, 0x1.8dd3024a5acb2p+0,
    -0x1.142ab7f6604fep-2, 0x1.2452044413321p+0),
  ou_exact = c(0x1.dde2de39ccf5dp-6, 0x1.082b1c1453395p-5,
    0x1.b1ef490a83fa5p-6, 0x1.2dcb9a82b55dp-5),
  ou_euler = c(0x1.dd0a01df619dcp-6, 0x1.09c234b262397p-5,
    0x1.ae505641d3849p-6, 0x1.3190b0d1a3586p-5),
  cir_exact_shifted = c(0x1.3e72cf22531aap-6, 0x1.1ee1d1a60c5f1p-5,
    0x1.43fa62a76039bp-6, 0x1.651501034f1fbp-6),
  cir_exact_poisson = c(0x1.c0aea63b525dfp-7, 0x1.32bf540f4ebddp-7,
    0x1.1fd137e5b6c86p-6, 0x1.3072dfb1abfc2p-6),
  cir_qe = c(0x1.e80c023922658p-7, 0x1.2a894301311c2p-7,
    0x1.7f9221f118d7bp-7, 0x1.d974675203819p-7),
  cir_euler = c(0x1.eaf08abb7486ep-7, 0x1.422b6707683d3p-7,
    0x1.66c7d4383ad31p-7, 0x1.c55c0398aeac8p-7),
  gbm = c(0x1.822c816cc78a6p+6, 0x1.80ad9401fa201p+6,
    0x1.6cc3871dbd465p+6, 0x1.ab29ad6a01565p+6),
  gbm_lognormal = c(0x1.822c816cc78a6p+6, 0x1.34155ecd3787dp+6,
    0x1.6cc3871dbd465p+6, 0x1.4aacc2b75c0cep+6),
  gbm_double_exp = c(0x1.822c816cc78a6p+6, 0x1.6476ca3215b48p+6,
    0x1.6cc3871dbd465p+6, 0x1.45c3fe4254fddp+6),
  gbm_double_exp_many = c(0x1.1d690d890f0a6p+3, 0x1.e043f9fb3393fp-6,
    0x1.5523119673cf5p+2, 0x1.6978ec403aa6ap-6)
)

test_that("every stream kernel gives its known answers for a fixed seed", {
  expect_setequal(names(known_answers), names(known_cases))
  for (name in names(known_cases)) {
    expect_identical(pinned(known_cases[[name]]()), known_answers[[name]], label = name)
  }
})

test_that("the kernels that take the vector exp give the same bits at every width", {
  widths <- exp_widths()
  # 27 steps: whole vectors of every width and a remainder.
  cases <- list(
    gbm = function() sim_gbm(5, 2.25, 1/12, 100, 0.05, 0.2, rng = streams(3)),
    gbm_double_exp = function() {
      sim_gbm(5, 2.25, 1/12, 100, 0.05, 0.2, jumps = kou, rng = streams(3))
    },
    bates = function() {
      sim_heston(5, 2.25, 1/12, 100, 0.04, 1.5, 0.04, 0.5, -0.7, 0.03, jumps = merton,
                 rng = streams(3))
    })
  for (name in names(cases)) {
    scalar <- at_exp_width(1L, cases[[name]]())
    for (width in widths[-1]) {
      expect_identical(at_exp_width(width, cases[[name]]()), scalar,
                       label = paste(name, width))
    }
  }
})
