# Turns a path matrix (one row per time point, one column per scenario) into
# the time series matrix that the simulators return: start 0, one time point
# every `delta`. The attributes are set directly rather than through ts(),
# which would also create a column name for each of possibly a million
# scenarios; the frequency is the one ts() would choose for `deltat = delta`,
# and the class of a multi-column result is the one ts() gives in this
# version of R (versions differ on whether it includes "array").
as_paths <- function(paths, delta) {
  frequency <- 1 / delta
  if (frequency > 1 && abs(frequency - round(frequency)) < getOption("ts.eps", 1e-05)) {
    frequency <- round(frequency)
  }
  attr(paths, "tsp") <- c(0, (nrow(paths) - 1) / frequency, frequency)
  class(paths) <- if (ncol(paths) > 1) class(stats::ts(matrix(0, 1, 2))) else "ts"
  paths
}
