// Registration of the .Call routines and their entry points. Each entry
// point converts its arguments as separate statements, so their order is
// fixed: first the int and double arguments from the first to the last,
// then the vectors and matrices from the last to the first. That order
// decides which error a caller sees when several arguments are wrong.
#include <R_ext/Rdynload.h>
#include <Rcpp.h>

#include "assets/assets.h"
#include "assets/step_params.h"
#include "engine/engine.h"
#include "g2/g2.h"
#include "heston/heston.h"
#include "host/bridge.h"
#include "host/convert.h"
#include "meanrev/cir_sound.h"
#include "meanrev/meanrev.h"
#include "scenario/scenario.h"
#include "shocks/correlated.h"
#include "shocks/shocks.h"
#include "vecmath/checks.h"
#include "vecmath/exp.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_matrix;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;

// The four mean-reverting routines share one parameter list.
using MeanRevertingRoutine = Rcpp::NumericMatrix (*)(int, int, double, double,
                                                     Rcpp::NumericVector, Rcpp::NumericMatrix);

namespace {

// Each routine is a template argument, so every instantiation is a separate function that calls
// its routine directly, with no pointer passed at run time. A template can't have C linkage, which
// is why it stands outside the extern "C" block and each routine gets a small named function there
// that forwards its six SEXPs. bridge::call_mean_reverting in host/short_rate_call.h has the same
// body, so a change to the conversions has to be made in both to keep their errors alike.
template <MeanRevertingRoutine routine>
SEXP call_mean_reverting(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP x0_arg,
                         SEXP theta_arg, SEXP eps_arg) {
    // The conversions sit inside the lambda, not before it, so that an exception from any of them
    // is raised within run, just like one from the routine. The explicit SEXP return type is
    // needed because the routines return Rcpp matrices: the result becomes a plain SEXP before the
    // lambda ends.
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double x0 = as_double(x0_arg);
        // eps comes before theta here although it is the last parameter: with both wrong, the
        // caller sees the error for eps.
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        // theta and eps are passed by value, but copying an Rcpp vector or matrix copies a handle
        // to the same R memory, not the numbers. The const of the locals does not carry over to
        // those copies, so a routine that wrote to its parameter would change the array that was
        // converted here.
        return routine(n, horizon, delta, x0, theta, eps);
    });
}

}  // namespace

extern "C" {

// Both arguments are scalars, so the conversions simply follow the parameter list. There is no
// seed argument, and run is used in its default mode, as for the other routines on R's generator.
SEXP _Quorrin_rnormQVRcpp(SEXP n_arg, SEXP steps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int steps = as_int(steps_arg);
        return quorrin::rnormQVRcpp(n, steps);
    });
}

// The six SEXPs are forwarded unconverted, so that every conversion, and any error it raises,
// happens inside run.
SEXP _Quorrin_rOUQVRcpp(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta, SEXP eps) {
    return call_mean_reverting<quorrin::rOUQVRcpp>(n, horizon, delta, x0, theta, eps);
}

// Takes the same list as _Quorrin_rOUQVRcpp and is registered with the same count of 6, so nothing
// but the name tells the two calls apart.
SEXP _Quorrin_rOUQVRcppexact(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta, SEXP eps) {
    return call_mean_reverting<quorrin::rOUQVRcppexact>(n, horizon, delta, x0, theta, eps);
}

// The routine checks further once the conversions have passed: theta first, then the grid, then
// the shape of eps. With horizon 1 and delta 0.25 the grid has 1 / 0.25 + 1 = 5 points, so eps is
// checked against 4 steps.
SEXP _Quorrin_rCIRQVRcpp(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta, SEXP eps) {
    return call_mean_reverting<quorrin::rCIRQVRcpp>(n, horizon, delta, x0, theta, eps);
}

// eps must convert to a matrix even when the routine never reads it. With theta = (0.02, 0.5,
// 0.1), df is 4 * 0.02 / 0.01 = 8 and the shocks are used; with theta[2] = 0.4 it is 0.08 / 0.16 =
// 0.5 and the Poisson mixture ignores them.
SEXP _Quorrin_rCIRQVRcppexact(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta,
                              SEXP eps) {
    // This routine makes gamma and Poisson draws from R's generator without opening an RngScope of
    // its own, and those draws are allowed only inside one. The wrapper must therefore keep the
    // default mode of run and not switch to own_streams.
    return call_mean_reverting<quorrin::rCIRQVRcppexact>(n, horizon, delta, x0, theta, eps);
}

// S0 is a single number here while mu and sigma are matrices; _Quorrin_rGBMstepparams takes all
// three as vectors. Both are registered with 7 arguments, so R's argument count can't tell a call
// to one from a call to the other.
SEXP _Quorrin_rGBMQVRcpp(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP S0_arg, SEXP mu_arg,
                         SEXP sigma_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double S0 = as_double(S0_arg);
        // From here the order runs backwards: eps, sigma, mu. If mu and sigma are both wrong, the
        // error is the one for sigma.
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericMatrix sigma = as_matrix(sigma_arg);
        const Rcpp::NumericMatrix mu = as_matrix(mu_arg);
        return quorrin::rGBMQVRcpp(n, horizon, delta, S0, mu, sigma, eps);
    });
}

// The scalars are not contiguous in the parameter list: lambda, mu_jump and sigma_jump follow the
// two matrices but are converted before them. A wrong sigma_jump is thus reported ahead of a wrong
// mu, although mu stands four places earlier.
SEXP _Quorrin_rGBMjumpsnormQVRcpp(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP S0_arg,
                                  SEXP mu_arg, SEXP sigma_arg, SEXP lambda_arg,
                                  SEXP mu_jump_arg, SEXP sigma_jump_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double S0 = as_double(S0_arg);
        const double lambda = as_double(lambda_arg);
        const double mu_jump = as_double(mu_jump_arg);
        const double sigma_jump = as_double(sigma_jump_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericMatrix sigma = as_matrix(sigma_arg);
        const Rcpp::NumericMatrix mu = as_matrix(mu_arg);
        // delta, S0, lambda, mu_jump and sigma_jump are all doubles, so the compiler accepts any
        // permutation of them. Their order here has to be checked by eye against the routine's
        // declaration.
        return quorrin::rGBMjumpsnormQVRcpp(n, horizon, delta, S0, mu, sigma, lambda, mu_jump,
                                            sigma_jump, eps);
    });
}

// Has one scalar more than the normal jump version, hence 11 arguments instead of 10. No range is
// checked at this level: p_up and the two eta values go on exactly as as_double returns them.
SEXP _Quorrin_rGBMjumpskouQVRcpp(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP S0_arg,
                                 SEXP mu_arg, SEXP sigma_arg, SEXP lambda_arg, SEXP eta_up_arg,
                                 SEXP eta_down_arg, SEXP p_up_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const double S0 = as_double(S0_arg);
        const double lambda = as_double(lambda_arg);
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

// The two sizes come last in the parameter list but are converted first, and the three vectors
// then run from upper back to x. With nout and x both wrong, the caller sees the error for nout.
// The call below goes back to the order of the parameter list.
SEXP _Quorrin_TAGcorecpp(SEXP x_arg, SEXP lower_arg, SEXP upper_arg, SEXP nx_arg,
                         SEXP nout_arg) {
    return run([&]() -> SEXP {
        const int nx = as_int(nx_arg);
        const int nout = as_int(nout_arg);
        const Rcpp::NumericVector upper = as_vector(upper_arg);
        const Rcpp::NumericVector lower = as_vector(lower_arg);
        const Rcpp::NumericVector x = as_vector(x_arg);
        return quorrin::TAGcorecpp(x, lower, upper, nx, nout);
    });
}

// Extension routines, registered after the nine above.

SEXP _Quorrin_rGBMstepparams(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg, SEXP S0_arg,
                             SEXP mu_arg, SEXP sigma_arg, SEXP eps_arg) {
    // S0 is a vector here, so its conversion moves from fourth place, where _Quorrin_rGBMQVRcpp
    // has it, to the very end. A wrong S0 is reported only when everything else has converted.
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
        const Rcpp::NumericMatrix eps = as_matrix(eps_arg);
        const Rcpp::NumericVector sigma = as_vector(sigma_arg);
        const Rcpp::NumericVector mu = as_vector(mu_arg);
        const Rcpp::NumericVector S0 = as_vector(S0_arg);
        return quorrin::rGBMstepparams(n, horizon, delta, S0, mu, sigma, eps);
    });
}

// Only S0, mu and sigma differ in kind from _Quorrin_rGBMjumpsnormQVRcpp; the three jump
// parameters remain single numbers. They are therefore converted right after delta, ahead of every
// array.
SEXP _Quorrin_rGBMjumpsnormstepparams(SEXP n_arg, SEXP horizon_arg, SEXP delta_arg,
                                      SEXP S0_arg, SEXP mu_arg, SEXP sigma_arg, SEXP lambda_arg,
                                      SEXP mu_jump_arg, SEXP sigma_jump_arg, SEXP eps_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int horizon = as_int(horizon_arg);
        const double delta = as_double(delta_arg);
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

// Four jump scalars follow delta: lambda, eta_up, eta_down and p_up. As neighbouring doubles they
// can be swapped in the call without a compile error, so the names must be kept in step with the
// routine's declaration.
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

// The matrix argument is a factor and not a set of shocks: this call has no eps, and like
// _Quorrin_rnormQVRcpp it runs in the default mode without a seed.
SEXP _Quorrin_rnormcorrelated(SEXP n_arg, SEXP steps_arg, SEXP factor_arg) {
    return run([&]() -> SEXP {
        const int n = as_int(n_arg);
        const int steps = as_int(steps_arg);
        const Rcpp::NumericMatrix factor = as_matrix(factor_arg);
        return quorrin::rnormcorrelated(n, steps, factor);
    });
}

// Reuses the shared wrapper, so its conversions and their error order are those of the other
// mean-reverting routines. It must keep their exact signature, since the template accepts no other
// function type.
SEXP _Quorrin_rCIRtruncatedeuler(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta,
                                 SEXP eps) {
    return call_mean_reverting<quorrin::rCIRtruncatedeuler>(n, horizon, delta, x0, theta, eps);
}

// Another instantiation of the same wrapper. A routine with an extra parameter could not be added
// this way; it would need a lambda of its own, like the GBM entry points.
SEXP _Quorrin_rCIRqe(SEXP n, SEXP horizon, SEXP delta, SEXP x0, SEXP theta, SEXP eps) {
    return call_mean_reverting<quorrin::rCIRqe>(n, horizon, delta, x0, theta, eps);
}

// The routines under per-scenario streams, after the nine of R's path.

SEXP _Quorrin_streamShocks(SEXP seed_arg, SEXP steps_arg, SEXP threads_arg,
                           SEXP scenarios_arg) {
    // own_streams is the mode for calls that do not take their draws from R's generator; the
    // random ones get a seed argument instead. A routine that used draw_normal() or its siblings
    // must not be moved under this mode, because those need an open RNG scope.
    return run<Draws::own_streams>([&]() -> SEXP {
        // The seed is read as a double, which holds every whole number up to 2^53 exactly, whereas
        // an int ends at 2^31 - 1. Reading it with as_int would narrow the seeds a caller can
        // give.
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        return quorrin::engine::stream_shocks(seed, steps, threads, scenarios);
    });
}

// Here the last parameter, scenarios, is a vector and factor a matrix. The backward order ignores
// that difference and goes by position alone, so scenarios is converted first.
SEXP _Quorrin_streamCorrelated(SEXP seed_arg, SEXP steps_arg, SEXP threads_arg,
                               SEXP factor_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericMatrix factor = as_matrix(factor_arg);
        return quorrin::engine::stream_correlated(seed, steps, threads, factor, scenarios);
    });
}

// Unlike _Quorrin_rOUQVRcpp, the call takes the number of steps itself in place of a horizon, and
// x0 as a vector in place of a single number.
SEXP _Quorrin_streamOU(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP method_arg,
                       SEXP threads_arg, SEXP x0_arg, SEXP theta_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        // method is passed on as it is; no range is checked at this level.
        const int method = as_int(method_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector theta = as_vector(theta_arg);
        const Rcpp::NumericVector x0 = as_vector(x0_arg);
        return quorrin::engine::stream_ou(seed, steps, delta, method, threads, x0, theta,
                                          scenarios);
    });
}

// The argument positions and kinds match those of _Quorrin_streamOU, both registered with 8. A
// call that names the wrong one of the two passes R's count check and every conversion here.
SEXP _Quorrin_streamCIR(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP method_arg,
                        SEXP threads_arg, SEXP x0_arg, SEXP params_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int method = as_int(method_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector params = as_vector(params_arg);
        const Rcpp::NumericVector x0 = as_vector(x0_arg);
        return quorrin::engine::stream_cir(seed, steps, delta, method, threads, x0, params,
                                           scenarios);
    });
}

// jumps is a required argument like the others and is converted on each call. A caller who wants
// no jumps still has to pass something that as_vector accepts; this function has no default for
// it.
SEXP _Quorrin_streamGBM(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP threads_arg,
                        SEXP S0_arg, SEXP mu_arg, SEXP sigma_arg, SEXP jumps_arg,
                        SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector jumps = as_vector(jumps_arg);
        const Rcpp::NumericVector sigma = as_vector(sigma_arg);
        const Rcpp::NumericVector mu = as_vector(mu_arg);
        const Rcpp::NumericVector S0 = as_vector(S0_arg);
        return quorrin::engine::stream_gbm(seed, steps, delta, threads, S0, mu, sigma, jumps,
                                           scenarios);
    });
}

// The fused kernel of a scenario model under streams, after all the others.

SEXP _Quorrin_streamScenario(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP threads_arg,
                             SEXP domestic_arg, SEXP antithetic_arg, SEXP factor_arg,
                             SEXP factors_arg, SEXP scenarios_arg) {
    // The two integers domestic and antithetic are passed on unchecked. factor and factors are
    // different arguments despite their names: the first is a matrix, the second a vector, and the
    // vector is converted first because it stands later in the list.
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int threads = as_int(threads_arg);
        const int domestic = as_int(domestic_arg);
        const int antithetic = as_int(antithetic_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector factors = as_vector(factors_arg);
        const Rcpp::NumericMatrix factor = as_matrix(factor_arg);
        return quorrin::scenario::stream_scenario(seed, steps, delta, threads, domestic,
                                                  antithetic, factor, factors, scenarios);
    });
}

// Five vectors are converted from scenarios back to params, so a wrong deflator is reported before
// a wrong phi, start or params. All five have the same type, which means that a swap in the call
// to stream_g2 would compile without complaint.
SEXP _Quorrin_streamG2(SEXP seed_arg, SEXP steps_arg, SEXP delta_arg, SEXP output_arg,
                       SEXP threads_arg, SEXP params_arg, SEXP start_arg, SEXP phi_arg,
                       SEXP deflator_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int steps = as_int(steps_arg);
        const double delta = as_double(delta_arg);
        const int output = as_int(output_arg);
        const int threads = as_int(threads_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector deflator = as_vector(deflator_arg);
        const Rcpp::NumericVector phi = as_vector(phi_arg);
        const Rcpp::NumericVector start = as_vector(start_arg);
        const Rcpp::NumericVector params = as_vector(params_arg);
        return quorrin::g2::stream_g2(seed, steps, delta, output, threads, params, start, phi,
                                      deflator, scenarios);
    });
}

// There is neither n nor horizon: only steps and delta are scalars, and the seven arrays follow
// from jumps back to S0. The two shock matrices eps_v and eps_z share a type, so their order in
// the call is not guarded by the compiler. Having no seed, the call keeps run's default mode.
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

// jumps is a vector here but a matrix in _Quorrin_rHestonQE, so the converter can't be copied from
// one to the other. The seed and scenarios arguments take the place of that function's two shock
// matrices.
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

// Takes no seed but still runs as own_streams. The order differs from the parameter list twice:
// width and fn are converted before x, and vector_math also receives x last.
SEXP _Quorrin_vectorMath(SEXP x_arg, SEXP width_arg, SEXP fn_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const int width = as_int(width_arg);
        const int fn = as_int(fn_arg);
        const Rcpp::NumericVector x = as_vector(x_arg);
        return quorrin::vecmath::vector_math(width, fn, x);
    });
}

// Every argument is a scalar, so the conversions follow the list from start to end. Both a and b
// are converted whatever law is, so a caller must supply two valid numbers even for a law that
// would need fewer.
SEXP _Quorrin_streamVariates(SEXP seed_arg, SEXP count_arg, SEXP law_arg, SEXP a_arg,
                             SEXP b_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int count = as_int(count_arg);
        const int law = as_int(law_arg);
        const double a = as_double(a_arg);
        const double b = as_double(b_arg);
        return quorrin::vecmath::stream_variates(seed, count, law, a, b);
    });
}

// bk: temporary registration
SEXP _Quorrin_rBK(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
// bk: temporary registration
SEXP _Quorrin_streamBK(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

// Sets the width the portable exp takes when none is asked for (0 for the
// widest) and returns it.
SEXP _Quorrin_vectorWidth(SEXP width_arg) {
    // The width is state that outlives the call, so a change made here affects later calls that
    // leave the width open.
    return run<Draws::own_streams>([&]() -> SEXP {
        const int width = as_int(width_arg);
        // The check comes before the cast because static_cast would turn any integer into a Width
        // without complaint. A width of 3 or -1 throws here, before limit_width is reached, and so
        // leaves the current setting as it was.
        if (width != 0 && width != 1 && width != 2 && width != 4 && width != 8) {
            throw std::invalid_argument(
                "Unknown vector width; expected 0 (automatic), 1, 2, 4 or 8 doubles.");
        }
        quorrin::vecmath::limit_width(static_cast<quorrin::vecmath::Width>(width));
        // The width is read back after it has been set, so the caller gets what automatic_width()
        // now reports and not an echo of the argument.
        return Rf_ScalarInteger(static_cast<int>(quorrin::vecmath::automatic_width()));
    });
}

// algorithm is handed on unchecked, as an int. count is an int as well, which caps a request at
// 2^31 - 1.
SEXP _Quorrin_streamNormals(SEXP seed_arg, SEXP count_arg, SEXP algorithm_arg,
                            SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int count = as_int(count_arg);
        const int algorithm = as_int(algorithm_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        return quorrin::vecmath::stream_normals(seed, count, algorithm, scenarios);
    });
}

// Adds thresholds to the arguments of _Quorrin_streamNormals, placed before scenarios. Since
// vectors are converted backwards, a wrong scenarios is still reported first when both are wrong.
SEXP _Quorrin_streamNormalSummary(SEXP seed_arg, SEXP count_arg, SEXP algorithm_arg,
                                  SEXP thresholds_arg, SEXP scenarios_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const double seed = as_double(seed_arg);
        const int count = as_int(count_arg);
        const int algorithm = as_int(algorithm_arg);
        const Rcpp::NumericVector scenarios = as_vector(scenarios_arg);
        const Rcpp::NumericVector thresholds = as_vector(thresholds_arg);
        return quorrin::vecmath::stream_normal_summary(seed, count, algorithm, thresholds,
                                                       scenarios);
    });
}

// The number in each row is the argument count that R compares with the .Call, so it must equal
// the number of SEXP parameters; _Quorrin_rGBMQVRcpp has seven and is listed with 7. The cast to
// DL_FUNC discards the signature, so the compiler can't notice a mismatch, and a parameter added
// to a function needs its row changed too. The row of NULLs ends the table: R reads up to it, so
// new rows go above it.
static const R_CallMethodDef call_routines[] = {
    {"_Quorrin_rnormQVRcpp", (DL_FUNC)&_Quorrin_rnormQVRcpp, 2},
    {"_Quorrin_rOUQVRcpp", (DL_FUNC)&_Quorrin_rOUQVRcpp, 6},
    {"_Quorrin_rOUQVRcppexact", (DL_FUNC)&_Quorrin_rOUQVRcppexact, 6},
    {"_Quorrin_rCIRQVRcpp", (DL_FUNC)&_Quorrin_rCIRQVRcpp, 6},
    {"_Quorrin_rCIRQVRcppexact", (DL_FUNC)&_Quorrin_rCIRQVRcppexact, 6},
    {"_Quorrin_rGBMQVRcpp", (DL_FUNC)&_Quorrin_rGBMQVRcpp, 7},
    {"_Quorrin_rGBMjumpsnormQVRcpp", (DL_FUNC)&_Quorrin_rGBMjumpsnormQVRcpp, 10},
    {"_Quorrin_rGBMjumpskouQVRcpp", (DL_FUNC)&_Quorrin_rGBMjumpskouQVRcpp, 11},
    {"_Quorrin_TAGcorecpp", (DL_FUNC)&_Quorrin_TAGcorecpp, 5},
    {"_Quorrin_rGBMstepparams", (DL_FUNC)&_Quorrin_rGBMstepparams, 7},
    {"_Quorrin_rGBMjumpsnormstepparams", (DL_FUNC)&_Quorrin_rGBMjumpsnormstepparams, 10},
    {"_Quorrin_rGBMjumpskoustepparams", (DL_FUNC)&_Quorrin_rGBMjumpskoustepparams, 11},
    {"_Quorrin_rnormcorrelated", (DL_FUNC)&_Quorrin_rnormcorrelated, 3},
    {"_Quorrin_rCIRtruncatedeuler", (DL_FUNC)&_Quorrin_rCIRtruncatedeuler, 6},
    {"_Quorrin_rCIRqe", (DL_FUNC)&_Quorrin_rCIRqe, 6},
    {"_Quorrin_streamShocks", (DL_FUNC)&_Quorrin_streamShocks, 4},
    {"_Quorrin_streamCorrelated", (DL_FUNC)&_Quorrin_streamCorrelated, 5},
    {"_Quorrin_streamOU", (DL_FUNC)&_Quorrin_streamOU, 8},
    {"_Quorrin_streamCIR", (DL_FUNC)&_Quorrin_streamCIR, 8},
    {"_Quorrin_streamGBM", (DL_FUNC)&_Quorrin_streamGBM, 9},
    {"_Quorrin_streamScenario", (DL_FUNC)&_Quorrin_streamScenario, 9},
    {"_Quorrin_streamG2", (DL_FUNC)&_Quorrin_streamG2, 10},
    {"_Quorrin_rHestonQE", (DL_FUNC)&_Quorrin_rHestonQE, 9},
    {"_Quorrin_streamHeston", (DL_FUNC)&_Quorrin_streamHeston, 10},
    {"_Quorrin_vectorMath", (DL_FUNC)&_Quorrin_vectorMath, 3},
    {"_Quorrin_streamNormals", (DL_FUNC)&_Quorrin_streamNormals, 4},
    {"_Quorrin_streamNormalSummary", (DL_FUNC)&_Quorrin_streamNormalSummary, 5},
    {"_Quorrin_vectorWidth", (DL_FUNC)&_Quorrin_vectorWidth, 1},
    {"_Quorrin_streamVariates", (DL_FUNC)&_Quorrin_streamVariates, 5},
    // bk: temporary registration
    {"_Quorrin_rBK", (DL_FUNC)&_Quorrin_rBK, 7},
    // bk: temporary registration
    {"_Quorrin_streamBK", (DL_FUNC)&_Quorrin_streamBK, 8},
    {NULL, NULL, 0}};

// R looks for this function by name when it loads the library, so the part after R_init_ must
// match the library's name and the function needs its C linkage.
void R_init_Quorrin(DllInfo* dll) {
    // The slots are, in order, for .C, .Call, .Fortran and .External routines; only the second is
    // filled.
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    // With dynamic lookup off, R finds only what the table lists. An entry point that is defined
    // above but has no row can't be called from R.
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
