# A small set whose values include those that decimal text loses or mangles.
awkward_set <- function() {
  s <- set_fixture(n = 12L, horizon = 3, delta = 1/12)[, 1:7]
  rate <- s$rate
  rate[2, 1:6] <- c(1 / 3, 2^-1074, -1e300, NA, Inf, -0.1 + 1e-17)
  scenario_set(rate = rate, equity = s$equity)
}

header_of <- function(file) {
  lines <- grep("^# ", readLines(file, n = 30), value = TRUE)
  stats::setNames(sub("^# [^:]*: ", "", lines), sub("^# ([^:]*):.*", "\\1", lines))
}

test_that("CSV files read back with data.table to the last bit, in blocks, with a header", {
  skip_if_not_installed("data.table")
  s <- awkward_set()
  for (layout in c("long", "wide")) {
    for (chunk_size in list(NULL, 3)) {
      file <- tempfile(fileext = ".csv")
      expect_identical(write_scenarios(s, file, layout = layout, seed = 42,
                                       chunk_size = chunk_size), file)
      back <- as.data.frame(data.table::fread(file, comment.char = "#"))
      reference <- as.data.frame(s, layout = layout)
      if (layout == "long") back$factor <- factor(back$factor, levels = names(s))
      expect_identical(back, reference)
    }
  }
  header <- header_of(file)
  expect_identical(header[["version"]], as.character(packageVersion("Quorrin")))
  expect_identical(header[["layout"]], "wide")
  expect_identical(header[["factors"]], "rate, equity")
  expect_identical(header[["scenarios"]], "7, numbered 1 to 7")
  expect_identical(header[["grid"]],
                   "start 0, end 3, frequency 12, 37 time points")
  expect_identical(header[["model.rate"]],
                   "Ornstein-Uhlenbeck, exact scheme: x0 = 0.02, theta = (0.015, 0.5, 0.01)")
  expect_match(header[["model.equity"]], "double-exponential jumps (lambda = 1, eta_up = 20",
               fixed = TRUE)
  expect_identical(header[["seed"]], "42")
  expect_identical(header[["rng_kind"]], paste(RNGkind(), collapse = ", "))

  # Fast 15-digit output is close but not exact; paths alone have a value column.
  file <- tempfile(fileext = ".csv")
  write_scenarios(s$equity, file, exact = FALSE, scenarios = 11:17)
  back <- data.table::fread(file, comment.char = "#")
  expect_identical(names(back), c("scenario", "time", "value"))
  expect_identical(back$scenario, rep(11:17, each = 37))
  expect_equal(back$value, as.vector(s$equity), tolerance = 1e-14)
  expect_identical(header_of(file)[["scenarios"]], "7, numbered 11 to 17")
})

test_that("Parquet files read back with nanoparquet to the last bit, with the header as metadata", {
  skip_if_not_installed("nanoparquet")
  s <- awkward_set()
  for (layout in c("long", "wide")) {
    file <- tempfile(fileext = ".parquet")
    write_scenarios(s, file, format = "parquet", layout = layout, chunk_size = 2,
                    seed = c(10407L, 1L, -2L))
    back <- as.data.frame(nanoparquet::read_parquet(file))
    expect_identical(back, as.data.frame(s, layout = layout))
  }
  metadata <- nanoparquet::read_parquet_metadata(file)
  expect_identical(nrow(metadata$row_groups), 4L)
  pairs <- metadata$file_meta_data$key_value_metadata[[1]]
  header <- stats::setNames(pairs$value, pairs$key)
  expect_identical(header[["quorrin.layout"]], "wide")
  expect_identical(header[["quorrin.seed"]], "10407 1 -2")
  expect_identical(header[["quorrin.model.rate"]],
                   "Ornstein-Uhlenbeck, exact scheme: x0 = 0.02, theta = (0.015, 0.5, 0.01)")
})

test_that("write_scenarios() refuses bad arguments and names a missing writer", {
  s <- awkward_set()
  file <- tempfile()
  expect_bad_argument(write_scenarios(s, file, format = "xlsx"),
                      "`format` must be one of \"csv\", \"parquet\", not the string \"xlsx\".")
  expect_bad_argument(write_scenarios(plain(s$rate), file),
                      "`x` must be a scenario set or paths, not a double matrix of 37 rows and 7 columns.")
  expect_bad_argument(write_scenarios(scenario_set(`a#b` = s$rate), file),
                      paste("Factor names written to CSV cannot contain \"#\", which marks the",
                            "header lines; rename `a#b`."))
  expect_false(file.exists(file))
  condition <- error_of(Quorrin:::need_package("quorrinNoSuchPackage", "Writing CSV files", NULL))
  expect_s3_class(condition, "quorrin_missing_package")
  expect_identical(conditionMessage(condition),
                   paste("Writing CSV files needs the package quorrinNoSuchPackage, which is not",
                         "installed; install it with install.packages(\"quorrinNoSuchPackage\")."))
})
