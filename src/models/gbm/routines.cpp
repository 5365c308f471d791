// The .Call entry points of geometric Brownian motion. Each converts its arguments as
// separate statements, in the order the registration fixes: the int and
// double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "models/gbm/routines.h"
#include "models/gbm/step_params.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_matrix;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;

extern "C" {

// Everything runs inside the lambda handed to run(), so a conversion that throws does so within
// run() and not straight into R's C code. The lambda captures the arguments by reference, which
// holds only because it is called before this function returns.
SEXP _Quorrin_rGBMQVRcpp(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP S0_arg, SEXP mu_arg,
                         SEXP sigma_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double S0 = as_double(S0_arg);
        // C++ leaves open the order in which a call's arguments are evaluated, so these
        // conversions written inside the call below could run in another order. As separate
        // statements, if eps and mu both fail to convert, the failure of eps is the one met.
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericMatrix sigma = as_matrix(sigma_arg);
        const Rcpp::NumericMatrix mu = as_matrix(mu_arg);
        return quorrin::rGBMQVRcpp(n, horizon, delta, S0, mu, sigma, eps);
    });
}

SEXP _Quorrin_rGBMjumpsnormQVRcpp(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP S0_arg,
                                  SEXP mu_arg, SEXP sigma_arg, SEXP lambda_arg,
                                  SEXP mu_jump_arg, SEXP sigma_jump_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double S0 = as_double(S0_arg);
        // The jump parameters follow mu and sigma in the argument list yet are converted before
        // them, so a bad sigma_jump is met before a bad mu.
        const double lambda = as_double(lambda_arg);
        const double mu_jump = as_double(mu_jump_arg);
        const double sigma_jump = as_double(sigma_jump_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericMatrix sigma = as_matrix(sigma_arg);
        const Rcpp::NumericMatrix mu = as_matrix(mu_arg);
        return quorrin::rGBMjumpsnormQVRcpp(n, horizon, delta, S0, mu, sigma, lambda, mu_jump,
                                            sigma_jump, eps);
    });
}

SEXP _Quorrin_rGBMjumpskouQVRcpp(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP S0_arg,
                                 SEXP mu_arg, SEXP sigma_arg, SEXP lambda_arg, SEXP eta_up_arg,
                                 SEXP eta_down_arg, SEXP p_up_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double S0 = as_double(S0_arg);
        const double lambda = as_double(lambda_arg);
        // lambda, eta_up, eta_down and p_up share one type: swapping two of them here or in the
        // call still compiles and silently gives other jumps.
        const double eta_up = as_double(eta_up_arg);
        const double eta_down = as_double(eta_down_arg);
        const double p_up = as_double(p_up_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericMatrix sigma = as_matrix(sigma_arg);
        const Rcpp::NumericMatrix mu = as_matrix(mu_arg);
        return quorrin::rGBMjumpskouQVRcpp(n, horizon, delta, S0, mu, sigma, lambda, eta_up,
                                           eta_down, p_up, eps);
    });
}

SEXP _Quorrin_rGBMstepparams(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP S0_arg,
                             SEXP mu_arg, SEXP sigma_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        // sigma and mu may be matrices too, and step_parameter() tells the two forms apart by the
        // dim attribute, so the conversion has to keep it. For 250 steps, a 250 x 3 matrix
        // stripped of its dim would pass as 750 per-step values, and every scenario would read the
        // first 250.
        const Rcpp::NumericVector sigma = as_vector(sigma_arg);
        const Rcpp::NumericVector mu = as_vector(mu_arg);
        // S0 may hold one price per scenario here, so it is converted as a vector and comes last,
        // not fourth as in the routines with a single start price.
        const Rcpp::NumericVector S0 = as_vector(S0_arg);
        return quorrin::rGBMstepparams(n, horizon, delta, S0, mu, sigma, eps);
    });
}

SEXP _Quorrin_rGBMjumpsnormstepparams(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg,
                                      SEXP S0_arg, SEXP mu_arg, SEXP sigma_arg, SEXP lambda_arg,
                                      SEXP mu_jump_arg, SEXP sigma_jump_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        // The jump parameters stay single numbers: S0, mu and sigma can vary, but one jump law
        // serves all steps and scenarios.
        const double lambda = as_double(lambda_arg);
        const double mu_jump = as_double(mu_jump_arg);
        const double sigma_jump = as_double(sigma_jump_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector sigma = as_vector(sigma_arg);
        const Rcpp::NumericVector mu = as_vector(mu_arg);
        const Rcpp::NumericVector S0 = as_vector(S0_arg);
        return quorrin::rGBMjumpsnormstepparams(n, horizon, delta, S0, mu, sigma, lambda,
                                                mu_jump, sigma_jump, eps);
    });
}

// Counting the arguments from 1, the conversions run 1, 2, 3, 7, 8, 9, 10 for the scalars, then
// 11, 6, 5, 4 for eps, sigma, mu and S0.
SEXP _Quorrin_rGBMjumpskoustepparams(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg,
                                     SEXP S0_arg, SEXP mu_arg, SEXP sigma_arg, SEXP lambda_arg,
                                     SEXP eta_up_arg, SEXP eta_down_arg, SEXP p_up_arg,
                                     SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double lambda = as_double(lambda_arg);
        const double eta_up = as_double(eta_up_arg);
        const double eta_down = as_double(eta_down_arg);
        const double p_up = as_double(p_up_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector sigma = as_vector(sigma_arg);
        const Rcpp::NumericVector mu = as_vector(mu_arg);
        const Rcpp::NumericVector S0 = as_vector(S0_arg);
        return quorrin::rGBMjumpskoustepparams(n, horizon, delta, S0, mu, sigma, lambda, eta_up,
                                               eta_down, p_up, eps);
    });
}

SEXP _Quorrin_streamGBM(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP threads_arg,
                        SEXP S0_arg, SEXP mu_arg, SEXP sigma_arg, SEXP jumps_arg,
                        SEXP scenarios_arg) {
    // The draws come from one stream per scenario, not from R's generators, and the template
    // argument tells run() so; the entry points above use its default.
    return run<Draws::own_streams>([&]() -> SEXP {
        // A double holds whole numbers exactly up to 2^53, beyond the range of R's 32-bit
        // integers; stream_gbm() makes the 64-bit seed from it.
        const double seed = as_double(seed_arg);
        // The number of steps itself, not a horizon to be divided by delta: 250 gives 251 rows,
        // the first holding the start prices.
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int threads = as_int(threads_arg);
        // A scenario's number picks both its stream and its parameter columns, so its draws depend
        // on the seed and that number, not on the number of threads.
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        // The kind of jump and its parameters travel in one vector, so this entry point covers all
        // three models; an empty one is valid input.
        const Rcpp::NumericVector jumps = as_vector(jumps_arg);
        const Rcpp::NumericVector sigma = as_vector(sigma_arg);
        const Rcpp::NumericVector mu = as_vector(mu_arg);
        const Rcpp::NumericVector S0 = as_vector(S0_arg);
        return quorrin::engine::stream_gbm(seed, steps, delta, threads, S0, mu, sigma, jumps,
                                           scenarios);
    });
}

}  // extern "C"

// Each routine defined as declared.
#include "models/gbm/declare.h"
