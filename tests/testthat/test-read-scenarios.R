# Files read back: the set, its numbers and its model exactly, every factor
# name kept, and files that are cut short, changed, hostile or not regular
# refused with a classed error.

read_model <- function() {
  scenario_model(rate = ou_model(c(0.006, 0.3, 0.01), x0 = 0.02),
                 equity = gbm_model(0.2, S0 = 100, jumps = jumps_lognormal(1, -0.1, 0.2)))
}

values_of <- function(set) lapply(unclass(set), function(f) unclass(f)[, , drop = FALSE])

test_that("read_scenarios() gives back the set, its scenario numbers and its model exactly", {
  skip_if_not_installed("data.table")
  skip_if_not_installed("nanoparquet")
  modelled <- simulate(read_model(), 6, seed = 2, horizon = 2, delta = 1/4)
  sets <- list(modelled = list(modelled[, c(2, 3, 5)], c(2L, 3L, 5L)),
               awkward = list(awkward_set(), 1:7),
               streams = list(sim_ou(9, 1, 0.5, 0.01, c(0.02, 0.5, 0.01),
                                     rng = streams(3))[, 7:9], 7:9))
  for (name in names(sets)) {
    set <- sets[[name]][[1]]
    for (format in c("csv", "parquet")) {
      for (layout in c("long", "wide")) {
        file <- tempfile(fileext = paste0(".", format))
        write_scenarios(set, file, format = format, layout = layout, chunk_size = 2)
        back <- read_scenarios(file)
        label <- paste(name, format, layout)
        expected <- if (inherits(set, "quorrin_set")) values_of(set)
                    else list(value = unclass(set)[, , drop = FALSE])
        expect_identical(values_of(back), expected, label = label)
        expect_identical(tsp(back[[1]]), tsp(if (inherits(set, "quorrin_set")) set[[1]] else set),
                         label = label)
        expect_identical(attr(back, "scenarios"), sets[[name]][[2]], label = label)
        expect_s3_class(back, "quorrin_set")
        if (name == "modelled") {
          expect_identical(attr(back, "scenario_model"), scenario_model_from(file), label = label)
          expect_identical(Quorrin:::scenario_model_text(attr(back, "scenario_model"), NULL, NULL),
                           Quorrin:::scenario_model_text(read_model(), NULL, NULL))
        } else {
          expect_null(attr(back, "scenario_model"))
        }
        # Written again, the file has the same rows.
        again <- tempfile(fileext = paste0(".", format))
        write_scenarios(back, again, format = format, layout = layout,
                        scenarios = attr(back, "scenarios"))
        expect_identical(values_of(read_scenarios(again)), values_of(back), label = label)
      }
    }
  }
})

test_that("factor names a CSV reader would take as missing or trim survive both layouts", {
  skip_if_not_installed("data.table")
  skip_if_not_installed("nanoparquet")
  s <- awkward_set()
  odd <- c("NA", " leading", "trailing ", "a, b", "NaN", "q\"x")
  set <- do.call(scenario_set, stats::setNames(rep(list(s$rate), length(odd)), odd))
  for (layout in c("long", "wide")) {
    for (format in c("csv", "parquet")) {
      file <- tempfile(fileext = paste0(".", format))
      write_scenarios(set, file, format = format, layout = layout)
      expect_identical(names(read_scenarios(file)), odd)
    }
    file <- tempfile(fileext = ".csv")
    write_scenarios(set, file, layout = layout)
    back <- data.table::fread(file, comment.char = "#")
    found <- if (layout == "long") unique(back$factor) else setdiff(names(back), c("scenario", "time"))
    # data.table 1.18's fread() keeps a quoted name's quotes doubled.
    expect_identical(found[-length(odd)], odd[-length(odd)], label = layout)
    expect_false(anyNA(found))
  }
})

test_that("a file cut short, changed or not written by write_scenarios() is refused", {
  skip_if_not_installed("data.table")
  set <- simulate(read_model(), 3, seed = 1, horizon = 1, delta = 1/2)
  file <- tempfile(fileext = ".csv")
  write_scenarios(set, file)
  lines <- readLines(file)
  header <- grep("^# ", lines)
  rows <- length(lines) - length(header) - 1
  changed <- function(edit) {
    copy <- tempfile(fileext = ".csv")
    writeBin(edit(paste0(paste(lines, collapse = "\n"), "\n")), copy)
    copy
  }
  cases <- list(
    list(function(text) charToRaw(sub("\n[^\n]*\n$", "\n", text)),
         sprintf("it has %d rows, where its header says %d (3 scenarios of 3 time points and 3 factors)",
                 rows - 1, rows)),
    list(function(text) utils::head(charToRaw(text), -3), "its last line is cut short"),
    list(function(text) charToRaw(sub("\n3,", "\n4,", text)), "scenario column"),
    list(function(text) charToRaw(sub("\n2,0.5,rate,", "\n2,0.75,rate,", text)), "time column"),
    list(function(text) charToRaw(sub("\n1,0,equity,", "\n1,0,rate,", text)), "factor column"),
    list(function(text) charToRaw(sub("# layout: long\n", "# layout: long\n# layout: wide\n", text)),
         "the key `layout` more than once"),
    list(function(text) charToRaw(sub("# layout: long\n", "# layout: long\n# layout: long\n", text)),
         "the key `layout` more than once"),
    list(function(text) charToRaw(sub("value\n", "value,extra\n", text)), "its columns are"),
    list(function(text) c(charToRaw("# content: Quorrin scenarios\n# x"), as.raw(0), charToRaw("\n")),
         "zero byte")
  )
  for (case in cases) {
    expect_error(read_scenarios(changed(case[[1]])), case[[2]], fixed = TRUE,
                 class = "quorrin_bad_file")
  }
  # The header's key given twice is refused by scenario_model_from() too.
  expect_error(scenario_model_from(changed(cases[[6]][[1]])), class = "quorrin_bad_file")
  other <- tempfile(fileext = ".csv")
  writeLines(c("a,b", "1,2"), other)
  expect_error(read_scenarios(other), "not a file written by write_scenarios()", fixed = TRUE,
               class = "quorrin_bad_record")
})

test_that("a header is read in bounded pieces: long lines and non-regular files are refused", {
  skip_if_not_installed("data.table")
  old <- Quorrin:::header_line_bytes
  utils::assignInNamespace("header_line_bytes", 4096, "Quorrin")
  on.exit(utils::assignInNamespace("header_line_bytes", old, "Quorrin"))
  long <- tempfile(fileext = ".csv")
  writeLines(c("# content: Quorrin scenarios", paste0("# x: ", strrep("y", 1e5))), long)
  for (read in list(read_scenarios, scenario_model_from)) {
    expect_error(read(long), "its header line 2 is longer than 4096 bytes", class = "quorrin_bad_file")
  }
  # A first line that is no header line ends the header at once, however long.
  data_line <- tempfile(fileext = ".csv")
  writeBin(as.raw(rep(48L, 1e6)), data_line)
  expect_error(read_scenarios(data_line), class = "quorrin_bad_record")
  # The writer refuses a header it could not read back.
  utils::assignInNamespace("header_line_bytes", 500, "Quorrin")
  set <- simulate(read_model(), 2, seed = 1, horizon = 1, delta = 1)
  expect_error(write_scenarios(set, tempfile(fileext = ".csv")),
               "`scenario_model` would be longer than 500 bytes", class = "quorrin_bad_argument")
  utils::assignInNamespace("header_line_bytes", old, "Quorrin")

  directory <- tempfile("read-")
  dir.create(directory)
  targets <- list(directory = directory, missing = file.path(directory, "none.csv"))
  if (.Platform$OS.type == "unix") {
    dangling <- file.path(directory, "dangling.csv")
    if (file.symlink("none.csv", dangling)) targets$dangling <- dangling
    for (kind in c("fifo", "device")) {
      special <- special_file(kind)
      if (!is.null(special)) targets[[kind]] <- special
    }
  }
  for (name in names(targets)) {
    for (read in list(read_scenarios, scenario_model_from)) {
      expect_error(read(targets[[name]]), "must be an existing file, a regular one",
                   class = "quorrin_bad_argument", label = name)
    }
  }
})

test_that("the run values a header records are checked as simulate() checks them", {
  skip_if_not_installed("data.table")
  set <- simulate(read_model(), 2, seed = 1, horizon = 1, delta = 1)
  file <- tempfile(fileext = ".csv")
  write_scenarios(set, file)
  lines <- readLines(file)
  at <- grep("^# scenario_model: ", lines)
  record <- Quorrin:::parse_record(sub("^# scenario_model: ", "", lines[at]), NULL)
  cases <- list(list("nsim", -5, "`nsim`"), list("delta", 0, "`delta`"),
                list("antithetic", 2, "`antithetic`"), list("seed", 0.5, "`seed`"),
                list("chunk_size", 0, "`chunk_size`"))
  for (case in cases) {
    edited <- record
    edited$run[[case[[1]]]] <- case[[2]]
    copy <- tempfile(fileext = ".csv")
    writeLines(replace(lines, at, paste0("# scenario_model: ", Quorrin:::record_text(edited))),
               copy)
    expect_error(scenario_model_from(copy), case[[3]], fixed = TRUE, class = "quorrin_bad_record")
  }
})
