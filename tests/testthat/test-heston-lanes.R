# The Heston and Bates stream kernel steps blocks of scenarios together, its
# arithmetic packed at the vector width and its log, log1p and erfc by the
# vector forms: every width, thread count and block remainder gives the bits
# of width 1, which are the known answers of the kernel that stepped one
# scenario at a time (recorded before the change). The cases reach every
# branch of the step: the quadratic and exponential ones, a variance at 0
# or of no noise, an infinite psi and the uncorrected drift.

lane_cases <- local({
  largest <- 130
  params <- list(usual = list(p = c(1.5, 0.04, 0.5, -0.7, 0), v0 = 0.04, delta = 1 / 12),
                 edges = list(p = c(1, 0, 0.5, -0.3, 0), delta = 1 / 12,
                              v0 = rep(c(0.04, 0, 1e-300, 4), length.out = largest)),
                 no_noise = list(p = c(1, 0.04, 1e-80, 0.5, 0), v0 = 0.04, delta = 1 / 12),
                 uncorrected = list(p = c(50, 0.04, 10, 1, 0), v0 = 0.04, delta = 1))
  jumps <- list(none = numeric(0), lognormal = c(1, 2, -0.05, 0.1),
                double_exp = c(2, 2, 25, 15, 0.3))
  cases <- list()
  for (p in names(params)) for (j in names(jumps)) {
    cases[[paste(p, j)]] <- c(params[[p]], list(jumps = jumps[[j]]))
  }
  cases
})

lane_paths <- function(case, n, threads) {
  native("streamHeston", 9, 13L, case$delta, as.integer(threads), 100, case$v0, case$p, 0.03,
         case$jumps, as.double(seq_len(n)))
}

# The MD5 of the results' bytes (little-endian doubles: every bit, NaN
# payloads and signed zeros included).
bits_digest <- function(x) {
  file <- tempfile()
  on.exit(unlink(file))
  writeBin(as.double(unlist(x, use.names = FALSE)), file, endian = "little")
  unname(tools::md5sum(file))
}

known_digests <- c(
  `usual none` = "74d3d12f9fde5944e6566d4ecacb12a2",
  `usual lognormal` = "5c0b16d506165afa72f785604708965b",
  `usual double_exp` = "bfc661bb279be9f135ac2d0323dbf3d7",
  `edges none` = "1130cbedf2beb49a37e84347385f70c7",
  `edges lognormal` = "db7f720fe9ff2294fa294194a917687d",
  `edges double_exp` = "04b9b3aa588b5999c77fdd680cc4ea1c",
  `no_noise none` = "1c3c7b6379a370318adb86c614cc2876",
  `no_noise lognormal` = "461a8241f46ce9a1287645d2af7de9a7",
  `no_noise double_exp` = "ab5edc4b4316a1a3d8e71801d95b2795",
  `uncorrected none` = "d6b400a7f2d51ea54ab38493952963e3",
  `uncorrected lognormal` = "e7d20bb5b1fdf6c04251979a8850cf0a",
  `uncorrected double_exp` = "75beaabb377955b8621bbf98cec45dfd"
)

test_that("every width, thread count and block remainder gives the known bits", {
  widths <- exp_widths()
  expect_setequal(names(known_digests), names(lane_cases))
  for (name in names(lane_cases)) {
    case <- lane_cases[[name]]
    for (n in c(67, 130)) {
      scalar <- at_exp_width(1L, lane_paths(case, n, 1))
      if (n == 130) expect_identical(bits_digest(scalar), known_digests[[name]], label = name)
      for (width in widths) for (threads in c(1, 3)) {
        expect_identical(at_exp_width(width, lane_paths(case, n, threads)), scalar,
                         label = sprintf("%s, n = %d, width %d, %d threads", name, n, width,
                                         threads))
      }
    }
  }
})
