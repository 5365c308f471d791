# The printed blocks of README.md, made again from its own code: each block
# below is the print of an object that one of the README's code blocks
# makes. `Rscript tools/readme.R` says which blocks differ from what the
# code gives today (exit status 1 if any); `Rscript tools/readme.R --update`
# writes them into README.md (beside it, then renamed over it).
# tests/testthat/test-readme.R runs the same comparison.

# intro: the README line just before the printed block; code: which code
# block (counted among those that start with library(Quorrin)) makes the
# object; value: the object's name in that code.
readme_printed_blocks <- list(
  list(intro = "Printing the model gives:", code = 1L, value = "model"),
  list(intro = "and the validation of the streams set:", code = 1L, value = "checks"),
  list(intro = "Printing the set gives:", code = 2L, value = "set"),
  list(intro = "Printing the values of the one-year call in each outer scenario gives:",
       code = 3L, value = "values"))

# The indented block that starts at line `from` (blank lines inside kept):
# the indices of its lines.
readme_indented_block <- function(lines, from) {
  end <- from
  while (end < length(lines) && (startsWith(lines[end + 1], "    ") || lines[end + 1] == "")) {
    end <- end + 1
  }
  while (lines[end] == "") end <- end - 1
  from:end
}

readme_code_blocks <- function(lines) {
  starts <- which(lines == "    library(Quorrin)")
  lapply(starts, function(s) sub("^    ", "", lines[readme_indented_block(lines, s)]))
}

# The environments the code blocks leave, each run in a temporary folder
# (the code writes files), its plots to a null device.
readme_run <- function(code) {
  env <- new.env(parent = globalenv())
  folder <- tempfile("readme")
  dir.create(folder)
  old <- setwd(folder)
  on.exit({
    setwd(old)
    unlink(folder, recursive = TRUE)
  })
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  utils::capture.output(eval(parse(text = code), env))
  env
}

# Each block's lines in README.md and as the code prints them today.
readme_compare <- function(path) {
  old <- options(width = 80)
  on.exit(options(old))
  lines <- readLines(path, warn = FALSE)
  code <- readme_code_blocks(lines)
  envs <- vector("list", length(code))
  lapply(readme_printed_blocks, function(block) {
    at <- which(lines == block$intro)
    if (length(at) != 1) stop("README.md has no single line \"", block$intro, "\"")
    if (is.null(envs[[block$code]])) envs[[block$code]] <<- readme_run(code[[block$code]])
    printed <- utils::capture.output(print(get(block$value, envs[[block$code]])))
    rows <- readme_indented_block(lines, at + 2L)
    list(intro = block$intro, rows = rows, readme = sub("^    ", "", lines[rows]),
         today = sub("\\s+$", "", printed))
  })
}

readme_update <- function(path, blocks) {
  lines <- readLines(path, warn = FALSE)
  for (block in rev(blocks)) {
    new <- ifelse(nzchar(block$today), paste0("    ", block$today), "")
    lines <- c(lines[seq_len(block$rows[1] - 1)], new, lines[-seq_len(max(block$rows))])
  }
  beside <- paste0(path, ".new")
  writeLines(lines, beside)
  if (!identical(readLines(beside), lines) || !file.rename(beside, path)) {
    unlink(beside)
    stop("could not write ", path)
  }
}

if (sys.nframe() == 0L) {
  local({
    file_arg <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
    source(file.path(dirname(sub("^--file=", "", file_arg[1])), "setup.R"))
  })
  root <- quorrin_root()
  quorrin_setup(c("data.table", "nanoparquet"), root)
  path <- file.path(root, "README.md")
  blocks <- readme_compare(path)
  stale <- Filter(function(b) !identical(b$readme, b$today), blocks)
  if ("--update" %in% commandArgs(trailingOnly = TRUE)) {
    readme_update(path, blocks)
    cat(sprintf("README.md: %d of %d printed blocks rewritten\n", length(stale), length(blocks)))
  } else {
    for (b in stale) cat(sprintf("README.md: the block after \"%s\" differs from the code's print\n",
                                 b$intro))
    if (length(stale)) quit(status = 1)
    cat(sprintf("README.md: all %d printed blocks match the code\n", length(blocks)))
  }
}
