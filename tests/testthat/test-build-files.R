# Every platform builds from the one object list of src/Makevars.in (on
# Windows configure.win runs configure, which writes src/Makevars from it),
# so a source file missing there is left out of every build, and only
# shows as an undefined symbol when the library is loaded.

test_that("src/Makevars.in lists every C++ source under src/ once, and nothing else", {
  src <- test_path("..", "..", "src")
  # Under R CMD check the tests run apart from the sources.
  skip_if_not(file.exists(file.path(src, "Makevars.in")))
  lines <- readLines(file.path(src, "Makevars.in"))
  start <- grep("^OBJECTS *=", lines)
  expect_length(start, 1)
  # The list runs until the first line that does not continue it.
  end <- start
  while (grepl("\\\\ *$", lines[end])) end <- end + 1
  objects <- strsplit(trimws(sub("\\\\ *$", "", sub("^OBJECTS *=", "", lines[start:end]))),
                      "[[:space:]]+")
  objects <- unlist(objects)
  objects <- objects[nzchar(objects)]
  sources <- list.files(src, pattern = "\\.cpp$", recursive = TRUE)
  expect_false(anyDuplicated(objects) > 0)
  expect_setequal(objects, sub("\\.cpp$", ".o", sources))
})
