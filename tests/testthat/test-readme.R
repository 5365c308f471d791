# The README's printed blocks are what its own code prints today.
test_that("README.md shows what its code prints", {
  readme <- test_path("..", "..", "README.md")
  tool <- test_path("..", "..", "tools", "readme.R")
  skip_if_not(file.exists(readme) && file.exists(tool), "run from the source tree")
  skip_if_not_installed("nanoparquet")
  skip_if_not_installed("data.table")
  env <- new.env()
  sys.source(tool, env)
  for (block in env$readme_compare(readme)) {
    expect_identical(block$readme, block$today, label = sprintf("the block after \"%s\"", block$intro))
  }
})
