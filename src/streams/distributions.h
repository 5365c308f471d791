// The variates drawn from a scenario's stream. Each takes the engine by
// reference and advances it by as many 64-bit words as its algorithm uses;
// none keeps state between draws, so a scenario's variates depend only on
// its stream and the order of the calls.
//   normal       Boost.Random's normal_distribution (the ziggurat method of
//                Marsaglia and Tsang, as dqrng uses it);
//   uniform      the top 53 bits of one word, in [0, 1) (dqrng's uniform01);
//   gamma        Boost.Random's gamma_distribution (an exponential for
//                shape 1; above, Knuth's rejection from a Cauchy
//                proposal, with tan, log and exp per try; below, Ahrens and
//                Dieter's GS rejection);
//   poisson      Boost.Random's poisson_distribution (inversion for a mean
//                below 10, Hoermann's PTRD above);
//   binomial     Boost.Random's binomial_distribution (inversion for small
//                n p, Hoermann's BTRD above).
// Edge cases are settled here before a library draw, drawing nothing: a
// gamma of shape 0 is 0; a Poisson of mean 0 is 0; a binomial of size 0 or
// probability 0 is 0 and of probability 1 is the size. Unusable arguments
// (NaN, negative, infinite) give NaN without a draw.
#ifndef QUORRIN_STREAMS_DISTRIBUTIONS_H
#define QUORRIN_STREAMS_DISTRIBUTIONS_H

#include <cmath>
#include <limits>

#include <boost/random/binomial_distribution.hpp>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>

#include "streams/stream.h"

namespace quorrin {
namespace streams {

inline double not_a_number() { return std::numeric_limits<double>::quiet_NaN(); }

inline double normal(Engine& engine) {
    boost::random::normal_distribution<double> law;
    return law(engine);
}

inline double uniform(Engine& engine) {
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

inline double gamma(Engine& engine, double shape, double scale) {
    if (!(shape >= 0.0) || !(scale >= 0.0) || std::isinf(shape) || std::isinf(scale)) {
        return not_a_number();
    }
    if (shape == 0.0 || scale == 0.0) return 0.0;
    boost::random::gamma_distribution<double> law(shape, scale);
    return law(engine);
}

// The largest mean and size for which the 64-bit integer counts of Boost's
// algorithms cannot overflow; beyond it the draw is NaN.
constexpr double largest_count = 4.5e15;

inline double poisson(Engine& engine, double mean) {
    if (!(mean >= 0.0) || !(mean <= largest_count)) return not_a_number();
    if (mean == 0.0) return 0.0;
    boost::random::poisson_distribution<long long, double> law(mean);
    return static_cast<double>(law(engine));
}

// A Poisson law of fixed mean, set up once and shared by every thread (its
// draws change nothing in it); the same draws as poisson() above.
class PoissonLaw {
public:
    explicit PoissonLaw(double mean)
        : usable_(mean >= 0.0 && mean <= largest_count), zero_(mean == 0.0),
          law_(usable_ && !zero_ ? mean : 1.0) {}
    double operator()(Engine& engine) const {
        if (!usable_) return not_a_number();
        if (zero_) return 0.0;
        return static_cast<double>(law_(engine));
    }

private:
    bool usable_;
    bool zero_;
    boost::random::poisson_distribution<long long, double> law_;
};

inline double binomial(Engine& engine, double size, double prob) {
    if (!(size >= 0.0) || !(size <= largest_count) || size != std::floor(size) ||
        !(prob >= 0.0 && prob <= 1.0)) {
        return not_a_number();
    }
    if (size == 0.0 || prob == 0.0) return 0.0;
    if (prob == 1.0) return size;
    boost::random::binomial_distribution<long long, double> law(
        static_cast<long long>(size), prob);
    return static_cast<double>(law(engine));
}

}  // namespace streams
}  // namespace quorrin

#endif
