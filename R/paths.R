# The path class and the model record.
#
# Every simulator returns its paths as an object of class "quorrin_paths":
# a time series matrix (one row per time point, one column per scenario)
# that also carries, in the attribute "quorrin_model", the record of what
# made it. The record is made once, by the simulator, and read by every
# later function (bond prices, discount factors, printing, export), so that
# none of them asks again for what the paths already know.
#
# A record is a list of class "quorrin_model" with the elements
#   model       "ou", "cir" or "gbm";
#   scheme      the simulation scheme ("exact", "euler", ...);
#   parameters  the model's parameters as the simulator took them: for "ou"
#               and "cir" list(x0, theta); for "gbm" list(S0, mu, sigma,
#               jumps), where a drift or volatility given as a full
#               step-by-scenario matrix is recorded as NULL (the record
#               does not hold a copy of a large input);
#   delta       the step of the grid;
#   shift       NULL, or the deterministic shift of a short rate fitted to
#               today's curve (see sim_ou(curve = )).

model_record <- function(model, scheme, parameters, delta, shift = NULL) {
  structure(list(model = model, scheme = scheme, parameters = parameters, delta = delta,
                 shift = shift), class = "quorrin_model")
}

#' The model record of simulated paths
#'
#' Every simulator records on its result what made it: the model, its
#' parameters, the scheme, the step of the grid and, for a short rate fitted
#' to today's curve, the curve's shift. Functions that need the model (such
#' as bond prices) read it from there, so no parameter has to be repeated.
#'
#' @param x Paths returned by [sim_ou()], [sim_cir()] or [sim_gbm()].
#' @return The record, a list of class `"quorrin_model"` with the elements
#'   `model` (`"ou"`, `"cir"` or `"gbm"`), `scheme`, `parameters`, `delta`
#'   and `shift`; `NULL` for an object that carries none.
#' @examples
#' set.seed(1)
#' rates <- sim_ou(10, 1, 1/12, x0 = 0.02, theta = c(0.02, 0.5, 0.01))
#' path_model(rates)$parameters$theta
#' @export
path_model <- function(x) attr(x, "quorrin_model", exact = TRUE)

# The class vector of a time series matrix, as ts() gives it in this version
# of R (versions differ on whether it includes "array"), computed once.
ts_matrix_class <- local({
  class_vector <- NULL
  function() {
    if (is.null(class_vector)) class_vector <<- class(stats::ts(matrix(0, 1, 2)))
    class_vector
  }
})

# Turns a path matrix (one row per time point, one column per scenario) into
# the path object the simulators return: start 0, one time point every
# `delta`, and the model record. The attributes are set directly rather than
# through ts(), which would also create a column name for each of possibly a
# million scenarios; the frequency is the one ts() would choose for
# `deltat = delta`.
as_paths <- function(paths, delta, model = NULL, start = 0) {
  frequency <- 1 / delta
  if (frequency > 1 && abs(frequency - round(frequency)) < getOption("ts.eps", 1e-05)) {
    frequency <- round(frequency)
  }
  attr(paths, "tsp") <- c(start, start + (nrow(paths) - 1) / frequency, frequency)
  attr(paths, "quorrin_model") <- model
  class(paths) <- c("quorrin_paths", if (ncol(paths) > 1) ts_matrix_class() else "ts")
  paths
}
