#' @keywords internal
#' @useDynLib Quorrin, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
