// The variates drawn from a scenario's stream (stream algorithm 2). Each
// takes the engine by reference and advances it by as many 64-bit words as
// its algorithm uses; none keeps state between draws, so a scenario's
// variates depend only on its stream and the order of the calls. Every one
// is a fixed sequence of IEEE double operations and of the portable exp and
// log of vecmath/ (no C library function, no fused multiply-add), so a
// stream gives the same variates on every machine.
//   normal       the 256-layer ziggurat of streams/ziggurat.h;
//   uniform      the top 53 bits of one word, in [0, 1);
//   exponential  -log(u), u the open uniform in (0, 1);
//   gamma        for shape 1 the exponential; otherwise Marsaglia and
//                Tsang's method ("A simple method for generating gamma
//                variables", ACM TOMS 26, 2000): for shape a > 1, with
//                d = a - 1/3 and c = 1 / sqrt(9 d), draw a normal x until
//                v = 1 + c x > 0, then a uniform u in (0, 1), and return
//                d v^3 when u < 1 - 0.0331 x^4 or log(u) < x^2 / 2 +
//                d (1 - v^3 + log(v^3)), else try again; for a < 1, a
//                gamma of shape a + 1 times u^(1/a), from a further
//                uniform u in (0, 1);
//   poisson      for a mean below 10 inversion from the count 0 (one
//                uniform, the probabilities by their recursion); above,
//                Hoermann's transformed rejection PTRD ("The transformed
//                rejection method for generating Poisson random variables",
//                Insurance: Mathematics and Economics 12, 1993), two
//                uniforms a try, its log-density test written as
//                (k - mu) - k log1p((k - mu) / mu) - log(k) / 2 - ... so
//                that it keeps its digits at any mean;
//   binomial     of the rarer outcome's probability q: inversion from the
//                count 0 while n q < 10; above, Knuth's halving (TAOCP 2,
//                3.4.1): the a-th smallest of n uniforms, a = 1 + floor(n/2),
//                is a beta(a, n + 1 - a) variate X (two gammas), and the
//                count below q is that of a binomial of a - 1 and q / X when
//                X >= q, else a plus that of n - a and (q - X) / (1 - X),
//                until n q < 10.
// Counts beyond largest_count (a Poisson mean or a binomial size above
// 4.5e15) are drawn from the rounded normal approximation: for a Poisson
// count there the standard deviation is below 1.5e-8 of the mean, and so is
// the skew it leaves out. Edge cases are settled before a draw, drawing
// nothing: a gamma of shape 0 is 0; a Poisson of mean 0 is 0; a binomial of
// size 0 or probability 0 is 0 and of probability 1 is the size. Unusable
// arguments (NaN, negative, infinite) give NaN without a draw.
#ifndef QUORRIN_STREAMS_DISTRIBUTIONS_H
#define QUORRIN_STREAMS_DISTRIBUTIONS_H

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "streams/stream.h"
#include "streams/ziggurat.h"
#include "vecmath/exp.h"
#include "vecmath/inline.h"
#include "vecmath/log1p_expm1_erfc.h"

namespace quorrin {
namespace streams {

inline double not_a_number() { return std::numeric_limits<double>::quiet_NaN(); }

QUORRIN_ALWAYS_INLINE double normal(Engine& engine) { return ziggurat::normal(engine); }

QUORRIN_ALWAYS_INLINE double uniform(Engine& engine) { return ziggurat::uniform(engine); }

QUORRIN_ALWAYS_INLINE double open_uniform(Engine& engine) {
    return ziggurat::open_uniform(engine);
}

inline double exponential(Engine& engine) { return -vecmath::log_scalar(open_uniform(engine)); }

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
        const double u = open_uniform(engine);
        return (g * vecmath::exp_scalar(vecmath::log_scalar(u) * power_)) * scale_;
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
            if (vecmath::log_scalar(u) < 0.5 * x2 + d_ * ((1.0 - v) + vecmath::log_scalar(v))) {
                return d_ * v;
            }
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

// The largest mean and size drawn by the exact algorithms; beyond it the
// rounded normal approximation.
constexpr double largest_count = 4.5e15;

// A count of mean `mean` and variance `variance`, both finite and the mean
// beyond largest_count, in [0, most], by the rounded normal approximation.
inline double large_count(Engine& engine, double mean, double variance, double most) {
    const double count = std::nearbyint(mean + std::sqrt(variance) * normal(engine));
    return count < 0.0 ? 0.0 : (count > most ? most : count);
}

// The count of an inversion from 0: the first k at which the uniform u
// falls below the sum of the probabilities p(0), ..., p(k), p(0) = first
// and p(j) = p(j - 1) * ratio(j). The count stops at `most` and where the
// probabilities underflow, so a u the rounded sum never reaches still ends.
template <class Ratio>
QUORRIN_ALWAYS_INLINE double invert_count(double u, double first, double most, Ratio ratio) {
    double p = first;
    double k = 0.0;
    while (u > p && k < most && p > 0.0) {
        u = u - p;
        k = k + 1.0;
        p = p * ratio(k);
    }
    return k;
}

namespace count_detail {

// log(k!) for k = 0 to 9.
constexpr double small_log_factorial[10] = {
    0x0p+0,           0x0p+0,           0x1.62e42fefa39efp-1, 0x1.cab0bfa2a2002p+0,
    0x1.96ca77c922cf9p+1, 0x1.326643c4479c9p+2, 0x1.a51273acf01cap+2, 0x1.10ce1f32dcc3p+3,
    0x1.5358e82fcb70dp+3, 0x1.99a8921a7f7cfp+3};

// log(1 / sqrt(2 pi)).
constexpr double log_inverse_root_two_pi = -0x1.d67f1c864beb4p-1;

// log of the Poisson probability of k >= 0 at mean mu,
//   -mu + k log(mu) - log(k!),
// by Stirling's series for k >= 10 in the form
//   (k - mu) - k log1p((k - mu) / mu) - log(k) / 2 - log(2 pi) / 2 + s(k),
//   s(k) = 1/(12 k) - 1/(360 k^3) + 1/(1260 k^5) - 1/(1680 k^7),
// which cancels no large terms at a large mean (its error is below 1e-12).
inline double log_poisson_probability(double k, double mu, double log_mu) {
    if (k < 10.0) return (k * log_mu - mu) - small_log_factorial[static_cast<int>(k)];
    const double w = 1.0 / k;
    const double w2 = w * w;
    const double series =
        w * (1.0 / 12.0 - w2 * (1.0 / 360.0 - w2 * (1.0 / 1260.0 - w2 * (1.0 / 1680.0))));
    const double gap = k - mu;
    return ((gap - k * vecmath::log1p_scalar(gap / mu)) - 0.5 * vecmath::log_scalar(k)) +
           (log_inverse_root_two_pi - series);
}

}  // namespace count_detail

// Poisson means below this are drawn by inversion from the count 0.
constexpr double inversion_below = 10.0;

// A Poisson law of fixed mean, set up once and shared by every thread (its
// draws change nothing in it).
class PoissonLaw {
public:
    explicit PoissonLaw(double mean)
        : mean_(mean), usable_(mean >= 0.0 && mean <= largest_count), zero_(mean == 0.0),
          inversion_(mean < inversion_below) {
        if (!usable_ || zero_) return;
        if (inversion_) {
            first_ = vecmath::exp_scalar(-mean);
            return;
        }
        const double root = std::sqrt(mean);
        b_ = 0.931 + 2.53 * root;
        a_ = -0.059 + 0.02483 * b_;
        vr_ = 0.9277 - 3.6224 / (b_ - 2.0);
    }
    double operator()(Engine& engine) const {
        if (!usable_) return unusable(engine);
        if (zero_) return 0.0;
        if (inversion_) {
            const double mean = mean_;
            return invert_count(uniform(engine), first_, std::numeric_limits<double>::infinity(),
                                [mean](double k) { return mean / k; });
        }
        return ptrd(engine);
    }

private:
    double unusable(Engine& engine) const {
        if (mean_ > largest_count && mean_ < std::numeric_limits<double>::infinity()) {
            return large_count(engine, mean_, mean_, std::numeric_limits<double>::max());
        }
        return not_a_number();
    }
    // The logarithms of the test are formed only when a try reaches it
    // (about one in seven), since a law is mostly set up for a single draw.
    double ptrd(Engine& engine) const {
        double log_inverse_alpha = 0.0, log_mean = 0.0;
        bool logs = false;
        for (;;) {
            const double u = uniform(engine) - 0.5;
            const double v = uniform(engine);
            const double us = 0.5 - std::fabs(u);
            const double k = std::floor((((2.0 * a_) / us) + b_) * u + mean_ + 0.43);
            if (us >= 0.07 && v <= vr_) return k;
            if (k < 0.0 || (us < 0.013 && v > us)) continue;
            if (!logs) {
                log_inverse_alpha = vecmath::log_scalar(1.1239 + 1.1328 / (b_ - 3.4));
                log_mean = vecmath::log_scalar(mean_);
                logs = true;
            }
            const double log_accept = (vecmath::log_scalar(v) + log_inverse_alpha) -
                                      vecmath::log_scalar(a_ / (us * us) + b_);
            if (log_accept <= count_detail::log_poisson_probability(k, mean_, log_mean)) {
                return k;
            }
        }
    }
    double mean_;
    bool usable_;
    bool zero_;
    bool inversion_;
    double first_ = 0.0;
    double a_ = 0.0, b_ = 0.0, vr_ = 0.0;
};

inline double poisson(Engine& engine, double mean) {
    if (!(mean >= 0.0) || !(mean < std::numeric_limits<double>::infinity())) {
        return not_a_number();
    }
    if (mean == 0.0) return 0.0;
    return PoissonLaw(mean)(engine);
}

namespace count_detail {

// Binomial counts of the rarer outcome, of probability q <= 1/2, below
// which inversion is taken (n q < 10).
constexpr double inversion_limit = 10.0;

// (1 - q)^n, the probability of the count 0.
inline double none_of(double n, double q) {
    return vecmath::exp_scalar(n * vecmath::log1p_scalar(-q));
}

inline double invert_binomial(Engine& engine, double n, double q, double first) {
    const double odds = q / (1.0 - q);
    return invert_count(uniform(engine), first, n,
                        [n, odds](double k) { return (odds * ((n - k) + 1.0)) / k; });
}

// The count of successes of probability p in n whole trials, p in (0, 1)
// and 1 <= n <= largest_count: of the rarer outcome by Knuth's halving,
// then inversion.
inline double binomial_count(Engine& engine, double n, double p) {
    double count = 0.0;
    for (;;) {
        const bool rarer = p <= 0.5;
        const double q = rarer ? p : 1.0 - p;
        if (n * q < inversion_limit) {
            const double k = invert_binomial(engine, n, q, none_of(n, q));
            return count + (rarer ? k : n - k);
        }
        const double a = 1.0 + std::floor(n * 0.5);
        const double b = (n + 1.0) - a;
        const double ga = GammaLaw(a, 1.0)(engine);
        const double gb = GammaLaw(b, 1.0)(engine);
        const double x = ga / (ga + gb);
        if (x >= p) {
            n = a - 1.0;
            p = p / x;
        } else {
            count = count + a;
            n = b - 1.0;
            p = (p - x) / (1.0 - x);
        }
        if (n == 0.0 || !(p > 0.0)) return count;
        if (!(p < 1.0)) return count + n;
    }
}

}  // namespace count_detail

inline double binomial(Engine& engine, double size, double prob) {
    if (!(size >= 0.0) || !(size < std::numeric_limits<double>::infinity()) ||
        size != std::floor(size) || !(prob >= 0.0 && prob <= 1.0)) {
        return not_a_number();
    }
    if (size == 0.0 || prob == 0.0) return 0.0;
    if (prob == 1.0) return size;
    if (size > largest_count) {
        // Beyond the exact algorithms: the rounded normal where the variance
        // is large (a skew below 1e-6); otherwise p or 1 - p is below 2.2e-4,
        // and the rarer outcome's count is Poisson to that relative error.
        const double mean = size * prob;
        const double variance = mean * (1.0 - prob);
        if (variance >= 1e12) return large_count(engine, mean, variance, size);
        if (prob <= 0.5) return std::fmin(size, poisson(engine, mean));
        return size - std::fmin(size, poisson(engine, size * (1.0 - prob)));
    }
    return count_detail::binomial_count(engine, size, prob);
}

// Binomial laws of one probability for the sizes 1 to `largest` (16 at
// most, so that n q < 10 and every size inverts), their probabilities of
// the count 0 set up once and shared by every thread; the same draws as
// binomial() above, for any size.
class BinomialLaws {
public:
    BinomialLaws(double prob, int largest) : prob_(prob), rarer_(prob <= 0.5) {
        if (prob > 0.0 && prob < 1.0) {
            q_ = rarer_ ? prob : 1.0 - prob;
            none_.reserve(static_cast<std::size_t>(largest));
            for (int size = 1; size <= largest; ++size) {
                none_.push_back(count_detail::none_of(size, q_));
            }
        }
    }
    double operator()(Engine& engine, double size) const {
        if (size >= 1.0 && size <= static_cast<double>(none_.size()) && size == std::floor(size)) {
            const double k = count_detail::invert_binomial(
                engine, size, q_, none_[static_cast<std::size_t>(size) - 1]);
            return rarer_ ? k : size - k;
        }
        return binomial(engine, size, prob_);
    }

private:
    double prob_;
    bool rarer_;
    double q_ = 0.0;
    std::vector<double> none_;
};

}  // namespace streams
}  // namespace quorrin

#endif
