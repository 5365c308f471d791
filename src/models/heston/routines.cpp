// The .Call entry points of Heston and Bates. Each converts its arguments as
// separate statements, in the order the registration fixes: the int and
// double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "models/heston/routines.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_matrix;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;

extern "C" {

SEXP _Quorrin_rHestonQE(SEXP steps_arg, SEXP delta_arg, SEXP S0_arg, SEXP v0_arg,
                        SEXP params_arg, SEXP mu_arg, SEXP eps_v_arg, SEXP eps_z_arg,
                        SEXP jumps_arg) {
    return run([&]() -> SEXP {
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const Rcpp::NumericMatrix jumps = as_matrix(jumps_arg);
        const Rcpp::NumericMatrix eps_z = as_matrix(eps_z_arg);
        const Rcpp::NumericMatrix eps_v = as_matrix(eps_v_arg);
        const Rcpp::NumericVector mu = as_vector(mu_arg);
        const Rcpp::NumericVector params = as_vector(params_arg);
        const Rcpp::NumericVector v0 = as_vector(v0_arg);
        const Rcpp::NumericVector S0 = as_vector(S0_arg);
        return quorrin::heston::r_paths(steps, delta, S0, v0, params, mu, eps_v, eps_z, jumps);
    });
}

SEXP _Quorrin_streamHeston(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP threads_arg,
                           SEXP S0_arg, SEXP v0_arg, SEXP params_arg, SEXP mu_arg,
                           SEXP jumps_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector jumps = as_vector(jumps_arg);
        const Rcpp::NumericVector mu = as_vector(mu_arg);
        const Rcpp::NumericVector params = as_vector(params_arg);
        const Rcpp::NumericVector v0 = as_vector(v0_arg);
        const Rcpp::NumericVector S0 = as_vector(S0_arg);
        return quorrin::heston::stream_paths(seed, steps, delta, threads, S0, v0, params, mu,
                                             jumps, scenarios);
    });
}

}  // extern "C"

// Each routine defined as declared.
#include "models/heston/declare.h"
