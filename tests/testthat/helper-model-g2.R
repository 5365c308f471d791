# G2++'s rows of the shared test tables (see helper-case-registry.R); its
# routine fuzz arguments, torture cases and function fuzz entries are still
# in the shared tables.

# The call, the parameters, the curve, the start values and the flags; the
# shocks streams refuse.
local({
  curve <- Quorrin::zero_curve(c(1, 5), yields = c(0.02, 0.03))
  eps <- list(x = matrix(0, 2, 3), y = matrix(0, 2, 3))
  refusal_rows_of("g2",
    same = list(
      quote(sim_g2(0, 1, 0.5, 0.5, 0.01, 0.05, 0.008, -0.7, curve)),
      quote(sim_g2(3, 1, 0.3, 0.5, 0.01, 0.05, 0.008, -0.7, curve)),
      quote(sim_g2(3, 1, 0.5, 0.5, 0.01, 0.05, 0.008, -0.7, curve, chunk_size = 0)),
      quote(sim_g2(3, 1, 0.5, -0.5, 0.01, 0.05, 0.008, -0.7, curve)),
      quote(sim_g2(3, 1, 0.5, 0.5, NA, 0.05, 0.008, -0.7, curve)),
      quote(sim_g2(3, 1, 0.5, 0.5, 0.01, 0.05, 0.008, 2, curve)),
      quote(sim_g2(3, 1, 0.5, 0.5, 0.01, 0.05, 0.008, -0.7, "flat")),
      quote(sim_g2(3, 1, 0.5, 0.5, 0.01, 0.05, 0.008, -0.7, curve, x0 = c(0.01, 0.02))),
      quote(sim_g2(3, 1, 0.5, 0.5, 0.01, 0.05, 0.008, -0.7, curve, y0 = NA)),
      quote(sim_g2(3, 1, 0.5, 0.5, 0.01, 0.05, 0.008, -0.7, curve, factors = NA)),
      quote(sim_g2(3, 1, 0.5, 0.5, 0.01, 0.05, 0.008, -0.7, curve, deflator = "yes"))),
    streams_only = list(list(quote(sim_g2(3, 1, 0.5, 0.5, 0.01, 0.05, 0.008, -0.7, curve, eps = eps)),
                             "quorrin_bad_argument")))
})
