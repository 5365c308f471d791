// The steps of the Black-Karasinski short rate r = exp(x), its log x the
// Ornstein-Uhlenbeck process dx = (t0 - t1 x) dt + t2 dW of walk/gaussian_reversion.h:
// each scheme of x (the exact transition law, Euler) steps the state x,
// which starts at log(r0), and reports exp(x). The log and the exp are the
// math policy's: the C library's under R's generators (so a path is exp()
// of the Ornstein-Uhlenbeck path from log(r0) with the same shocks), the
// portable ones under streams. No R API and no global state.
#ifndef QUORRIN_MODELS_BK_SCHEME_H
#define QUORRIN_MODELS_BK_SCHEME_H

#include <type_traits>

#include "vecmath/math.h"
#include "walk/gaussian_reversion.h"

namespace quorrin {
namespace bk {

template <class LogScheme, class Math>
struct BkScheme {
    LogScheme log_scheme;
    double start(double r0) const { return Math::log(r0); }
    double step(double x, double e) const { return log_scheme.step(x, e); }
    double value(double x) const { return Math::exp(x); }
};

// Calls walk(scheme) with the scheme of the given method for theta (t0, t1,
// t2) of log r and a step of length delta, the form of the log's scheme
// chosen as with_reversion_scheme() chooses it.
template <class Math, class Walk>
void with_bk_scheme(bool exact, double t0, double t1, double t2, double delta, Walk&& walk) {
    models::with_reversion_scheme<Math>(exact, t0, t1, t2, delta, [&](const auto& log_scheme) {
        using LogScheme = typename std::decay<decltype(log_scheme)>::type;
        walk(BkScheme<LogScheme, Math>{log_scheme});
    });
}

}  // namespace bk
}  // namespace quorrin

#endif
