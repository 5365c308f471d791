# Declared models: a model stated once, before any grid, as a factor of
# scenario_model() (scenario-model.R). A declared model is the model object
# of its kind (class c("quorrin_model_<name>", "quorrin_model")) with
# `delta` NULL; its parameters are single values (checked here), and it
# takes its grid when simulated, where the rules that need the grid (the
# exact CIR law's range, for one) are checked by the model's on-grid
# constructor. Besides the parameters its simulator takes, a declared model
# holds what the measure needs (see scenario_model()):
#   premium    the real-world excess drift (an asset's risk premium, a short
#              rate's market price of risk), unused under "risk_neutral";
#   dividend   an asset's continuous dividend yield.

declared_model <- function(model, scheme, parameters, shift = NULL, ...) {
  record <- new_model(model, scheme, parameters, NULL, shift)
  extra <- list(...)
  for (name in names(extra)) record[[name]] <- extra[[name]]
  record
}

is_declared_model <- function(x) inherits(x, "quorrin_model") && is.null(unclass(x)$delta)

# A curve's shift, as the record of a short rate fitted to it holds it.
declared_shift <- function(curve, x0, call) {
  check_curve(curve, call, x0)
  if (is.null(curve)) NULL else list(curve = curve)
}

check_premium <- function(premium, call) {
  check_finite(premium, "premium", call)
  as.double(premium)
}
