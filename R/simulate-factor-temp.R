# temporary until merged: the per-factor generic of the declared generator
# (its home is another branch).
simulate_factor <- function(model, name, context) UseMethod("simulate_factor")
