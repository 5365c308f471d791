# report(): a self-contained HTML page, written beside its target.

test_that("the report holds the model, the seed, the table and the charts", {
  v <- validate(scenario_fixture(n = 500, horizon = 2, drift = 0.3))
  file <- withr::local_tempfile(fileext = ".html")
  expect_identical(withVisible(report(v, file)), list(value = file, visible = FALSE))
  page <- paste(readLines(file, encoding = "UTF-8"), collapse = "\n")
  expect_match(page, "R's generators, seed 11", fixed = TRUE)
  expect_match(page, "<strong>equity</strong>: Geometric Brownian motion", fixed = TRUE)
  expect_match(page, "dividend = 0.01", fixed = TRUE)
  expect_match(page, "Overall: FAIL", fixed = TRUE)
  expect_lt(regexpr("Overall: FAIL", page, fixed = TRUE), regexpr("<h2>Model</h2>", page, fixed = TRUE))
  expect_match(page, "3 of the 23 checks fail.", fixed = TRUE)
  expect_match(page, "<tr class=\"row-fail\"><td class=\"text\">martingale</td>", fixed = TRUE)
  expect_match(page, if (capabilities("cairo")) "<svg" else "data:image/png;base64,",
               fixed = TRUE)
  expect_false(grepl("<script|src=\"http|href=\"http", page))
  expect_match(page, "</html>$")
})

test_that("a failed report leaves the old file as it was and nothing beside it", {
  v <- validate(scenario_fixture(n = 200, horizon = 1))
  directory <- withr::local_tempdir()
  file <- file.path(directory, "report.html")
  writeLines("old", file)
  broken <- v
  attr(broken, "detail") <- list(NULL)
  expect_error(report(broken, file), class = "quorrin_write_error")
  expect_identical(readLines(file), "old")
  expect_identical(list.files(directory, all.files = TRUE, no.. = TRUE), "report.html")
  expect_error(report(v, file, overwrite = FALSE), class = "quorrin_file_exists")
  expect_identical(readLines(file), "old")
  expect_error(report(v, c("a", "b")), class = "quorrin_bad_argument")
  expect_error(report(unclass(v), file), class = "quorrin_bad_argument")
})

test_that("the base64 encoder gives RFC 4648's test vectors", {
  cases <- c("", "f", "fo", "foo", "foob", "fooba", "foobar")
  encoded <- c("", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy")
  expect_identical(vapply(cases, function(x) Quorrin:::base64_encode(charToRaw(x)), "",
                          USE.NAMES = FALSE), encoded)
  expect_identical(Quorrin:::base64_encode(as.raw(c(0, 255, 254, 1))), "AP/+AQ==")
})
