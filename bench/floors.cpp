// The floors of the stream kernels, for bench/floors.R (compiled there with
// Rcpp::sourceCpp, with the compiler flags R uses for packages: no -march,
// no fast math). Each fills the columns of a matrix the caller made and
// wrote once already (warm pages), one xoshiro256++ stream per column,
// columns spread over `threads` OpenMP threads:
//   floor_write    the write alone (1.0 in every element);
//   floor_normal   one standard normal per element, by a 256-layer
//                  ziggurat on one 64-bit word (layer from 8 bits, sign from
//                  one, the fraction from the top 53);
//   floor_gbm      floor_normal's draw and a sum per element, then a
//                  fixed-operation polynomial exp of the column (no branch,
//                  no library call; two elements at a time with SSE2);
//   floor_jumps    floor_gbm with a Poisson count of mean `mean` per
//                  element, by inversion against its cumulative
//                  probabilities up to the first that rounds to 1, summed as
//                  comparisons (no branch on the draw).
// These are not the package's draws: they are the least work a kernel of
// that shape could do, to show how far each kernel is from it.
#include <Rcpp.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <vector>

#include <sys/mman.h>

// [[Rcpp::plugins(openmp)]]

// Inlined into every loop, whatever the compiler would choose, so that a
// stream's state stays in registers.
#define FLOOR_INLINE inline __attribute__((always_inline))

namespace {

struct Xoshiro {
    std::uint64_t s0, s1, s2, s3;
    static std::uint64_t splitmix(std::uint64_t start, std::uint64_t n) {
        std::uint64_t z = start + n * 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    explicit Xoshiro(std::uint64_t start)
        : s0(splitmix(start, 1)), s1(splitmix(start, 2)), s2(splitmix(start, 3)),
          s3(splitmix(start, 4)) {}
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    FLOOR_INLINE std::uint64_t operator()() {
        const std::uint64_t result = rotl(s0 + s3, 23) + s0;
        const std::uint64_t t = s1 << 17;
        s2 ^= s0;
        s3 ^= s1;
        s1 ^= s2;
        s0 ^= s3;
        s2 ^= t;
        s3 = rotl(s3, 45);
        return result;
    }
    FLOOR_INLINE double uniform() { return static_cast<double>((*this)() >> 11) * 0x1.0p-53; }
};

// Marsaglia and Tsang's 256-layer tables: x[0] = v / f(r), x[1] = r, ...,
// x[256] = 0, f(x) = exp(-x^2 / 2).
struct Ziggurat {
    double x[257];
    double f[257];
    Ziggurat() {
        const double r = 3.6541528853610088;
        const double v = 0.00492867323399;
        x[0] = v / std::exp(-0.5 * r * r);
        x[1] = r;
        for (int i = 1; i < 255; ++i) {
            x[i + 1] = std::sqrt(-2.0 * std::log(v / x[i] + std::exp(-0.5 * x[i] * x[i])));
        }
        x[256] = 0.0;
        for (int i = 0; i <= 256; ++i) f[i] = std::exp(-0.5 * x[i] * x[i]);
    }
};
const Ziggurat zig;

double normal_slow(Xoshiro& g, int i, double x);

FLOOR_INLINE double normal(Xoshiro& g) {
    for (;;) {
        const std::uint64_t w = g();
        const int i = static_cast<int>(w & 255);
        const double x = static_cast<double>(w >> 11) * 0x1.0p-53 * zig.x[i];
        if (x < zig.x[i + 1]) {
            // The sign from bit 8, set in the double's sign bit.
            std::uint64_t bits;
            std::memcpy(&bits, &x, 8);
            bits |= (w & 256) << 55;
            double y;
            std::memcpy(&y, &bits, 8);
            return y;
        }
        // On a copy, so that the caller's stream never has its address
        // taken and stays in registers.
        Xoshiro copy = g;
        const double y = normal_slow(copy, i, x);
        g = copy;
        if (y == y) return (w & 256) ? -y : y;
    }
}

// The rare steps: the tail beyond r (layer 0) and the wedges; NaN to try again.
double normal_slow(Xoshiro& g, int i, double x) {
    if (i == 0) {
        const double r = zig.x[1];
        for (;;) {
            const double a = -std::log(1.0 - g.uniform()) / r;
            const double b = -std::log(1.0 - g.uniform());
            if (b + b >= a * a) return r + a;
        }
    }
    const double y = zig.f[i] + g.uniform() * (zig.f[i + 1] - zig.f[i]);
    return y < std::exp(-0.5 * x * x) ? x : NAN;
}

// exp(x) for |x| < 700: 2^k e^r with k = round(x / ln 2), r = x - k ln 2
// in two parts, e^r by its Taylor polynomial to degree 13 (|r| <= ln 2 / 2)
// in Estrin's scheme (a dependency chain of 6 operations, not 26).
FLOOR_INLINE double poly_exp(double x) {
    // Rounded to the nearest whole number by adding and taking away 1.5 2^52
    // (nearbyint() is a library call without SSE4.1).
    const double k = (x * 1.4426950408889634 + 0x1.8p52) - 0x1.8p52;
    const double r = (x - k * 0.6931471805598903) - k * 5.497923018708371e-14;
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double p01 = 1.0 + r, p23 = 1.0 / 2 + r * (1.0 / 6), p45 = 1.0 / 24 + r * (1.0 / 120),
                 p67 = 1.0 / 720 + r * (1.0 / 5040), p89 = 1.0 / 40320 + r * (1.0 / 362880),
                 p1011 = 1.0 / 3628800 + r * (1.0 / 39916800),
                 p1213 = 1.0 / 479001600 + r * (1.0 / 6227020800.0);
    const double low = (p01 + r2 * p23) + r4 * (p45 + r2 * p67);
    const double high = (p89 + r2 * p1011) + r4 * p1213;
    const double p = low + r8 * high;
    const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(k) + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, 8);
    return p * scale;
}

// poly_exp() over c[0 .. n - 1] in place, two elements at a time (SSE2):
// the same operations, with 2^k formed from the bits of the rounded sum.
void exp_in_place(double* c, int n) {
    const __m128d log2e = _mm_set1_pd(1.4426950408889634), shifter = _mm_set1_pd(0x1.8p52);
    const __m128d ln2_hi = _mm_set1_pd(0.6931471805598903), ln2_lo = _mm_set1_pd(5.497923018708371e-14);
    const __m128i bias = _mm_set1_epi64x(1023);
    auto madd = [](__m128d a, __m128d b, __m128d c0) { return _mm_add_pd(c0, _mm_mul_pd(a, b)); };
    auto k1 = [](double v) { return _mm_set1_pd(v); };
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d x = _mm_loadu_pd(c + i);
        const __m128d t = _mm_add_pd(_mm_mul_pd(x, log2e), shifter);
        const __m128d k = _mm_sub_pd(t, shifter);
        const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(k, ln2_hi)), _mm_mul_pd(k, ln2_lo));
        const __m128d r2 = _mm_mul_pd(r, r), r4 = _mm_mul_pd(r2, r2), r8 = _mm_mul_pd(r4, r4);
        const __m128d p01 = _mm_add_pd(k1(1.0), r), p23 = madd(r, k1(1.0 / 6), k1(0.5)),
                      p45 = madd(r, k1(1.0 / 120), k1(1.0 / 24)),
                      p67 = madd(r, k1(1.0 / 5040), k1(1.0 / 720)),
                      p89 = madd(r, k1(1.0 / 362880), k1(1.0 / 40320)),
                      p1011 = madd(r, k1(1.0 / 39916800), k1(1.0 / 3628800)),
                      p1213 = madd(r, k1(1.0 / 6227020800.0), k1(1.0 / 479001600));
        const __m128d low = _mm_add_pd(madd(r2, p23, p01), _mm_mul_pd(r4, madd(r2, p67, p45)));
        const __m128d high = _mm_add_pd(madd(r2, p1011, p89), _mm_mul_pd(r4, p1213));
        const __m128d p = madd(r8, high, low);
        const __m128i bits = _mm_slli_epi64(_mm_add_epi64(_mm_castpd_si128(t), bias), 52);
        _mm_storeu_pd(c + i, _mm_mul_pd(p, _mm_castsi128_pd(bits)));
    }
    for (; i < n; ++i) c[i] = poly_exp(c[i]);
}

template <class Fill>
void each_column(Rcpp::NumericMatrix& m, int threads, const Fill& fill) {
    const int rows = m.nrow(), cols = m.ncol();
    double* p = m.begin();
    if (threads == 1) {
        for (int j = 0; j < cols; ++j) {
            fill(Xoshiro(Xoshiro::splitmix(12345, 0) + static_cast<std::uint64_t>(j)),
                 p + static_cast<R_xlen_t>(rows) * j, rows);
        }
        return;
    }
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int j = 0; j < cols; ++j) {
        fill(Xoshiro(Xoshiro::splitmix(12345, 0) + static_cast<std::uint64_t>(j)),
             p + static_cast<R_xlen_t>(rows) * j, rows);
    }
}

}  // namespace

// A rows x cols matrix for the floors to write, on transparent huge pages
// where the system gives them (as the package's kernels advise for their
// results), written once by `threads` threads.
// [[Rcpp::export]]
Rcpp::NumericMatrix floor_matrix(int rows, int cols, int threads);

// [[Rcpp::export]]
void floor_write(Rcpp::NumericMatrix m, int threads) {
    each_column(m, threads, [](Xoshiro, double* c, int rows) {
        for (int i = 0; i < rows; ++i) c[i] = 1.0;
    });
}

// [[Rcpp::export]]
void floor_normal(Rcpp::NumericMatrix m, int threads) {
    each_column(m, threads, [](Xoshiro g, double* c, int rows) {
        for (int i = 0; i < rows; ++i) c[i] = normal(g);
    });
}

// [[Rcpp::export]]
void floor_gbm(Rcpp::NumericMatrix m, int threads) {
    each_column(m, threads, [](Xoshiro g, double* c, int rows) {
        double x = std::log(100.0);
        c[0] = x;
        for (int i = 1; i < rows; ++i) {
            x = x + (0.003 + 0.0577 * normal(g));
            c[i] = x;
        }
        exp_in_place(c, rows);
    });
}

// [[Rcpp::export]]
void floor_jumps(Rcpp::NumericMatrix m, int threads, double mean) {
    // The cumulative probabilities up to the first that rounds to 1 (9 of
    // them for a mean of 1/12), at most 32.
    double cdf[32];
    int terms = 0;
    double term = std::exp(-mean), total = term;
    while (terms < 32) {
        cdf[terms++] = total;
        if (total >= 1.0) break;
        term *= mean / terms;
        total += term;
    }
    each_column(m, threads, [&](Xoshiro g, double* c, int rows) {
        double x = std::log(100.0);
        c[0] = x;
        for (int i = 1; i < rows; ++i) {
            const double u = g.uniform();
            int count = 0;
            for (int k = 0; k < terms; ++k) count += u >= cdf[k];
            x = x + (0.003 + 0.0577 * normal(g)) + 0.01 * count;
            c[i] = x;
        }
        exp_in_place(c, rows);
    });
}

// The largest relative error of poly_exp() against the C library's exp()
// over n points spread on [lo, hi], to show that the floor computes exp.
// [[Rcpp::export]]
double floor_exp_error(double lo, double hi, int n) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = lo + (hi - lo) * i / (n - 1.0);
    std::vector<double> y = x;
    exp_in_place(y.data(), n);
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        const double e = std::exp(x[i]);
        worst = std::fmax(worst, std::fabs(y[i] - e) / e);
        worst = std::fmax(worst, std::fabs(poly_exp(x[i]) - e) / e);
    }
    return worst;
}

// Mean and variance of n floor normals, to show that the floor draws normals.
// [[Rcpp::export]]
Rcpp::NumericVector floor_normal_moments(int n) {
    Xoshiro g(1);
    double s = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double z = normal(g);
        s += z;
        s2 += z * z;
    }
    return Rcpp::NumericVector::create(s / n, s2 / n - (s / n) * (s / n));
}

Rcpp::NumericMatrix floor_matrix(int rows, int cols, int threads) {
    Rcpp::NumericMatrix m(Rcpp::no_init(rows, cols));
#if defined(MADV_HUGEPAGE)
    const std::uintptr_t page = std::uintptr_t(2) << 20;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(m.begin());
    const std::uintptr_t begin = (first + page - 1) & ~(page - 1);
    const std::uintptr_t end = (first + sizeof(double) * m.size()) & ~(page - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    floor_write(m, threads);
    return m;
}
