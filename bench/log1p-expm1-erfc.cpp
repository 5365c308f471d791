// ns per call of the portable erfc, log1p and expm1 (src/vecmath/log1p_expm1_erfc.cpp)
// and of the C library's, on arguments spread over the ranges the kernels use.
// g++ -O2 -ffp-contract=off -Isrc bench/log1p-expm1-erfc.cpp src/vecmath/log1p_expm1_erfc.cpp src/vecmath/exp.cpp
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "vecmath/log1p_expm1_erfc.h"

namespace {

// Times whole passes over x and divides by its length, which must not be zero; the fastest round
// is returned, since interruptions can only lengthen a pass.
template <class F>
double ns_per_call(F f, const std::vector<double>& x, int rounds) {
    // Volatile, so the sums count as used and the compiler cannot drop the timed calls.
    volatile double sink = 0.0;
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        double s = 0.0;
        // The figure includes loading the element, the call through f and this addition, not the
        // function alone.
        for (double v : x) s += f(v);
        const auto stop = std::chrono::steady_clock::now();
        sink = sink + s;
        const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / x.size();
        if (ns < best) best = ns;
    }
    return best;
}

std::vector<double> uniform(double lo, double hi, std::size_t n) {
    // The fixed seed gives the same arguments on each run.
    std::mt19937_64 g(42);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> x(n);
    for (double& v : x) v = u(g);
    return x;
}

}  // namespace

int main() {
    using namespace quorrin::vecmath;
    // 2^20 doubles take 8 MiB per case, so a pass streams through far more than a first-level
    // cache.
    const std::size_t n = 1 << 20;
    struct Case {
        const char* name;
        std::vector<double> x;
        // Both functions are held as the same pointer type, so they go through one instantiation
        // of ns_per_call and bear the same call overhead.
        double (*mine)(double);
        double (*libc)(double);
    } cases[] = {
        {"erfc [-3, 3]", uniform(-3, 3, n), erfc_scalar, [](double v) { return std::erfc(v); }},
        {"erfc [0, 0.84]", uniform(0, 0.84, n), erfc_scalar, [](double v) { return std::erfc(v); }},
        {"erfc [1.25, 6]", uniform(1.25, 6, n), erfc_scalar, [](double v) { return std::erfc(v); }},
        {"log1p [-0.5, 1]", uniform(-0.5, 1, n), log1p_scalar, [](double v) { return std::log1p(v); }},
        {"log1p [0, 100]", uniform(0, 100, n), log1p_scalar, [](double v) { return std::log1p(v); }},
        {"expm1 [-0.3, 0.3]", uniform(-0.3, 0.3, n), expm1_scalar, [](double v) { return std::expm1(v); }},
        {"expm1 [-5, 5]", uniform(-5, 5, n), expm1_scalar, [](double v) { return std::expm1(v); }},
    };
    for (const Case& c : cases) {
        // Each figure is the best of 15 passes over the same c.x.
        std::printf("%-20s portable %6.2f ns   C library %6.2f ns\n", c.name,
                    ns_per_call(c.mine, c.x, 15), ns_per_call(c.libc, c.x, 15));
    }
}
