// Ornstein-Uhlenbeck short rate: payload (driver, method, x0, t0, t1, t2,
// shift...), method 0 exact or 1 Euler, theta as the R side routes it
// (ou_route(): a tiny speed comes as the Euler recursion of the exact law).
#include "models/ou.h"
#include "scenario/rate.h"

namespace quorrin {
namespace scenario {

std::unique_ptr<Factor> make_ou(const Payload& payload, const Setup& setup) {
    const int driver = payload.whole(0, 1, setup.drivers, "the driver") - 1;
    const int method = payload.whole(1, 0, 1, "the OU method");
    const double x0 = payload.at(2);
    const double t0 = payload.at(3), t1 = payload.at(4), t2 = payload.at(5);
    const Shift shift = read_shift(payload, 6, setup);
    std::unique_ptr<Factor> factor;
    models::with_ou_scheme<models::PortableMath>(method == 0, t0, t1, t2, setup.delta,
                                                 [&](const auto& scheme) {
        using Scheme = typename std::decay<decltype(scheme)>::type;
        factor = rate_factor(ShockedWalk<Scheme>{scheme, driver}, x0, shift);
    });
    return factor;
}

}  // namespace scenario
}  // namespace quorrin
