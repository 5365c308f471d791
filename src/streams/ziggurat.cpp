// The ziggurat's tables, computed when the library loads, and its tail.
#include "streams/ziggurat.h"

#include <cmath>

namespace quorrin {
namespace streams {
namespace ziggurat {

namespace {

double f(double x) { return vecmath::exp_scalar(-0.5 * x * x); }

// X[1] = r, X[i+1] = sqrt(-2 log(v / X[i] + f(X[i]))) for layer i of area v
// (width X[i], from height f(X[i]) to f(X[i+1])), and X[256] = 0, which the
// recursion reaches to within the rounding of r. Only +, -, *, /, sqrt and
// the portable exp and log: the same tables on every machine.
Tables make_tables() {
    double x[layers + 1];
    x[0] = v / f(r);
    x[1] = r;
    for (int i = 1; i < layers - 1; ++i) {
        x[i + 1] = std::sqrt(-2.0 * vecmath::log_scalar(v / x[i] + f(x[i])));
    }
    x[layers] = 0.0;
    Tables t;
    for (int i = 0; i < layers; ++i) {
        t.layer[i].x = x[i];
        t.layer[i].ratio = x[i + 1] / x[i];
        t.f[i] = f(x[i]);
    }
    t.f[layers] = 1.0;
    return t;
}

}  // namespace

const Tables tables = make_tables();

double tail(Engine& engine) {
    double a, b;
    do {
        a = -vecmath::log_scalar(open_uniform(engine)) / r;
        b = -vecmath::log_scalar(open_uniform(engine));
    } while (b + b < a * a);
    return r + a;
}

double normal_beyond(Engine& engine, std::uint64_t word) {
    for (;;) {
        const unsigned i = static_cast<unsigned>(word & 0xFFu);
        const std::uint64_t sign = (word & 0x100u) << 55;
        const double u = top_bits(word) * 0x1.0p-53;
        const Layer& layer = tables.layer[i];
        const double x = u * layer.x;
        if (u < layer.ratio) return with_sign(x, sign);
        if (i == 0) return with_sign(tail(engine), sign);
        const double fi = tables.f[i];
        if (fi + uniform(engine) * (tables.f[i + 1] - fi) < vecmath::exp_scalar(-0.5 * x * x)) {
            return with_sign(x, sign);
        }
        word = engine();
    }
}

}  // namespace ziggurat
}  // namespace streams
}  // namespace quorrin
