# The Ornstein-Uhlenbeck stream kernel with a curve's shift added in the
# kernel (Hull-White under streams): the paths of stream_kernel()'s kernel,
# each row plus its phi.

#' @export
shifted_stream_kernel.quorrin_model_ou <- function(model, grid, seed, phi) {
  model <- unclass(model)
  if (isTRUE(model$deflator)) return(NULL)
  steps <- grid$steps
  delta <- model$delta
  route <- ou_route(model$parameters$theta, model$scheme, delta)
  code <- match(route$scheme, c("exact", "euler")) - 1L
  x0 <- model$parameters$x0
  theta <- as.double(route$theta)
  shift <- as.double(phi)
  function(scenarios, threads) {
    .Call(`_Quorrin_streamOUShifted`, seed, steps, delta, code, threads, x0, theta, shift,
          scenarios)
  }
}
