test_that("?Quorrin links every exported function", {
  rd <- tools::Rd_db("Quorrin")[["Quorrin-package.Rd"]]
  links <- character()
  walk <- function(node) {
    if (identical(attr(node, "Rd_tag"), "\\link")) {
      target <- attr(node, "Rd_option")
      links <<- c(links, if (is.null(target)) as.character(node) else sub("^=", "", target))
    }
    if (is.list(node)) for (child in node) walk(child)
  }
  walk(rd)
  expect_setequal(setdiff(getNamespaceExports("Quorrin"), links), character(0))
})
