// ns per element of the vector forms of the portable log, log1p, expm1 and
// erfc (src/vecmath/forms.h) at each width this processor has, against their
// scalar versions called element by element and the C library's, on one
// thread. Each figure is the best of 15 rounds over arrays of 4096 values
// (in the first level of cache, as a kernel's lanes of a step would be),
// 256 passes a round.
//
//   g++ -O2 -ffp-contract=off -Isrc bench/vector-math.cpp src/vecmath/forms.cpp \
//       src/vecmath/exp.cpp src/vecmath/log1p_expm1_erfc.cpp -o /tmp/vector-math
//   /tmp/vector-math
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "vecmath/forms.h"
#include "vecmath/log1p_expm1_erfc.h"

namespace {

using namespace quorrin::vecmath;

constexpr std::size_t n = 4096;
constexpr int passes = 256;
constexpr int rounds = 15;

template <class F>
double best_ns(F pass) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < passes; ++p) pass();
        const auto stop = std::chrono::steady_clock::now();
        const double ns =
            std::chrono::duration<double, std::nano>(stop - start).count() / (double(n) * passes);
        if (ns < best) best = ns;
    }
    return best;
}

std::vector<double> uniform(double lo, double hi, bool log_scale = false) {
    std::mt19937_64 g(42);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> x(n);
    for (double& v : x) v = log_scale ? std::exp2(u(g)) : u(g);
    return x;
}

using Array = void (*)(const double*, double*, std::size_t, Width);

struct Case {
    const char* name;
    std::vector<double> x;
    Array form;
    double (*scalar)(double);
    double (*library)(double);
};

double log_of(double x) { return log_scalar(x); }

}  // namespace

int main() {
    Case cases[] = {
        {"log (0, 2)", uniform(0, 2), log, log_of, [](double v) { return std::log(v); }},
        {"log 2^[-60, 60]", uniform(-60, 60, true), log, log_of,
         [](double v) { return std::log(v); }},
        {"log1p [-0.5, 1]", uniform(-0.5, 1), log1p, log1p_scalar,
         [](double v) { return std::log1p(v); }},
        {"log1p [0, 100]", uniform(0, 100), log1p, log1p_scalar,
         [](double v) { return std::log1p(v); }},
        {"expm1 [-0.3, 0.3]", uniform(-0.3, 0.3), expm1, expm1_scalar,
         [](double v) { return std::expm1(v); }},
        {"expm1 [-5, 5]", uniform(-5, 5), expm1, expm1_scalar,
         [](double v) { return std::expm1(v); }},
        {"erfc [-3, 3]", uniform(-3, 3), erfc, erfc_scalar, [](double v) { return std::erfc(v); }},
        {"erfc [0, 0.84]", uniform(0, 0.84), erfc, erfc_scalar,
         [](double v) { return std::erfc(v); }},
        {"erfc [1.25, 6]", uniform(1.25, 6), erfc, erfc_scalar,
         [](double v) { return std::erfc(v); }},
    };
    const Width widths[] = {Width::scalar, Width::sse2, Width::avx2, Width::avx512};
    // "scalar": the scalar version called element by element; then the
    // array forms at each width (1 is the scalar version's loop).
    std::printf("%-18s %9s %9s", "ns per element", "C library", "scalar");
    for (Width w : widths) {
        if (supported(w)) std::printf("  width %d", static_cast<int>(w));
    }
    std::printf("\n");
    std::vector<double> out(n);
    volatile double sink = 0.0;
    for (const Case& c : cases) {
        const double library = best_ns([&] {
            for (std::size_t i = 0; i < n; ++i) out[i] = c.library(c.x[i]);
            sink = sink + out[n - 1];
        });
        const double scalar = best_ns([&] {
            for (std::size_t i = 0; i < n; ++i) out[i] = c.scalar(c.x[i]);
            sink = sink + out[n - 1];
        });
        std::printf("%-18s %9.2f %9.2f", c.name, library, scalar);
        for (Width w : widths) {
            if (!supported(w)) continue;
            std::printf(" %9.2f", best_ns([&] {
                            c.form(c.x.data(), out.data(), n, w);
                            sink = sink + out[n - 1];
                        }));
        }
        std::printf("\n");
    }
}
