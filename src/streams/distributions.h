// The variates drawn from a scenario's stream. Each takes the engine by
// reference and advances it by as many 64-bit words as its algorithm uses;
// none keeps state between draws, so a scenario's variates depend only on
// its stream and the order of the calls.
//   normal       Boost.Random's normal_distribution (the ziggurat method of
//                Marsaglia and Tsang, as dqrng uses it);
//   uniform      the top 53 bits of one word, in [0, 1) (dqrng's uniform01);
//   exponential  Boost.Random's exponential_distribution (the ziggurat
//                method);
//   gamma        for shape 1 the exponential; otherwise Marsaglia and
//                Tsang's method ("A simple method for generating gamma
//                variables", ACM TOMS 26, 2000), written here because
//                Boost.Random's gamma (a Cauchy rejection with tan, log and
//                exp per try) took nine tenths of the exact CIR scheme's
//                time: for shape a > 1, with d = a - 1/3 and
//                c = 1 / sqrt(9 d), draw a normal x until v = 1 + c x > 0,
//                then a uniform u in (0, 1), and return d v^3 when
//                u < 1 - 0.0331 x^4 or log(u) < x^2 / 2 + d (1 - v^3 +
//                log(v^3)), else try again (about 1.02 tries for a = 1.5,
//                fewer for larger a); for a < 1, a gamma of shape a + 1
//                times u^(1/a), from a further uniform u in (0, 1);
//   poisson      Boost.Random's poisson_distribution (inversion for a mean
//                below 10, Hoermann's PTRD above);
//   binomial     Boost.Random's binomial_distribution (inversion for small
//                n p, Hoermann's BTRD above).
// Counts beyond largest_count (a Poisson mean or a binomial size above
// 4.5e15, where Boost's 64-bit counts could overflow) are drawn from the
// rounded normal approximation: for a Poisson count there the standard
// deviation is below 1.5e-8 of the mean, and so is the skew it leaves out.
// Edge cases are settled here before a library draw, drawing nothing: a
// gamma of shape 0 is 0; a Poisson of mean 0 is 0; a binomial of size 0 or
// probability 0 is 0 and of probability 1 is the size. Unusable arguments
// (NaN, negative, infinite) give NaN without a draw.
#ifndef QUORRIN_STREAMS_DISTRIBUTIONS_H
#define QUORRIN_STREAMS_DISTRIBUTIONS_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <boost/random/binomial_distribution.hpp>
#include <boost/random/exponential_distribution.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>

#include "models/inline.h"
#include "streams/stream.h"
#include "streams/word_to_double.h"

namespace quorrin {
namespace streams {

inline double not_a_number() { return std::numeric_limits<double>::quiet_NaN(); }

// Boost's normal on a copy of the stream, taken back after the draw: the
// caller's stream then never has its address taken, and can stay in
// registers.
inline double normal_after_try(Engine& engine) {
    Engine copy = engine;
    const double value = boost::random::normal_distribution<double>()(copy);
    engine = copy;
    return value;
}

// Boost's normal, its first try written out here: the compiler declined to
// inline Boost's whole ziggurat into the kernels' loops, and a call per
// draw stores and reloads the stream's state. The try is Boost's own (the
// layer and sign from the low 8 bits of the word, the fraction from the
// rest with bit 11 cleared, times 2^-56; accepted below the next layer's
// edge), made on the next word without taking it; when it fails (about 1
// draw in 36) Boost's law draws from the untouched stream, making the same
// try and going on from there, so every draw is Boost's.
QUORRIN_ALWAYS_INLINE double normal(Engine& engine) {
    const double* const table_x = boost::random::detail::normal_table<double>::table_x;
    const std::uint64_t word = engine.peek();
    int i = static_cast<int>(word & 0xFF);
    const int sign = (i & 1) * 2 - 1;
    i = i >> 1;
    const double fraction =
        static_cast<double>((word & ~(std::uint64_t(1) << 11)) >> 8) * 0x1.0p-56;
    const double x = fraction * table_x[i];
    if (x < table_x[i + 1]) {
        engine.advance();
        // As Boost's law returns it, the unit draw times 1 plus 0 (so a -0
        // comes out as +0).
        return (x * sign) * 1.0 + 0.0;
    }
    return normal_after_try(engine);
}

inline double uniform(Engine& engine) {
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

// A uniform in the open interval (0, 1): the top 53 bits of one word, plus
// half of the last place.
inline double open_uniform(Engine& engine) {
    return (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53;
}

inline double exponential(Engine& engine) {
    boost::random::exponential_distribution<double> law;
    return law(engine);
}

// A gamma law of fixed shape and scale, both positive and finite, set up
// once (Marsaglia and Tsang's d and c) and shared by every thread.
class GammaLaw {
public:
    GammaLaw(double shape, double scale)
        : unit_(shape == 1.0), boosted_(shape < 1.0), power_(1.0 / shape),
          d_((boosted_ ? shape + 1.0 : shape) - 1.0 / 3.0), c_(1.0 / std::sqrt(9.0 * d_)),
          scale_(scale) {}
    double operator()(Engine& engine) const {
        if (unit_) return exponential(engine) * scale_;
        const double g = marsaglia_tsang(engine);
        if (!boosted_) return g * scale_;
        return (g * std::exp(std::log(open_uniform(engine)) * power_)) * scale_;
    }

private:
    double marsaglia_tsang(Engine& engine) const {
        for (;;) {
            double x, v;
            do {
                x = normal(engine);
                v = 1.0 + c_ * x;
            } while (v <= 0.0);
            v = (v * v) * v;
            const double u = open_uniform(engine);
            const double x2 = x * x;
            if (u < 1.0 - 0.0331 * (x2 * x2)) return d_ * v;
            if (std::log(u) < 0.5 * x2 + d_ * ((1.0 - v) + std::log(v))) return d_ * v;
        }
    }
    bool unit_;
    bool boosted_;
    double power_;
    double d_;
    double c_;
    double scale_;
};

inline double gamma(Engine& engine, double shape, double scale) {
    if (!(shape >= 0.0) || !(scale >= 0.0) || std::isinf(shape) || std::isinf(scale)) {
        return not_a_number();
    }
    if (shape == 0.0 || scale == 0.0) return 0.0;
    return GammaLaw(shape, scale)(engine);
}

// The largest mean and size for which the 64-bit integer counts of Boost's
// algorithms cannot overflow; beyond it the draw is NaN.
constexpr double largest_count = 4.5e15;

// A count of mean `mean` and variance `variance`, both finite and the mean
// beyond largest_count, in [0, most], by the rounded normal approximation.
inline double large_count(Engine& engine, double mean, double variance, double most) {
    const double count = std::nearbyint(mean + std::sqrt(variance) * normal(engine));
    return count < 0.0 ? 0.0 : (count > most ? most : count);
}

// The means up to which a Poisson count is 0 with probability at least
// branch_free_first_exit (-log 0.7), drawn through BranchFreeWords.
constexpr double branch_free_poisson_mean = 0.35667494393873238;

inline double poisson(Engine& engine, double mean) {
    if (!(mean >= 0.0) || !(mean < std::numeric_limits<double>::infinity())) {
        return not_a_number();
    }
    if (mean > largest_count) {
        return large_count(engine, mean, mean, std::numeric_limits<double>::max());
    }
    if (mean == 0.0) return 0.0;
    boost::random::poisson_distribution<long long, double> law(mean);
    if (mean <= branch_free_poisson_mean) {
        BranchFreeWords words(engine);
        return static_cast<double>(law(words));
    }
    return static_cast<double>(law(engine));
}

// A Poisson law of fixed mean, set up once and shared by every thread (its
// draws change nothing in it); the same draws as poisson() above.
class PoissonLaw {
public:
    explicit PoissonLaw(double mean)
        : mean_(mean), usable_(mean >= 0.0 && mean <= largest_count), zero_(mean == 0.0),
          branch_free_(mean <= branch_free_poisson_mean), law_(usable_ && !zero_ ? mean : 1.0) {}
    double operator()(Engine& engine) const {
        if (!usable_) return poisson(engine, mean_);
        if (zero_) return 0.0;
        if (branch_free_) {
            BranchFreeWords words(engine);
            return static_cast<double>(law_(words));
        }
        return static_cast<double>(law_(engine));
    }

private:
    double mean_;
    bool usable_;
    bool zero_;
    bool branch_free_;
    boost::random::poisson_distribution<long long, double> law_;
};

inline double binomial(Engine& engine, double size, double prob) {
    if (!(size >= 0.0) || !(size < std::numeric_limits<double>::infinity()) ||
        size != std::floor(size) || !(prob >= 0.0 && prob <= 1.0)) {
        return not_a_number();
    }
    if (size == 0.0 || prob == 0.0) return 0.0;
    if (prob == 1.0) return size;
    if (size > largest_count) {
        // Beyond Boost's counts: the rounded normal where the variance is
        // large (a skew below 1e-6); otherwise p or 1 - p is below 2.2e-4,
        // and the rarer outcome's count is Poisson to that relative error.
        const double mean = size * prob;
        const double variance = mean * (1.0 - prob);
        if (variance >= 1e12) return large_count(engine, mean, variance, size);
        if (prob <= 0.5) return std::min(size, poisson(engine, mean));
        return size - std::min(size, poisson(engine, size * (1.0 - prob)));
    }
    boost::random::binomial_distribution<long long, double> law(
        static_cast<long long>(size), prob);
    return static_cast<double>(law(engine));
}

// Binomial laws of one probability for the sizes 1 to `largest`, set up once
// (Boost's set-up of a law takes a pow() and more) and shared by every
// thread; the same draws as binomial() above, for any size.
class BinomialLaws {
public:
    BinomialLaws(double prob, int largest) : prob_(prob) {
        if (prob > 0.0 && prob < 1.0) {
            laws_.reserve(static_cast<std::size_t>(largest));
            branch_free_.reserve(static_cast<std::size_t>(largest));
            // Boost's inversion starts from the count 0 of the rarer
            // outcome, which has probability (1 - rarer)^size.
            const double rarer = prob > 0.5 ? 1.0 - prob : prob;
            for (int size = 1; size <= largest; ++size) {
                laws_.emplace_back(size, prob);
                branch_free_.push_back(std::pow(1.0 - rarer, size) >= branch_free_first_exit);
            }
        }
    }
    double operator()(Engine& engine, double size) const {
        if (size >= 1.0 && size <= static_cast<double>(laws_.size()) && size == std::floor(size)) {
            const std::size_t i = static_cast<std::size_t>(size) - 1;
            if (branch_free_[i]) {
                BranchFreeWords words(engine);
                return static_cast<double>(laws_[i](words));
            }
            return static_cast<double>(laws_[i](engine));
        }
        return binomial(engine, size, prob_);
    }

private:
    double prob_;
    std::vector<boost::random::binomial_distribution<long long, double>> laws_;
    std::vector<char> branch_free_;
};

}  // namespace streams
}  // namespace quorrin

#endif
