// The .Call entry points of the diagnostics. Each converts its arguments as
// separate statements, in the order the registration fixes: the int and
// double arguments from the first to the last, then the vectors and
// matrices from the last to the first.
#include <Rcpp.h>

#include "diagnostics/checks.h"
#include "host/bridge.h"
#include "host/check_declared.h"
#include "host/convert.h"
#include "vecmath/exp.h"

using quorrin::as_double;
using quorrin::as_int;
using quorrin::as_vector;
using quorrin::bridge::Draws;
using quorrin::bridge::run;

extern "C" {

SEXP _Quorrin_vectorMath(SEXP x_arg, SEXP width_arg, SEXP fn_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const int width = as_int(width_arg);
        const int fn = as_int(fn_arg);
        const Rcpp::NumericVector x = as_vector(x_arg);
        return quorrin::vecmath::vector_math(width, fn, x);
    });
}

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

// Sets the width the portable exp takes when none is asked for (0 for the
// widest) and returns it.
SEXP _Quorrin_vectorWidth(SEXP width_arg) {
    return run<Draws::own_streams>([&]() -> SEXP {
        const int width = as_int(width_arg);
        if (width != 0 && width != 1 && width != 2 && width != 4 && width != 8) {
            throw std::invalid_argument(
                "Unknown vector width; expected 0 (automatic), 1, 2, 4 or 8 doubles.");
        }
        quorrin::vecmath::limit_width(static_cast<quorrin::vecmath::Width>(width));
        return Rf_ScalarInteger(static_cast<int>(quorrin::vecmath::automatic_width()));
    });
}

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

}  // extern "C"

// Each routine defined as declared.
#include "diagnostics/declare.h"
