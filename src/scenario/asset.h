// What the asset factors share: the short rate their drift
// reads, and their compound Poisson jumps, read from the record and drawn
// from the scenario's stream after the step's normals: the count, then for
// log-normal jumps (only when the count is not 0) one normal of the total
// size, for double-exponential jumps the up count and the gammas of the up
// and the down sizes (models/gbm/step.h).
#ifndef QUORRIN_SCENARIO_ASSET_H
#define QUORRIN_SCENARIO_ASSET_H

#include <string>

#include "scenario/factor.h"
#include "walk/jumps.h"

namespace quorrin {
namespace scenario {

class StepJumps {
public:
    // The law whose code (0 none, 1 log-normal: lambda, mu_jump,
    // sigma_jump, 2 double-exponential: lambda, eta_up, eta_down, p_up) is
    // payload value `at`, its parameters after it, the last values of the
    // record.
    StepJumps(const Payload& payload, int at, const Setup& setup)
        : kind_(read_kind(payload, at)),
          lognormal_(kind_ == Kind::lognormal
                         ? models::lognormal_jumps<models::PortableMath>(
                                payload.at(at + 1), setup.delta, payload.at(at + 2),
                                payload.at(at + 3))
                         : models::LognormalJumps{}),
          double_exp_(kind_ == Kind::double_exp
                          ? models::double_exp_jumps(payload.at(at + 1), setup.delta,
                                                     payload.at(at + 2), payload.at(at + 3),
                                                     payload.at(at + 4))
                          : models::DoubleExpJumps{}),
          counts_(kind_ == Kind::lognormal    ? lognormal_.lam_dt
                  : kind_ == Kind::double_exp ? double_exp_.lam_dt
                                              : 0.0),
          // Steps with more than 16 jumps set their up-count law up when drawn.
          up_counts_(kind_ == Kind::double_exp ? double_exp_.p_up : 0.0, 16) {}

    bool any() const { return kind_ != Kind::none; }

    // The step's total log jump, its draws taken from the stream.
    double total(Draws& draws) const {
        const double n = counts_(draws.stream);
        if (kind_ == Kind::lognormal) {
            // The normal of the sizes only when there are jumps; a NaN
            // count is not 0 and gives a NaN total.
            return n != 0 ? models::lognormal_total(lognormal_, n, draws.normal()) : 0.0;
        }
        Source source{draws, up_counts_};
        return models::double_exp_total(double_exp_, n, source);
    }

private:
    enum class Kind { none, lognormal, double_exp };

    struct Source {
        Draws& draws;
        const streams::BinomialLaws& up_counts;
        double up_count(double count) const { return up_counts(draws.stream, count); }
        double gamma(double shape, double scale) const {
            return streams::gamma(draws.stream, shape, scale);
        }
        double not_a_number() const { return streams::not_a_number(); }
    };

    static Kind read_kind(const Payload& payload, int at) {
        const int code = payload.whole(at, 0, 2, "the jump code");
        const int expected = at + (code == 0 ? 1 : code == 1 ? 4 : 5);
        if (payload.length != expected) {
            payload.refuse("has " + std::to_string(payload.length) +
                           " values; its jump code needs " + std::to_string(expected));
        }
        return code == 0 ? Kind::none : code == 1 ? Kind::lognormal : Kind::double_exp;
    }

    Kind kind_;
    models::LognormalJumps lognormal_;
    models::DoubleExpJumps double_exp_;
    streams::PoissonLaw counts_;
    streams::BinomialLaws up_counts_;
};

// The index (from 0) of the earlier short-rate factor that payload value j
// names (from 1); with `optional`, 0 names none and gives -1.
int rate_of(const Payload& payload, int j, const Setup& setup, bool optional);

}  // namespace scenario
}  // namespace quorrin

#endif
