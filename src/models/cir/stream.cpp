// Cox-Ingersoll-Ross paths (exact, QE, full-truncation Euler) under
// streams. The steps are those of models/cir/step.h, which the routines of
// R's path take too, so a stream's paths equal those routines fed the
// stream's shocks wherever the scheme draws nothing else.
#include <cmath>

#include "host/alloc.h"
#include "models/cir/chi_square_laws.h"
#include "models/cir/lanes.h"
#include "models/cir/routines.h"
#include "models/cir/step.h"
#include "models/cir/wide.h"
#include "streams/distributions.h"
#include "vecmath/exp.h"
#include "vecmath/inline.h"
#include "walk/common.h"
#include "walk/inputs.h"
#include "walk/lanes.h"
#include "walk/parallel.h"
#include "walk/wide_lanes.h"

namespace quorrin {
namespace engine {

namespace {

using meanrev::Theta;

// The exact CIR law's steps as walk_lanes() takes them, drawing from a
// scenario's stream: for d > 1, Z then V, a chi-square with d - 1 degrees
// of freedom (as a gamma of shape (d - 1) / 2 and scale 2, its law set up
// once when usable; an infinite shape takes gamma()'s NaN); for d <= 1, the
// Poisson count then the chi-square. The mixture's lanes step together,
// their divisions packed; the shifted form's lanes step one by one, which
// measured faster (11.4 ns an element against 12.8 packed, whose draws of
// all four lanes come before the arithmetic of any).
struct ShiftedWalk {
    models::CirExactShifted law;
    const streams::GammaLaw& chi_square;
    bool fixed_law;
    double shape;
    struct Draws {
        const ShiftedWalk& walk;
        streams::Engine& s;
        QUORRIN_ALWAYS_INLINE double shock() const { return streams::normal(s); }
        QUORRIN_ALWAYS_INLINE double rest() const {
            return walk.fixed_law ? walk.chi_square(s) : streams::gamma(s, walk.shape, 2.0);
        }
    };
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE double next(double x, streams::Engine& s) const {
        Draws draws{*this, s};
        return law.step(x, draws);
    }
    double value(double x) const { return x; }
};

struct MixtureWalk {
    models::CirExactMixture law;
    const models::MixtureChiSquare& chi_square;
    // The chi-square's law is looked up by the count just drawn.
    struct Draws {
        streams::Engine& s;
        const models::MixtureChiSquare& laws;
        double count;
        QUORRIN_ALWAYS_INLINE double poisson(double mean) {
            count = streams::poisson(s, mean);
            return count;
        }
        QUORRIN_ALWAYS_INLINE double chi_square(double dof) const { return laws(s, count, dof); }
    };
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE double next(double x, streams::Engine& s) const {
        Draws draws{s, chi_square, 0.0};
        return law.step(x, draws);
    }
    QUORRIN_ALWAYS_INLINE void next_lanes(double* x, streams::Engine* s) const {
        Draws draws[4] = {{s[0], chi_square, 0.0}, {s[1], chi_square, 0.0},
                          {s[2], chi_square, 0.0}, {s[3], chi_square, 0.0}};
        models::cir_exact_mixture_lanes(x, law, draws);
    }
    double value(double x) const { return x; }
};

// The QE scheme, its four lanes stepped together.
struct QeWalk {
    models::CirQe<models::PortableMath> qe;
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE double next(double x, streams::Engine& s) const {
        return qe.step(x, streams::normal(s));
    }
    QUORRIN_ALWAYS_INLINE void next_lanes(double* x, streams::Engine* s) const {
        const double e[4] = {streams::normal(s[0]), streams::normal(s[1]), streams::normal(s[2]),
                             streams::normal(s[3])};
        models::cir_qe_step_lanes<models::PortableMath>(x, qe.c, e);
    }
    double value(double x) const { return x; }
};

// A walk's steps one scenario at a time (its lanes, if any, unused): the
// scalar width.
template <class Walk>
struct OneByOne {
    Walk walk;
    double start(double x0) const { return walk.start(x0); }
    QUORRIN_ALWAYS_INLINE double next(double x, streams::Engine& s) const {
        return walk.next(x, s);
    }
    double value(double x) const { return walk.value(x); }
};

template <class Walk>
OneByOne<Walk> one_by_one(const Walk& walk) {
    return OneByOne<Walk>{walk};
}

// The wide forms (models/cir/wide.h): the lanes' shocks drawn first, lane
// by lane, then the quadratic branch of all of them packed, the other
// branches by qe_step().
template <int Lanes, std::uint32_t (*Quadratic)(double*, const double*, const models::QeConstants&)>
struct WideQeWalk {
    static constexpr int lanes = Lanes;
    models::QeConstants c;
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE void next_lanes(double* x, streams::Engine* s) const {
        double e[Lanes];
        for (int j = 0; j < Lanes; ++j) e[j] = streams::normal(s[j]);
        const std::uint32_t other = Quadratic(x, e, c);
        if (other == 0) return;
        for (int j = 0; j < Lanes; ++j) {
            if ((other >> j) & 1u) x[j] = models::qe_step<models::PortableMath>(x[j], c, e[j]);
        }
    }
    double value(double x) const { return x; }
};

// The shifted exact step with the lanes' sqrt(lambda) packed, then each
// lane's draws (Z, then V) and the rest of its step.
template <int Lanes, void (*Root)(const double*, double, double, double*)>
struct WideShiftedWalk {
    static constexpr int lanes = Lanes;
    ShiftedWalk walk;
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE void next_lanes(double* x, streams::Engine* s) const {
        double root[Lanes];
        Root(x, walk.law.k, walk.law.c, root);
        for (int j = 0; j < Lanes; ++j) {
            const ShiftedWalk::Draws draws{walk, s[j]};
            const double z = draws.shock();
            const double chisq = draws.rest();
            const double sum = z + root[j];
            x[j] = (sum * sum + chisq) * walk.law.c;
        }
    }
    double value(double x) const { return x; }
};

// The mixture with the lanes' lambda packed; then each lane's count: below
// a mean of 10 (where streams::poisson() inverts) its uniform, the
// probabilities of the count 0 by the vector exp and the inversions of all
// those lanes in lockstep, any other mean by streams::poisson(); then each
// lane's chi-square. A scenario's draws keep their order (its count's, then
// its chi-square's); only the lanes' turns interleave.
template <int Lanes, void (*Lambda)(const double*, double, double, double*),
          void (*Inversion)(const double*, const double*, const double*, double*)>
struct WideMixtureWalk {
    static constexpr int lanes = Lanes;
    MixtureWalk walk;
    double start(double x0) const { return x0; }
    QUORRIN_ALWAYS_INLINE void next_lanes(double* x, streams::Engine* s) const {
        double mean[Lanes], u[Lanes], first[Lanes], count[Lanes];
        bool by_inversion[Lanes];
        Lambda(x, walk.law.k, walk.law.c, mean);
        bool inverted = false;
        for (int j = 0; j < Lanes; ++j) {
            mean[j] = mean[j] * 0.5;
            first[j] = -mean[j];
            by_inversion[j] = mean[j] > 0.0 && mean[j] < streams::inversion_below;
            if (by_inversion[j]) {
                u[j] = streams::uniform(s[j]);
                inverted = true;
            } else {
                u[j] = -1.0;
                count[j] = streams::poisson(s[j], mean[j]);
            }
        }
        if (inverted) {
            vecmath::exp(first, first, Lanes);
            double inverted_count[Lanes];
            Inversion(u, first, mean, inverted_count);
            for (int j = 0; j < Lanes; ++j) {
                if (by_inversion[j]) count[j] = inverted_count[j];
            }
        }
        for (int j = 0; j < Lanes; ++j) {
            const double d = 2.0 * count[j] + walk.law.df;
            x[j] = walk.chi_square(s[j], count[j], d) * walk.law.c;
        }
    }
    double value(double x) const { return x; }
};

// walk_lanes() of `walk` at the width the vector math takes: 16 lanes
// under AVX-512, 8 under AVX2, the walk's own four under SSE2, one
// scenario at a time at the scalar width. The same bits at every width.
template <class Walk, class Wide8, class Wide16>
void walk_at_width(vecmath::Width width, R_xlen_t first, R_xlen_t end, R_xlen_t rows,
                   double* out, std::uint64_t seed, const Scenarios& scenarios,
                   const PerScenario& x0, const Walk& walk, const Wide8& wide8,
                   const Wide16& wide16) {
    switch (width) {
    case vecmath::Width::avx512:
        walk_wide_lanes(first, end, rows, out, seed, scenarios, x0, wide16, walk);
        return;
    case vecmath::Width::avx2:
        walk_wide_lanes(first, end, rows, out, seed, scenarios, x0, wide8, walk);
        return;
    case vecmath::Width::scalar:
        walk_lanes(first, end, rows, out, seed, scenarios, x0, one_by_one(walk));
        return;
    default:
        walk_lanes(first, end, rows, out, seed, scenarios, x0, walk);
        return;
    }
}

}  // namespace

Rcpp::NumericMatrix stream_cir(double seed_value, int steps, double delta, int method,
                               int threads, Rcpp::NumericVector x0_arg,
                               Rcpp::NumericVector params, Rcpp::NumericVector scenarios_arg) {
    const std::uint64_t seed = streams::stream_seed(seed_value);
    check_steps(steps);
    check_threads(threads);
    if (method < 0 || method > 2) throw std::invalid_argument("Unknown CIR method.");
    const Theta p = meanrev::read_theta(params);
    const Scenarios scenarios = read_scenarios(scenarios_arg);
    const PerScenario x0 = read_per_scenario(x0_arg, scenarios, "x0");
    const R_xlen_t rows = R_xlen_t(steps) + 1;
    Rcpp::NumericMatrix result = new_result(static_cast<int>(rows), scenarios.count);
    double* out = result.begin();
    const models::CirExactLaw law =
        models::cir_exact_law_any_speed<models::PortableMath>(p.t0, p.t1, p.t2, delta);
    const bool shifted = models::cir_exact_shifted(law);
    // The chi-square with d - 1 degrees of freedom of the shifted step.
    const double shape = (law.df - 1.0) * 0.5;
    // Set up once when usable; an infinite shape takes gamma()'s NaN.
    const bool fixed_law = shifted && std::isfinite(shape);
    const streams::GammaLaw chi_square_law(fixed_law ? shape : 1.0, 2.0);
    const models::CirQe<models::PortableMath> qe{
        models::qe_constants<models::PortableMath>(p.t0, p.t1, p.t2, delta)};
    const models::CirTruncatedEuler euler{p.t0, p.t1, p.t2, delta};
    const models::MixtureChiSquare mixture_laws(shifted ? -1.0 : law.df);
    // Read once on R's thread: every thread of the call takes the same.
    const vecmath::Width width = vecmath::automatic_width();
    for_each_run(scenarios.count, rows, threads, [&](R_xlen_t first, R_xlen_t end, int) {
        if (method == 1) {
            walk_at_width(width, first, end, rows, out, seed, scenarios, x0, QeWalk{qe},
                          WideQeWalk<models::avx2_lanes, models::qe_quadratic_avx2>{qe.c},
                          WideQeWalk<models::avx512_lanes, models::qe_quadratic_avx512>{qe.c});
        } else if (method == 2) {
            walk_lanes(first, end, rows, out, seed, scenarios, x0, shocked(euler));
        } else if (shifted) {
            const ShiftedWalk walk{{law.k, law.c}, chi_square_law, fixed_law, shape};
            walk_at_width(
                width, first, end, rows, out, seed, scenarios, x0, walk,
                WideShiftedWalk<models::avx2_lanes, models::root_noncentrality_avx2>{walk},
                WideShiftedWalk<models::avx512_lanes, models::root_noncentrality_avx512>{walk});
        } else {
            const MixtureWalk walk{{law.k, law.c, law.df}, mixture_laws};
            walk_at_width(
                width, first, end, rows, out, seed, scenarios, x0, walk,
                WideMixtureWalk<models::avx2_lanes, models::noncentrality_avx2,
                                models::poisson_inversion_avx2>{walk},
                WideMixtureWalk<models::avx512_lanes, models::noncentrality_avx512,
                                models::poisson_inversion_avx512>{walk});
        }
    });
    return result;
}

}  // namespace engine
}  // namespace quorrin
