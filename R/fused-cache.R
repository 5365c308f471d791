# The plan of the fused kernel for a declared model on a grid (fused_plan(),
# R/scenario-streams.R: every factor's parts, curve shifts and checks, the
# correlation factor) made once per session for the last few (model, grid)
# pairs, so that the many small calls of a nested simulation reuse it. An
# entry is found by identical() on the model, the grid and the one option
# the plan reads (ts.eps, through the times of a curve shift), most recent
# first; a plan
# whose making warned is not kept, so that every call warns alike.

fused_plan_capacity <- 8L

fused_plans <- new.env(parent = emptyenv())
fused_plans$entries <- list()

cached_fused_plan <- function(model, grid, call) {
  eps <- getOption("ts.eps")
  entries <- fused_plans$entries
  for (k in seq_along(entries)) {
    entry <- entries[[k]]
    if (identical(entry$grid, grid) && identical(entry$eps, eps) &&
        identical(entry$model, model)) {
      if (k > 1L) fused_plans$entries <- c(entries[k], entries[-k])
      return(entry$plan)
    }
  }
  warned <- FALSE
  plan <- withCallingHandlers(fused_plan(model, grid, call),
                              warning = function(w) warned <<- TRUE)
  if (!warned) {
    entry <- list(model = model, grid = grid, eps = eps, plan = plan)
    fused_plans$entries <- c(list(entry), entries)[seq_len(min(length(entries) + 1L,
                                                               fused_plan_capacity))]
  }
  plan
}
