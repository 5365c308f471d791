// The jump law of a stream kernel, as R passes it (empty for none,
// c(1, lambda, mu_jump, sigma_jump) for log-normal jumps,
// c(2, lambda, eta_up, eta_down, p_up) for double-exponential ones), with
// its constants for a step of length delta, and the draws of the
// double-exponential jump total from a scenario's stream. Read by the
// stream kernels of the assets with jumps.
#ifndef QUORRIN_WALK_JUMP_LAW_H
#define QUORRIN_WALK_JUMP_LAW_H

#include <Rcpp.h>

#include <stdexcept>

#include "streams/distributions.h"
#include "vecmath/inline.h"
#include "walk/jumps.h"

namespace quorrin {
namespace engine {

enum class Jumps { none, lognormal, double_exp };

struct JumpLaw {
    Jumps kind;
    double lam_dt;
    models::LognormalJumps lognormal;
    models::DoubleExpJumps double_exp;
};

inline JumpLaw read_jumps(const Rcpp::NumericVector& jumps, double delta) {
    const R_xlen_t length = Rf_xlength(jumps);
    if (length == 0) return JumpLaw{Jumps::none, 0, {}, {}};
    const double* p = jumps.begin();
    if (length == 4 && p[0] == 1.0) {
        const models::LognormalJumps law =
            models::lognormal_jumps<models::PortableMath>(p[1], delta, p[2], p[3]);
        return JumpLaw{Jumps::lognormal, law.lam_dt, law, {}};
    }
    if (length == 5 && p[0] == 2.0) {
        const models::DoubleExpJumps law = models::double_exp_jumps(p[1], delta, p[2], p[3], p[4]);
        return JumpLaw{Jumps::double_exp, law.lam_dt, {}, law};
    }
    throw std::invalid_argument(
        "`jumps` must be empty, c(1, lambda, mu_jump, sigma_jump) or "
        "c(2, lambda, eta_up, eta_down, p_up).");
}

// Draws from a scenario's stream for the double-exponential jump total.
struct StreamJumpDraws {
    streams::Engine& stream;
    const streams::BinomialLaws& up_counts;
    double up_count(double count) const { return up_counts(stream, count); }
    double gamma(double shape, double scale) const {
        return streams::gamma(stream, shape, scale);
    }
    double not_a_number() const { return streams::not_a_number(); }
};

// The total log size of a step's jumps from a scenario's stream, for a law
// with jumps (the caller adds it only then): the count, then for log-normal
// sizes one normal (drawn only when there are jumps; a NaN count is not 0
// and gives a NaN total), for double-exponential ones the up count and the
// two gamma totals.
QUORRIN_ALWAYS_INLINE double jump_total(const JumpLaw& law, const streams::PoissonLaw& counts,
                                        const streams::BinomialLaws& up_counts,
                                        streams::Engine& stream) {
    const double n = counts(stream);
    if (law.kind == Jumps::lognormal) {
        return n != 0 ? models::lognormal_total(law.lognormal, n, streams::normal(stream)) : 0.0;
    }
    StreamJumpDraws draws{stream, up_counts};
    return models::double_exp_total(law.double_exp, n, draws);
}

}  // namespace engine
}  // namespace quorrin

#endif
