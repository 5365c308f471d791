// Geometric Brownian motion, with or without jumps, whose drift and
// volatility are read as given: a step-by-scenario matrix, or one value per
// step shared by every scenario (read with a column stride of 0, never
// widened to a matrix), and whose start price is one for every scenario or
// one per scenario. With matrices and a single start price the paths are
// those of rGBMQVRcpp, rGBMjumpsnormQVRcpp and rGBMjumpskouQVRcpp to the
// last bit, with the same draws in the same order; per-step values give the
// bits of the widened matrix.
#ifndef QUORRIN_MODELS_GBM_STEP_PARAMS_H
#define QUORRIN_MODELS_GBM_STEP_PARAMS_H

#include <Rcpp.h>

namespace quorrin {

// Every input is checked before anything is drawn: eps, then sigma, then mu
// (columns, then rows; a per-step vector must have one value per step),
// then S0 (one value, or at least n).
Rcpp::NumericMatrix rGBMstepparams(int n, int horizon, double delta, Rcpp::NumericVector S0,
                                   Rcpp::NumericVector mu, Rcpp::NumericVector sigma,
                                   Rcpp::NumericMatrix eps);

Rcpp::NumericMatrix rGBMjumpsnormstepparams(int n, int horizon, double delta,
                                            Rcpp::NumericVector S0, Rcpp::NumericVector mu,
                                            Rcpp::NumericVector sigma, double lambda,
                                            double mu_jump, double sigma_jump,
                                            Rcpp::NumericMatrix eps);

Rcpp::NumericMatrix rGBMjumpskoustepparams(int n, int horizon, double delta,
                                           Rcpp::NumericVector S0, Rcpp::NumericVector mu,
                                           Rcpp::NumericVector sigma, double lambda,
                                           double eta_up, double eta_down, double p_up,
                                           Rcpp::NumericMatrix eps);

}  // namespace quorrin

#endif
