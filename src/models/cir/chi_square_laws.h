// The chi-square draws of the exact step's Poisson mixture, d + 2 N degrees
// of freedom for a Poisson count N: a gamma of shape (d + 2 N) / 2 and
// scale 2, whose law (Marsaglia and Tsang's constants) depends on the call
// only through d and the count. The laws of the counts below `tabled` are
// set up once per call and shared by every thread; a larger count, or a d
// no law can take, is drawn by streams::gamma() as before. Either way the
// same words of the stream and the same values: the table's shapes are
// formed by the same operations as the step's, (2 N + d) * 0.5.
#ifndef QUORRIN_MODELS_CIR_CHI_SQUARE_LAWS_H
#define QUORRIN_MODELS_CIR_CHI_SQUARE_LAWS_H

#include <cmath>
#include <cstddef>
#include <vector>

#include "streams/distributions.h"
#include "streams/stream.h"
#include "vecmath/inline.h"

namespace quorrin {
namespace models {

class MixtureChiSquare {
public:
    // Counts of a Poisson mean up to about 200 (the law of each takes 48
    // bytes): beyond, the set-up is a small part of a draw.
    static constexpr int tabled = 256;

    explicit MixtureChiSquare(double df) {
        if (!(df >= 0.0) || std::isinf(df)) return;
        laws_.reserve(tabled);
        for (int n = 0; n < tabled; ++n) {
            const double shape = (2.0 * static_cast<double>(n) + df) * 0.5;
            // A shape of 0 (only the count 0 can have one) draws nothing.
            if (n == 0) zero_at_none_ = shape == 0.0;
            laws_.emplace_back(shape > 0.0 ? shape : 1.0, 2.0);
        }
    }

    // A chi-square variate with dof = 2 * count + d degrees of freedom.
    QUORRIN_ALWAYS_INLINE double operator()(streams::Engine& s, double count, double dof) const {
        if (count >= 0.0 && count < static_cast<double>(laws_.size())) {
            const std::size_t n = static_cast<std::size_t>(count);
            if (static_cast<double>(n) == count) {
                if (n == 0 && zero_at_none_) return 0.0;
                return laws_[n](s);
            }
        }
        return streams::gamma(s, dof * 0.5, 2.0);
    }

private:
    std::vector<streams::GammaLaw> laws_;
    bool zero_at_none_ = false;
};

}  // namespace models
}  // namespace quorrin

#endif
