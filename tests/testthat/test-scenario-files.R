# The scenario model in a file's header: written exactly, read back as data
# (never evaluated), and simulated again to the same numbers.

file_model <- function() {
  # A curve from discount factors, which its yields would not make again
  # exactly; every kind of factor; real-world premiums.
  today <- zero_curve(c(1, 5, 10), discounts = c(0.981, 0.887, 0.741))
  kou <- jumps_double_exp(lambda = 1, eta_up = 20, eta_down = 10, p_up = 0.4)
  drivers <- c("rate", "usd.spot", "usd.foreign", "equity")
  cor <- matrix(c(1, 0.2, 0.1, -0.3, 0.2, 1, 0.3, 0.1, 0.1, 0.3, 1, 0, -0.3, 0.1, 0, 1), 4,
                dimnames = list(drivers, drivers))
  scenario_model(
    rate = cir_model(c(0.012, 0.4, 0.08), x0 = 0.02, curve = today, method = "qe", premium = 0.1),
    usd = fx_model(0.1, x0 = 1.1, foreign = ou_model(c(0.006, 0.2, 0.008), x0 = 0.03,
                                                     premium = 1 / 3), premium = 0.01),
    equity = gbm_model(0.18, S0 = 100, jumps = kou, dividend = 0.02, premium = 0.04),
    cor = cor, measure = "real_world")
}

header_line <- function(file, key) {
  lines <- readLines(file, n = 40)
  sub(paste0("^# ", key, ": "), "", grep(paste0("^# ", key, ": "), lines, value = TRUE))
}

# The file with its scenario_model line replaced by `text`.
tampered <- function(file, text) {
  lines <- readLines(file)
  at <- grep("^# scenario_model: ", lines)
  lines[at] <- paste0("# scenario_model: ", text)
  copy <- tempfile(fileext = ".csv")
  writeLines(lines, copy)
  copy
}

again <- function(model) do.call(simulate, c(list(model), attr(model, "simulate")))

test_that("a CSV file's header gives the model and the call that make its numbers again", {
  skip_if_not_installed("data.table")
  model <- file_model()
  set <- simulate(model, 7, seed = 3, horizon = 2, delta = 1/4, antithetic = TRUE)
  file <- withr::local_tempfile(fileext = ".csv")
  write_scenarios(set, file)
  back <- scenario_model_from(file)
  expect_identical(Quorrin:::scenario_model_text(back, NULL, NULL),
                   Quorrin:::scenario_model_text(model, NULL, NULL))
  expect_identical(back$cor, model$cor)
  expect_identical(printed(structure(back, simulate = NULL, rng_kind = NULL)), printed(model))
  expect_identical(attr(back, "simulate"),
                   list(nsim = 7, horizon = 2, delta = 0.25, seed = 3, antithetic = TRUE))
  expect_identical(attr(back, "rng_kind"), RNGkind())
  expect_identical(set_values(again(back)), set_values(set))
  # The curve is the same function of time.
  shift <- path_model(again(back)$rate)$shift$curve
  expect_identical(forward(shift, c(0, 0.5, 7, 40)),
                   forward(path_model(set$rate)$shift$curve, c(0, 0.5, 7, 40)))
  expect_identical(header_line(file, "seed"), "3")
})

test_that("a seed given to write_scenarios() is recorded for a set simulated without one", {
  skip_if_not_installed("data.table")
  model <- scenario_model(rate = ou_model(c(0.006, 0.3, 0.01), x0 = 0.02))
  set.seed(8)
  set <- simulate(model, 3, horizon = 1, delta = 1/2)
  file <- withr::local_tempfile(fileext = ".csv")
  write_scenarios(set, file, seed = 8)
  back <- scenario_model_from(file)
  expect_identical(attr(back, "simulate")$seed, 8)
  expect_identical(set_values(again(back)), set_values(set))
})

test_that("a Parquet file's metadata gives the model back", {
  skip_if_not_installed("nanoparquet")
  model <- file_model()
  set <- simulate(model, 4, seed = 5, horizon = 1, delta = 1/2)
  file <- withr::local_tempfile(fileext = ".parquet")
  write_scenarios(set[, 2:3], file, format = "parquet", layout = "wide")
  back <- scenario_model_from(file)
  expect_identical(Quorrin:::scenario_model_text(back, NULL, NULL),
                   Quorrin:::scenario_model_text(model, NULL, NULL))
  expect_identical(set_values(again(back)[, 2:3]), set_values(set[, 2:3]))
  expect_identical(nanoparquet::read_parquet(file)$scenario, rep(2:3, each = 3))
})

test_that("under streams the file's part of the set is made again", {
  skip_if(!exists("scenario_streams", asNamespace("Quorrin")),
          "per-scenario streams of scenario models are not built into this version")
  skip_if_not_installed("data.table")
  model <- file_model()
  set <- simulate(model, 6, horizon = 1, delta = 1/2, rng = streams(5), scenarios = 2:4)
  file <- withr::local_tempfile(fileext = ".csv")
  write_scenarios(set, file)
  back <- scenario_model_from(file)
  expect_identical(attr(back, "simulate")$scenarios, c(2, 3, 4))
  expect_identical(attr(back, "simulate")$rng, streams(5))
  expect_identical(set_values(again(back)), set_values(set))
  expect_identical(header_line(file, "stream_algorithm"), "3")
  # Numbers of another stream algorithm cannot be made again: said, the
  # model still read back.
  line <- header_line(file, "scenario_model")
  expect_identical(header_line(file, "seed"), "streams(5)")
  expect_identical(header_line(file, "rng_kind"), "not used (per-scenario streams, xoshiro256++)")
  recorded <- "\"stream_algorithm\" = 0x1.8p+1,"
  expect_true(grepl(recorded, line, fixed = TRUE))
  other <- tampered(file, sub(recorded, "\"stream_algorithm\" = 0x1.cp+2,", line, fixed = TRUE))
  expect_warning(back_other <- scenario_model_from(other), class = "quorrin_stream_algorithm")
  expect_identical(attr(back_other, "simulate"), attr(back, "simulate"))
})

test_that("a header that is not a plain record of a model is refused, never evaluated", {
  skip_if_not_installed("data.table")
  model <- file_model()
  set <- simulate(model, 2, seed = 1, horizon = 1, delta = 1)
  file <- withr::local_tempfile(fileext = ".csv")
  write_scenarios(set, file)
  record <- Quorrin:::parse_record(header_line(file, "scenario_model"), NULL)
  edited <- function(change) Quorrin:::record_text(change(record))
  marker <- tempfile()
  cases <- list(
    list(sprintf("list(\"format\" = 1, \"x\" = file.create(\"%s\"))", marker), "a call of `file.create`"),
    list("list(1); file.create(\"x\")", "does not parse"),
    list("list(a = T)", "`T`"),
    list(paste0(strrep("list(", 40), strrep(")", 40)), "nested too deeply"),
    list("list(\"format\" = 2)", "not a record of this version's format"),
    list(edited(function(r) {
      r$factors$equity$parameters$sigma <- -1
      r
    }), "`sigma` must be a non-negative finite number"),
    list(edited(function(r) {
      r$factors$rate$model <- "path"
      r
    }), "no known kind"),
    list(edited(function(r) {
      r$factors$rate$unknown <- 1
      r
    }), "does not read back as written"),
    list(edited(function(r) {
      r$factors$equity$parameters$jumps$law <- "other"
      r
    }), "no known kind"),
    list(edited(function(r) {
      r$cor$values <- r$cor$values[-1]
      r
    }), "not a square matrix")
  )
  for (case in cases) {
    expect_error(scenario_model_from(tampered(file, case[[1]])), case[[2]],
                 class = "quorrin_bad_record", fixed = TRUE)
  }
  expect_false(file.exists(marker))
  # Files without a model, or not written by write_scenarios().
  plain_set <- withr::local_tempfile(fileext = ".csv")
  write_scenarios(scenario_set(rate = set$rate), plain_set)
  expect_error(scenario_model_from(plain_set), "not simulated from a scenario model",
               class = "quorrin_bad_record")
  other <- withr::local_tempfile(fileext = ".csv")
  writeLines(c("a,b", "1,2"), other)
  expect_error(scenario_model_from(other), "not a file written by write_scenarios()",
               class = "quorrin_bad_record", fixed = TRUE)
  expect_error(scenario_model_from(c("a", "b")), "`file` must be", class = "quorrin_bad_argument")
  expect_error(scenario_model_from(tempfile()), "an existing file", class = "quorrin_bad_argument")
})
