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
#include "vecmath/exp.h"
#include "vecmath/forms.h"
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
        const streams::GammaLaw* law = tabled_law(count);
        if (law == nullptr) return streams::gamma(s, dof * 0.5, 2.0);
        if (law == &none_) return 0.0;
        return (*law)(s);
    }

    // out[j] = (*this)(s[j], count[j], dof[j]) for j < Lanes, the powers
    // u^(1/a) of the lanes whose shape is below 1 by the vector log and exp
    // over them all (padded to whole vectors).
    template <int Lanes>
    QUORRIN_ALWAYS_INLINE void lanes(streams::Engine* s, const double* count, const double* dof,
                                     double* out) const {
        constexpr int room = (Lanes + 7) / 8 * 8;
        double g[Lanes], u[room];
        const streams::GammaLaw* boosted_law[Lanes];
        int boosted_lane[Lanes];
        int b = 0;
        for (int j = 0; j < Lanes; ++j) {
            const streams::GammaLaw* law = tabled_law(count[j]);
            if (law == nullptr) {
                out[j] = streams::gamma(s[j], dof[j] * 0.5, 2.0);
            } else if (law == &none_) {
                out[j] = 0.0;
            } else if (law->boosted()) {
                g[b] = law->marsaglia_tsang(s[j]);
                u[b] = streams::open_uniform(s[j]);
                boosted_law[b] = law;
                boosted_lane[b++] = j;
            } else {
                out[j] = (*law)(s[j]);
            }
        }
        if (b == 0) return;
        const int padded = (b + 7) / 8 * 8;
        for (int i = b; i < padded; ++i) u[i] = 1.0;
        vecmath::log(u, u, static_cast<std::size_t>(padded));
        for (int i = 0; i < b; ++i) u[i] = u[i] * boosted_law[i]->power();
        vecmath::exp(u, u, static_cast<std::size_t>(padded));
        for (int i = 0; i < b; ++i) out[boosted_lane[i]] = boosted_law[i]->boosted_value(g[i], u[i]);
    }

private:
    // The law of a count below `tabled`, &none_ for a count 0 of shape 0,
    // nullptr for any other count.
    QUORRIN_ALWAYS_INLINE const streams::GammaLaw* tabled_law(double count) const {
        if (count >= 0.0 && count < static_cast<double>(laws_.size())) {
            const std::size_t n = static_cast<std::size_t>(count);
            if (static_cast<double>(n) == count) {
                if (n == 0 && zero_at_none_) return &none_;
                return &laws_[n];
            }
        }
        return nullptr;
    }

    std::vector<streams::GammaLaw> laws_;
    bool zero_at_none_ = false;
    // A stand-in whose address marks the shape 0.
    streams::GammaLaw none_{1.0, 1.0};
};

}  // namespace models
}  // namespace quorrin

#endif
