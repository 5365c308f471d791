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
  # A seed that reproduces nothing: NA (once read back as a seed of "NA", with
  # a coercion warning), or a number that is not finite.
  for (seed in list(NA, NA_real_, c(1, NA), Inf, NA_character_)) {
    expect_error(write_scenarios(s, file, seed = seed), class = "quorrin_bad_argument")
  }
  expect_false(file.exists(file))
  condition <- error_of(Quorrin:::need_package("quorrinNoSuchPackage", "Writing CSV files", NULL))
  expect_s3_class(condition, "quorrin_missing_package")
  expect_identical(conditionMessage(condition),
                   paste("Writing CSV files needs the package quorrinNoSuchPackage, which is not",
                         "installed; install it with install.packages(\"quorrinNoSuchPackage\")."))
})

test_that("a write that cannot succeed ends in a write error before anything is written", {
  skip_if_not_installed("data.table")
  skip_if_not_installed("nanoparquet")
  s <- awkward_set()
  directory <- tempfile("export-")
  dir.create(directory)
  cases <- list(
    list(file.path(directory, "no", "such", "x"), "does not exist"),
    list(directory, "is a directory")
  )
  for (case in cases) {
    for (format in c("csv", "parquet")) {
      condition <- error_of(suppressWarnings(write_scenarios(s, case[[1]], format = format)))
      expect_s3_class(condition, "quorrin_write_error")
      expect_match(conditionMessage(condition), case[[1]], fixed = TRUE)
      expect_match(conditionMessage(condition), case[[2]], fixed = TRUE)
      expect_identical(list.files(directory, all.files = TRUE, no.. = TRUE), character(0))
    }
  }
})

test_that("a failing write leaves the old file byte for byte and no temporary file", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  skip_if_not_installed("data.table")
  skip_if_not_installed("nanoparquet")
  skip_if(Sys.which("bash") == "", "no bash to set the limit")
  # The number of connections the failed write left open ends the output.
  write_set <- function(file, format, set = "scenario_set(rate = r)") {
    sprintf(paste("r <- sim_ou(2000, 30, 1/12, 0.02, c(0.02, 0.5, 0.01), rng = streams(1))",
                  "open <- getAllConnections()",
                  "e <- tryCatch(write_scenarios(%s, \"%s\", format = \"%s\",",
                  "  chunk_size = 100), error = function(e) e)",
                  "cat(class(e)[1], conditionMessage(e), length(setdiff(getAllConnections(), open)))",
                  sep = "\n"), set, file, format)
  }
  # A set whose CSV header alone passes 1 KiB: the header's own write fails.
  model_set <- paste("simulate(scenario_model(rate = ou_model(c(0.006, 0.3, 0.01), x0 = 0.02),",
                     "equity = gbm_model(0.2, S0 = 100)), 3, seed = 1, horizon = 1, delta = 1)")
  cases <- list(list("csv", "100", NULL), list("parquet", "100", NULL), list("csv", "1", model_set))
  for (case in cases) {
    format <- case[[1]]
    # A file-size limit (in KiB): with SIGXFSZ ignored the write fails with
    # EFBIG and is reported with the system's cause; by default the signal
    # kills the process.
    file <- old_target(paste0("x.", format))
    old <- file_bytes(file)
    code <- if (is.null(case[[3]])) write_set(file, format) else write_set(file, format, case[[3]])
    failed <- run_limited(code, sprintf("ulimit -f %s; trap '' XFSZ", case[[2]]))
    expect_match(failed$stdout, "^quorrin_write_error Could not write")
    expect_match(failed$stdout, "File too large", fixed = TRUE)
    expect_match(failed$stdout, " 0$")
    expect_identical(file_bytes(file), old)
    expect_identical(directory_listing(file), basename(file))
    killed <- run_limited(code, sprintf("ulimit -f %s", case[[2]]))
    expect_false(killed$status == 0)
    expect_identical(file_bytes(file), old)
  }
})

test_that("an interrupt during the write removes the temporary file and keeps the old one", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  skip_if_not_installed("data.table")
  file <- old_target("x.csv")
  old <- file_bytes(file)
  script <- tempfile(fileext = ".R")
  writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
               "library(Quorrin)",
               "r <- sim_ou(5000, 30, 1/12, 0.02, c(0.02, 0.5, 0.01), rng = streams(1))",
               sprintf("write_scenarios(scenario_set(rate = r), \"%s\", chunk_size = 50)", file)),
             script)
  child <- processx::process$new(file.path(R.home("bin"), "Rscript"), script)
  partial <- function() grep("partial$", directory_listing(file), value = TRUE)
  while (length(partial()) == 0 && child$is_alive()) Sys.sleep(0.02)
  expect_true(child$is_alive())
  child$interrupt()
  child$wait(20000)
  expect_false(child$is_alive())
  expect_identical(file_bytes(file), old)
  expect_identical(directory_listing(file), basename(file))
})

test_that("a read-only directory is reported and keeps its file", {
  skip_on_os("windows")
  skip_if_not_installed("data.table")
  file <- old_target("x.csv")
  old <- file_bytes(file)
  Sys.chmod(dirname(file), "555")
  on.exit(Sys.chmod(dirname(file), "755"))
  skip_if(file.access(dirname(file), 2) == 0, "permissions are not enforced (root)")
  expect_error(write_scenarios(awkward_set(), file), class = "quorrin_write_error")
  expect_identical(file_bytes(file), old)
})

test_that("overwrite = FALSE refuses an existing file; the default replaces it", {
  skip_if_not_installed("data.table")
  s <- awkward_set()
  file <- old_target("x.csv")
  old <- file_bytes(file)
  condition <- error_of(write_scenarios(s, file, overwrite = FALSE))
  expect_s3_class(condition, "quorrin_file_exists")
  expect_s3_class(condition, "quorrin_write_error")
  expect_identical(file_bytes(file), old)
  write_scenarios(s, file)
  expect_identical(nrow(data.table::fread(file, comment.char = "#")), 7L * 37L * 2L)
  fresh <- file.path(dirname(file), "y.csv")
  write_scenarios(s, fresh, overwrite = FALSE)
  expect_identical(data.table::fread(fresh, comment.char = "#"),
                   data.table::fread(file, comment.char = "#"))
  expect_identical(directory_listing(file), c("x.csv", "y.csv"))
  expect_bad_argument(write_scenarios(s, fresh, overwrite = NA),
                      "`overwrite` must be TRUE or FALSE, not NA (logical).")
})

test_that("the header holds the streams seed, the scenario numbers and every parameter", {
  skip_if_not_installed("data.table")
  skip_if_not_installed("nanoparquet")
  theta <- c(0.1 + 0.2, 0.5, 1 / 3)
  rate <- sim_cir(1e6, 2, 1/12, x0 = 0.02, theta = theta, rng = streams(42),
                  scenarios = c(17, 999999))
  file <- tempfile(fileext = ".csv")
  write_scenarios(rate, file)
  header <- header_of(file)
  expect_identical(header[["scenarios"]], "2, numbered 17, 999999")
  expect_identical(header[["seed"]], "streams(42)")
  expect_identical(header[["rng_kind"]], "not used (per-scenario streams, xoshiro256++)")
  expect_identical(header[["model.value"]], paste(
    "Cox-Ingersoll-Ross, exact scheme: x0 = 0.02,",
    "theta = (0.30000000000000004, 0.5, 0.3333333333333333)"))
  expect_identical(data.table::fread(file, comment.char = "#")$scenario, rep(c(17L, 999999L), each = 25))

  # Subsets and blocks keep the numbers; `scenarios` overrides them.
  full <- sim_ou(10, 1, 0.25, 0.01, c(0.02, 0.5, 0.01), rng = streams(7))
  cases <- list(list(full[, c(3:5, 9)], NULL, "4, numbered 3 to 5, 9"),
                list(scenario_set(a = full, b = full)[, 6:10], NULL, "5, numbered 6 to 10"),
                list(cbind(full[, 1:4], full[, 5:10]), NULL, "10, numbered 1 to 10"),
                list(full[, 2:3], c(40, 41), "2, numbered 40 to 41"))
  for (case in cases) {
    write_scenarios(case[[1]], file, format = "parquet", scenarios = case[[2]])
    pairs <- nanoparquet::read_parquet_metadata(file)$file_meta_data$key_value_metadata[[1]]
    expect_identical(pairs$value[pairs$key == "quorrin.scenarios"], case[[3]])
  }

  # Per-step drifts in full, a fitted curve's points and a coarser grid's step.
  mu <- seq(0.01, 0.08, length.out = 8) + 1e-17
  equity <- sim_gbm(3, 2, 0.25, S0 = c(100, 101, 102), mu = mu, sigma = 0.2,
                    rng = streams(5))
  curve <- zero_curve(c(1, 2), discounts = c(0.98, 0.95))
  short <- sim_ou(3, 2, 0.25, 0.01, c(0.02, 0.5, 0.01), curve = curve, rng = streams(5))
  write_scenarios(scenario_set(equity = equity, short = short)[seq(1, 9, by = 2), ], file)
  header <- header_of(file)
  numbers <- function(v) paste(vapply(v, Quorrin:::exact_number, ""), collapse = ", ")
  expect_identical(header[["model.equity"]], sprintf(paste(
    "Geometric Brownian motion: S0 by scenario = (100, 101, 102), mu by step = (%s),",
    "sigma = 0.2, no jumps; simulated with step 0.25"), numbers(mu)))
  expect_identical(header[["model.short"]], sprintf(paste(
    "Ornstein-Uhlenbeck, exact scheme: x0 = 0.01, theta = (0.02, 0.5, 0.01); shifted to fit",
    "the zero curve of maturities (1, 2), yields (%s), discounts (%s); simulated with step 0.25"),
    numbers(curve$yields), numbers(curve$discounts)))
  expect_identical(header[["grid"]], "start 0, end 2, frequency 2, 5 time points")
  expect_identical(header[["seed"]], "streams(5)")
})

test_that("scattered scenario numbers are listed as runs up to a bound", {
  skip_if_not_installed("data.table")
  x <- sim_ou(2000, 1, 0.5, 0.01, c(0.02, 0.5, 0.01), rng = streams(3))
  file <- tempfile(fileext = ".csv")
  write_scenarios(x[, c(seq(1, 2000, by = 2), 2000)], file)
  runs <- paste(c(seq(1, 199, by = 2)), collapse = ", ")
  expect_identical(header_of(file)[["scenarios"]], sprintf(paste(
    "1001, numbered %s, and 901 more in 900 more runs (the scenario column has every number)"),
    runs))
})

test_that("factor names that cannot be read back are refused; quotes read back", {
  skip_if_not_installed("data.table")
  skip_if_not_installed("nanoparquet")
  s <- awkward_set()
  file <- tempfile()
  for (name in c("a\nb", NA, "")) {
    named <- s
    names(named)[1] <- name
    for (format in c("csv", "parquet")) {
      expect_error(write_scenarios(named, file, format = format), class = "quorrin_bad_argument")
    }
  }
  expect_false(file.exists(file))
  quoted <- s
  names(quoted) <- c("r\"a'te", "eq, \"x\"")
  for (layout in c("long", "wide")) {
    write_scenarios(quoted, file, layout = layout)
    # CSV doubles the quotes of a quoted field, as RFC 4180 has it, which
    # read.csv() undoes (data.table 1.18's fread() keeps them doubled).
    back <- utils::read.csv(file, comment.char = "#", check.names = FALSE)
    expected <- if (layout == "long") names(quoted) else c("scenario", "time", names(quoted))
    expect_identical(if (layout == "long") unique(back$factor) else names(back), expected)
    write_scenarios(quoted, file, format = "parquet", layout = layout)
    back <- nanoparquet::read_parquet(file)
    expect_identical(if (layout == "long") levels(back$factor) else names(back), expected)
  }
})

test_that("Parquet files larger than one writer call are appended in whole parts", {
  skip_if_not_installed("nanoparquet")
  s <- awkward_set()
  old <- Quorrin:::parquet_part_values
  utils::assignInNamespace("parquet_part_values", 200, "Quorrin")
  on.exit(utils::assignInNamespace("parquet_part_values", old, "Quorrin"))
  file <- tempfile(fileext = ".parquet")
  write_scenarios(s, file, format = "parquet", chunk_size = 1)
  expect_identical(as.data.frame(nanoparquet::read_parquet(file)), as.data.frame(s))
  expect_identical(nrow(nanoparquet::read_parquet_metadata(file)$row_groups), 7L)
})

test_that("stream paths record their scenario numbers as a simulation of them does", {
  full <- sim_gbm(6, 1, 0.5, 100, 0.05, 0.2, rng = streams(11))
  part <- sim_gbm(6, 1, 0.5, 100, 0.05, 0.2, rng = streams(11), scenarios = c(5, 2))
  expect_identical(path_model(full)$scenarios, 1:6)
  expect_identical(path_model(part)$scenarios, c(5L, 2L))
  expect_identical(full[, c(5, 2)], part)
  expect_identical(path_model(full[-1, 2:3])$scenarios, 2:3)
  expect_identical(path_model(cbind(full[, 1:2], full[, 3:6])), path_model(full))
  other <- sim_gbm(6, 1, 0.5, 100, 0.05, 0.2, rng = streams(12))
  expect_null(path_model(cbind(full, other)))
  condition <- error_of(write_scenarios(scenario_set(a = full[, 1:2], b = full[, 3:4]),
                                        tempfile()))
  expect_s3_class(condition, "quorrin_bad_argument")
  expect_match(conditionMessage(condition), "record different scenario numbers")
})

test_that("a target that is not a regular file is refused and left as it is", {
  skip_on_os("windows")
  skip_if_not_installed("data.table")
  skip_if_not_installed("nanoparquet")
  s <- awkward_set()
  v <- validate(scenario_fixture(n = 50, horizon = 1))
  writers <- list(
    csv = function(file, ...) write_scenarios(s, file, ...),
    parquet = function(file, ...) write_scenarios(s, file, format = "parquet", ...),
    report = function(file, ...) report(v, file, ...))
  made <- 0
  for (kind in c("fifo", "device")) {
    file <- special_file(kind)
    if (is.null(file)) next
    made <- made + 1
    type <- file_type(file)
    link <- file.path(dirname(file), "link")
    file.symlink(basename(file), link)
    for (writer in names(writers)) {
      for (target in c(file, link)) {
        for (overwrite in c(TRUE, FALSE)) {
          condition <- error_of(writers[[writer]](target, overwrite = overwrite))
          expect_s3_class(condition, "quorrin_special_file")
          expect_s3_class(condition, "quorrin_write_error")
          expect_match(conditionMessage(condition), "not a regular file",
                       label = paste(kind, writer, basename(target), overwrite))
        }
      }
      expect_identical(file_type(file), type)
      expect_identical(directory_listing(file), sort(c("link", basename(file))))
    }
  }
  skip_if(made == 0, "neither a FIFO nor a device node can be made here")
})

test_that("a symbolic link is written through and kept; a dangling one exists", {
  skip_on_os("windows")
  skip_if_not_installed("data.table")
  s <- awkward_set()
  file <- old_target("real.csv")
  elsewhere <- tempfile("links-")
  dir.create(elsewhere)
  link <- file.path(elsewhere, "link.csv")
  skip_if_not(file.symlink(file, link), "symbolic links cannot be made here")
  write_scenarios(s, link)
  expect_identical(Sys.readlink(link), file)
  expect_identical(nrow(data.table::fread(file, comment.char = "#")), 7L * 37L * 2L)
  # The temporary file was made beside the named file, nothing beside the link.
  expect_identical(directory_listing(link), "link.csv")
  expect_identical(directory_listing(file), "real.csv")
  expect_error(write_scenarios(s, link, overwrite = FALSE), class = "quorrin_file_exists")

  dangling <- file.path(elsewhere, "dangling.csv")
  file.symlink("named.csv", dangling)
  expect_error(write_scenarios(s, dangling, overwrite = FALSE), class = "quorrin_file_exists")
  expect_false(file.exists(file.path(elsewhere, "named.csv")))
  write_scenarios(s, dangling)
  expect_identical(Sys.readlink(dangling), "named.csv")
  expect_identical(nrow(data.table::fread(dangling, comment.char = "#")), 7L * 37L * 2L)

  loop <- file.path(elsewhere, "loop")
  file.symlink("loop", loop)
  expect_error(write_scenarios(s, loop), "symbolic links", class = "quorrin_write_error")
})

test_that("any name the file system allows can be written", {
  skip_if_not_installed("data.table")
  directory <- tempfile("names-")
  dir.create(directory)
  long <- file.path(directory, paste0(strrep("n", 251), ".csv"))
  skip_if_not(file.create(long), "the file system refuses names of 255 bytes")
  write_scenarios(awkward_set(), long)
  expect_identical(nrow(data.table::fread(long, comment.char = "#")), 7L * 37L * 2L)
  expect_identical(directory_listing(long), basename(long))
})

test_that("a write removes the temporary files of its target left by ended processes", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  skip_if_not_installed("data.table")
  file <- old_target("x.csv")
  partial <- function(target, pid) {
    name <- paste0(Quorrin:::partial_prefix(target), Quorrin:::host_hash(), "-", pid,
                   "-abc.partial")
    path <- file.path(dirname(file), name)
    writeLines("left", path)
    basename(path)
  }
  ended <- processx::process$new(file.path(R.home("bin"), "Rscript"), c("-e", "0"))
  ended$wait(20000)
  running <- processx::process$new(file.path(R.home("bin"), "Rscript"),
                                    c("-e", "Sys.sleep(60)"))
  on.exit(running$kill())
  stale <- partial(file, ended$get_pid())
  live <- partial(file, running$get_pid())
  other <- partial(file.path(dirname(file), "other.csv"), ended$get_pid())
  write_scenarios(awkward_set(), file)
  expect_identical(directory_listing(file), sort(c("x.csv", live, other)))
  expect_false(stale %in% directory_listing(file))
})
