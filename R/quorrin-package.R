#' Quorrin: exact scenario simulation of rates and asset prices
#'
#' Quorrin simulates many scenario paths at once of the stochastic processes
#' used in financial modelling. Its routines are written in C++ and draw every
#' random number from R's own generators, so a result follows [set.seed()]
#' bit for bit.
#'
#' @keywords internal
#' @useDynLib Quorrin, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
