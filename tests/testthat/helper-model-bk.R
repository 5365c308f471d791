# Black-Karasinski's rows of the shared test tables (see helper-case-registry.R).

fuzz_routine_arguments("bk",
  rBK = function(a) {
    list(n = a$n, horizon = a$horizon, delta = a$delta, r0 = 0.03, method = sample(0:1, 1),
         theta = c(0.5 * log(0.03), 0.5, 0.2), eps = a$shocks())
  },
  streamBK = function(a) {
    list(seed = stream_seed(), steps = a$steps, delta = a$delta, method = sample(0:1, 1),
         threads = stream_threads(), r0 = a$stream_start(0.03),
         theta = c(0.5 * log(0.03), 0.5, 0.2), scenarios = a$stream_scenarios())
  })

# Its record in the fused kernel, which takes no shift.
scenario_rate_record_of("bk", function(shift) {
  c(6, 7, 1, sample(0:1, 1), 0.03, 0.5 * log(0.03), 0.5, 0.2, 0)
})

# On R's generators and under streams, by both schemes; refusals after the
# arguments are converted (a short eps, a bad start rate), and the fused
# kernel with it as the domestic rate of an asset.
torture_cases_of("bk", function() {
  shocks <- matrix(c(-1L, 0L, 2L, 1L, -2L, 1L), 2, 3)
  theta <- c(-1.7, 0.5, 0.2)
  scenarios <- c(3, 1)
  list(list("rBK", 3L, 2L, 1, 0.03, 0L, theta, shocks),
       list("rBK", 3L, 2L, 1, 0.03, 1L, theta, shocks),
       list("rBK", 3L, 2L, 1, 0.03, 0L, theta, matrix(0, 1, 3)),
       list("rBK", 3L, 2L, 1, -0.03, 0L, theta, shocks),
       list("streamBK", 7, 3L, 0.5, 0L, 2L, c(0.03, 0.01, 0.02), theta, scenarios),
       list("streamBK", 7, 3L, 0.5, 1L, 2L, 0.03, theta, scenarios),
       list("streamBK", 7, 3L, 0.5, 0L, 2L, c(0.03, 0.01, 0), theta, scenarios),
       fused_rate_and_asset(c(6, 7, 1, 0, 0.03, theta, 0), 1L),
       fused_rate_and_asset(c(6, 8, 1, 0, 0.03, theta, 0, 0.001), 0L))
})

# The call, the start rate (positive), theta and the scheme; the shocks
# streams refuse; paths too large to index.
local({
  theta <- c(0.015, 0.5, 0.08)
  eps <- matrix(0, 2, 3)
  refusal_rows_of("bk",
    same = list(
      quote(sim_bk(0, 1, 0.5, 0.02, theta)), quote(sim_bk(3, 1, 0.5, 0.02, theta, chunk_size = 0)),
      quote(sim_bk(3, 1, 0.5, 0, theta)), quote(sim_bk(3, 1, 0.5, -0.02, theta)),
      quote(sim_bk(3, 1, 0.5, NA, theta)), quote(sim_bk(3, 1, 0.5, Inf, theta)),
      quote(sim_bk(3, 1, 0.5, c(0.01, 0, 0.02), theta)),
      quote(sim_bk(3, 1, 0.5, c(0.01, 0.02), theta)),
      quote(sim_bk(3, 1, 0.5, 0.02, c(0.02, 0.5))), quote(sim_bk(3, 1, 0.5, 0.02, c(-1, 0.5, -0.2))),
      quote(sim_bk(3, 1, 0.5, 0.02, c(-1, 0, 0.2))),
      quote(sim_bk(3, 1, 0.5, 0.02, theta, method = "qe"))),
    streams_only = list(list(quote(sim_bk(3, 1, 0.5, 0.02, theta, eps = eps)),
                             "quorrin_bad_argument")),
    too_large = list(quote(sim_bk(2e9, 3e6, 1, 0.02, theta))))
})

# The arguments of sim_bk(), those of the short rates but the curve.
fuzz_bk_kinds <- c(n = "count", horizon = "count", delta = "step", r0 = "number",
                   theta = "theta", eps = "matrix", method = "method", chunk_size = "chunk")

fuzz_function_entries("bk",
  sim_bk = fuzz_function(
    function(g) list(n = g$n, horizon = g$horizon, delta = g$delta, r0 = 0.03,
                     theta = c(0.5 * log(0.03), 0.5, 0.2), eps = g$eps, method = g$method,
                     chunk_size = g$chunk_size),
    fuzz_bk_kinds),
  `sim_bk/streams` = fuzz_function(
    function(g) c(list(n = g$n, horizon = g$horizon, delta = g$delta, r0 = fuzz_start(0.03, g),
                       theta = c(0.5 * log(0.03), 0.5, 0.2), eps = NULL, method = g$method,
                       chunk_size = g$chunk_size),
                  fuzz_stream_arguments(g)),
    c(fuzz_bk_kinds, fuzz_stream_kinds), fun = function() Quorrin::sim_bk, keeps_seed = TRUE),
  bk_model = fuzz_function(
    function(g) list(theta = c(0.5 * log(0.03), 0.5, 0.2), r0 = 0.03, method = g$method,
                     premium = sample(c(0, 0.01), 1)),
    c(theta = "theta", r0 = "number", method = "method", premium = "number")))

declared_example_of("bk", quote(Quorrin::bk_model(c(-1.7, 0.5, 0.2), 0.03)))
