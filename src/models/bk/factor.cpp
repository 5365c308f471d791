// Black-Karasinski short rate as a factor of the fused scenario kernel:
// payload (driver, method, r0, t0, t1, t2, step integral), method 0 exact
// or 1 Euler for log r with theta as the R side routes it (a tiny speed
// comes as the Euler recursion of the exact law), the step integral of
// kind 0, the trapezoid of r (read_step_integral()). No shift: an additive
// shift would take the rate below zero.
#include <cmath>
#include <string>
#include <type_traits>

#include "host/errors.h"
#include "models/bk/scheme.h"
#include "scenario/rate.h"

namespace quorrin {
namespace scenario {

std::unique_ptr<Factor> make_bk(const Payload& payload, const Setup& setup) {
    const int driver = payload.whole(0, 1, setup.drivers, "the driver") - 1;
    const int method = payload.whole(1, 0, 1, "the Black-Karasinski method");
    const double r0 = payload.at(2);
    if (!(r0 > 0.0 && std::isfinite(r0))) {
        payload.refuse("has the start rate " + format_double(r0) +
                       "; expected a positive finite number");
    }
    const double t0 = payload.at(3), t1 = payload.at(4), t2 = payload.at(5);
    const StepIntegral rule = read_step_integral(payload, 6, 0, setup);
    if (rule.kind != 0 || rule.end != payload.length) {
        payload.refuse("has a step integral of kind " + std::to_string(rule.kind) + " and " +
                       std::to_string(payload.length - rule.end) +
                       " values after it; a Black-Karasinski rate takes the trapezoid "
                       "(kind 0) and no shift");
    }
    std::unique_ptr<Factor> factor;
    bk::with_bk_scheme<models::PortableMath>(method == 0, t0, t1, t2, setup.delta,
                                             [&](const auto& scheme) {
        using Scheme = typename std::decay<decltype(scheme)>::type;
        factor = rate_factor(ShockedWalk<Scheme>{scheme, driver}, r0, Shift{nullptr}, rule,
                             setup.delta);
    });
    return factor;
}

}  // namespace scenario
}  // namespace quorrin
