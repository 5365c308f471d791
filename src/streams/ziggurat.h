// A standard normal from a scenario's stream by a 256-layer ziggurat
// (Marsaglia and Tsang, "The ziggurat method for generating random
// variables", J. Stat. Software 5, 2000), drawing layer, sign and uniform
// from separate bits of one 64-bit word as Doornik advises ("An improved
// ziggurat method to generate normal random samples", 2005): bits 0-7 pick
// the layer i, bit 8 the sign, bits 11-63 the uniform u in [0, 1), and
// x = u X[i]. When u < X[i+1] / X[i] (98.5% of words) x is returned at
// once. In layers 1 to 255 a further uniform v then accepts x when
// f(X[i]) + v (f(X[i+1]) - f(X[i])) < f(x), f(x) = exp(-x^2 / 2), and
// otherwise the draw starts again from a new word. Layer 0 (the base strip
// and the tail beyond r = X[1]) sends the rest to the tail, drawn exactly by
// Marsaglia's method (1964): a = -log(u1) / r, b = -log(u2) from uniforms
// in (0, 1), repeated until 2 b >= a^2, giving r + a.
//
// Accuracy: the method is exact given exact uniforms and tables. The
// uniforms have 53 bits; the tables (ziggurat.cpp) are computed in double
// arithmetic with the portable exp and log of vecmath/exp.h, so they are the
// same on every machine, and every layer's area is v to within a relative
// 2e-13 (the top layer's error is that of r, the others' the rounding of
// the recursion). The tail is exact out to the largest value the 53-bit
// uniforms reach, r + 54 ln 2 / r = 13.9 (beyond which the normal has
// probability below 1e-43). exp and log are those of vecmath/exp.h, not the
// C library's, so the draws are the same bits on every machine.
// A normal takes 1.022 words on average; the tries are accepted with
// probability sqrt(pi / 2) / (256 v) = 0.9933.
#ifndef QUORRIN_STREAMS_ZIGGURAT_H
#define QUORRIN_STREAMS_ZIGGURAT_H

#include <cstdint>
#include <cstring>

#include "streams/stream.h"
#include "vecmath/exp.h"

namespace quorrin {
namespace streams {

namespace ziggurat {

constexpr int layers = 256;
// r solves the equal-area equations for 256 layers and v is the common
// area, r exp(-r^2 / 2) + sqrt(2 pi) (1 - Phi(r)); both found once in R
// (uniroot on the top layer's closure) and written exactly.
constexpr double r = 0x1.d3bb48209ad33p+1;  // 3.6541528853610088
constexpr double v = 0x1.43016a5a43734p-8;  // 0.0049286732339746571

struct Layer {
    double x;      // X[i], X[0] = v / f(r) for the base strip with its tail
    double ratio;  // X[i+1] / X[i]
};

struct Tables {
    Layer layer[layers];
    double f[layers + 1];  // f(X[i]), f(X[256]) = f(0) = 1
};

extern const Tables tables;

// The top 53 bits of a word as a double, converted as a signed integer:
// exact, and without the branch on the top bit that the conversion of an
// unsigned 64-bit integer takes on plain x86-64.
inline double top_bits(std::uint64_t word) {
    return static_cast<double>(static_cast<std::int64_t>(word >> 11));
}

inline double uniform(Engine& engine) { return top_bits(engine()) * 0x1.0p-53; }

inline double open_uniform(Engine& engine) {
    return (top_bits(engine()) + 0.5) * 0x1.0p-53;
}

inline double with_sign(double x, std::uint64_t sign) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits ^= sign;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

double tail(Engine& engine);

// The rest of a draw whose first word fell outside its layer's rectangle
// (about 1.5% of draws): the wedge or the tail for that word, then new
// words from the start until one is taken.
double normal_beyond(Engine& engine, std::uint64_t word);

// The first try, inline; the rest, out of line, on a copy of the stream
// taken back after it: the caller's stream then never has its address
// taken and can stay in registers through a kernel's loop.
inline double normal(Engine& engine) {
    const std::uint64_t word = engine();
    const Layer& layer = tables.layer[word & 0xFFu];
    const double u = top_bits(word) * 0x1.0p-53;
    if (u < layer.ratio) return with_sign(u * layer.x, (word & 0x100u) << 55);
    Engine copy = engine;
    const double value = normal_beyond(copy, word);
    engine = copy;
    return value;
}

}  // namespace ziggurat
}  // namespace streams
}  // namespace quorrin

#endif
