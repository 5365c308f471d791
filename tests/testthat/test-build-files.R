# configure writes src/Makevars with an object for every .cpp file under
# src/ (on Windows configure.win runs it), so a source file left out shows
# only as an undefined symbol when the library is loaded; the include graph
# keeps the floors of src/ (tools/include-graph.R).

source_root <- function() test_path("..", "..")

test_that("configure lists every C++ source under src/ once, sorted, and nothing else", {
  root <- source_root()
  # Under R CMD check the tests run apart from the sources.
  skip_if_not(file.exists(file.path(root, "configure")))
  copy <- withr::local_tempdir()
  sources <- list.files(file.path(root, "src"), pattern = "\\.cpp$", recursive = TRUE)
  for (file in c("src/Makevars.in", file.path("src", sources))) {
    dir.create(file.path(copy, dirname(file)), recursive = TRUE, showWarnings = FALSE)
    file.create(file.path(copy, file))
  }
  file.copy(file.path(root, "src", "Makevars.in"), file.path(copy, "src"), overwrite = TRUE)
  file.copy(file.path(root, "configure"), copy)
  status <- withr::with_dir(copy, system2("sh", "./configure", stdout = FALSE, stderr = FALSE,
                                          env = paste0("R_HOME=", R.home())))
  expect_identical(status, 0L)
  lines <- readLines(file.path(copy, "src", "Makevars"))
  objects <- strsplit(sub("^OBJECTS *= *", "", grep("^OBJECTS *=", lines, value = TRUE)),
                      " +")[[1]]
  expect_identical(objects, sub("\\.cpp$", ".o", sources[order(sources, method = "radix")]))
  expect_false(any(grepl("@[A-Z_]+@", lines)))
})

test_that("no include goes up a floor of src/, across models, or round a cycle", {
  root <- source_root()
  skip_if_not(file.exists(file.path(root, "tools", "include-graph.R")))
  graph <- new.env()
  sys.source(file.path(root, "tools", "include-graph.R"), envir = graph)
  g <- graph$include_graph(file.path(root, "src"))
  expect_identical(g$missing, character(0))
  expect_identical(g$unplaced, character(0))
  expect_identical(nrow(g$up), 0L, label = paste(g$up$file, "->", g$up$target, collapse = "; "))
  expect_identical(nrow(g$across_models), 0L,
                   label = paste(g$across_models$file, "->", g$across_models$target,
                                 collapse = "; "))
  expect_identical(g$cycle, character(0))
})

test_that("no function of the package is defined in two of its files", {
  # R keeps the one collated last: a second definition silently replaces
  # the first for every caller.
  root <- testthat::test_path("..", "..")
  files <- list.files(file.path(root, "R"), pattern = "[.]R$", full.names = TRUE)
  skip_if(length(files) == 0, "the package's R sources are not here")
  defined <- unlist(lapply(files, function(file) {
    names <- vapply(parse(file, keep.source = FALSE), function(e) {
      assigned <- is.call(e) && (identical(e[[1]], as.name("<-")) ||
                                   identical(e[[1]], as.name("="))) && is.name(e[[2]])
      if (assigned) as.character(e[[2]]) else NA_character_
    }, "")
    stats::setNames(names[!is.na(names)], rep(basename(file), sum(!is.na(names))))
  }))
  twice <- defined[defined %in% defined[duplicated(defined)]]
  expect_identical(unname(twice), character(0), label = paste(names(twice), twice, collapse = ", "))
})
