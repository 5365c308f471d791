# The include graph between the folders of src/ and the floors they stand
# on (lowest first): a file includes files of its own floor or a lower one,
# the folders include one another without a cycle, and a model's folder
# includes no other model's. Prints the folders, floors, edges and the edges
# that break those rules; exits with status 1 on any.
#
#   Rscript tools/include-graph.R [src]
#
# tests/testthat/test-build-files.R runs include_graph() on the sources.

floor_of <- function(folder) {
  floors <- c(host = 1, vecmath = 2, streams = 3, walk = 4, scenario = 4, shocks = 4,
              diagnostics = 4, "." = 6)
  if (startsWith(folder, "models/")) return(5)
  if (folder %in% names(floors)) return(unname(floors[folder]))
  NA_real_
}

include_graph <- function(src) {
  files <- list.files(src, pattern = "\\.(cpp|h)$", recursive = TRUE)
  folder <- function(file) dirname(file)
  edges <- do.call(rbind, lapply(files, function(file) {
    lines <- readLines(file.path(src, file), warn = FALSE)
    targets <- sub('^#include "([^"]+)".*', "\\1", grep('^#include "', lines, value = TRUE))
    if (!length(targets)) return(NULL)
    data.frame(file = file, target = targets, stringsAsFactors = FALSE)
  }))
  edges$from <- folder(edges$file)
  edges$to <- folder(edges$target)
  edges$from_floor <- vapply(edges$from, floor_of, 0)
  edges$to_floor <- vapply(edges$to, floor_of, 0)
  folders <- sort(unique(folder(files)))
  between <- unique(edges[edges$from != edges$to, c("from", "to")])
  # Kahn's order over the folders: what is left over lies on a cycle.
  left <- folders
  repeat {
    sinks <- left[!left %in% between$from[between$to %in% left]]
    if (!length(sinks)) break
    left <- setdiff(left, sinks)
  }
  list(
    folders = folders,
    floors = sort(unique(vapply(folders, floor_of, 0))),
    includes = nrow(edges),
    edges = between,
    missing = unique(edges$target[!file.exists(file.path(src, edges$target))]),
    unplaced = folders[is.na(vapply(folders, floor_of, 0))],
    up = edges[!is.na(edges$to_floor) & edges$to_floor > edges$from_floor, c("file", "target")],
    across_models = edges[startsWith(edges$from, "models/") & startsWith(edges$to, "models/") &
                            edges$from != edges$to, c("file", "target")],
    cycle = left
  )
}

if (sys.nframe() == 0L) {
  args <- commandArgs(trailingOnly = TRUE)
  src <- if (length(args)) args[1] else "src"
  g <- include_graph(src)
  cat(sprintf("folders %d, floors %d, includes %d, edges between folders %d\n",
              length(g$folders), length(g$floors), g$includes, nrow(g$edges)))
  cat(sprintf("edges up a floor %d, between models %d, folders on a cycle %d, unplaced %d, missing %d\n",
              nrow(g$up), nrow(g$across_models), length(g$cycle), length(g$unplaced),
              length(g$missing)))
  bad <- list(up = g$up, across_models = g$across_models, cycle = g$cycle,
              unplaced = g$unplaced, missing = g$missing)
  for (name in names(bad)) if (NROW(bad[[name]])) { cat(name, ":\n"); print(bad[[name]]) }
  if (any(vapply(bad, NROW, 0) > 0)) quit(status = 1)
}
