// step_block() (models/heston/lanes.h): the packed parts of the step at each
// width (models/heston/lanes_body.h, compiled for its instruction set by
// target attributes, no -march flag and no FMA), the vector forms between
// them, and the scalar step for width 1 and for the lanes the packed parts
// leave to it.
#include "models/heston/lanes.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vecmath/forms.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORRIN_HESTON_LANES_X86 1
#include <immintrin.h>
#endif

namespace quorrin {
namespace heston {

namespace {

// The scheme's constants as the packed parts take them, with the products
// of constants heston_qe_step() forms, formed once (the same values).
struct LaneConstants {
    double k, b, t0_b, vol2, s2_constant, a, two_a, half_k3, k2, k3, k4, delta;
};

LaneConstants lane_constants(const models::HestonQe<models::PortableMath>& h, double delta) {
    const models::QeConstants& c = h.qe;
    LaneConstants l;
    l.k = c.k;
    l.b = c.b;
    l.t0_b = c.t0 * c.b;
    l.vol2 = c.vol2;
    l.s2_constant = (((c.t0 * c.vol2) * c.b) * c.b) * 0.5;
    l.a = h.a;
    l.two_a = 2.0 * h.a;
    l.half_k3 = h.half_k3;
    l.k2 = h.k2;
    l.k3 = h.k3;
    l.k4 = h.k4;
    l.delta = delta;
    return l;
}

struct Parts {
    void (*prepare)(Block&, int, int, const LaneConstants&);
    void (*after_erfc)(Block&, int);
    void (*finish)(Block&, int, int, const LaneConstants&, bool);
};

#ifdef QUORRIN_HESTON_LANES_X86

namespace sse2 {
#include "vecmath/lanes_sse2.h"
QUORRIN_LANES V sqrt(V a) { return _mm_sqrt_pd(a.v); }
#include "models/heston/lanes_body.h"
const Parts parts = {&body::prepare, &body::after_erfc, &body::finish};
}  // namespace sse2

namespace avx2 {
#include "vecmath/lanes_avx2.h"
QUORRIN_LANES V sqrt(V a) { return _mm256_sqrt_pd(a.v); }
#include "models/heston/lanes_body.h"
const Parts parts = {&body::prepare, &body::after_erfc, &body::finish};
}  // namespace avx2

namespace avx512 {
#include "vecmath/lanes_avx512.h"
QUORRIN_LANES V sqrt(V a) { return _mm512_maskz_sqrt_pd(all_lanes, a.v); }
#include "models/heston/lanes_body.h"
const Parts parts = {&body::prepare, &body::after_erfc, &body::finish};
}  // namespace avx512

#endif

const Parts* parts_at(vecmath::Width width) {
#ifdef QUORRIN_HESTON_LANES_X86
    switch (width) {
    case vecmath::Width::sse2: return &sse2::parts;
    case vecmath::Width::avx2: return &avx2::parts;
    case vecmath::Width::avx512: return &avx512::parts;
    default: break;
    }
#endif
    (void)width;
    return nullptr;
}

// Lane j at step r of the chunk by the scalar step.
inline void scalar_lane(const Block& b, int j, int r,
                        const models::HestonQe<models::PortableMath>& h, double delta,
                        bool with_jumps, double& x, double& v) {
    double vn;
    x = models::heston_qe_step(b.x[j], b.v[j], b.mu_c[r][j], delta, h, b.zv[r][j], b.z[r][j],
                               vn);
    if (with_jumps) x = x + b.jump[r][j];
    v = vn;
}

// f over the `count` packed inputs, padded with `pad` to whole vectors
// (the vector forms then take no lane one at a time).
void packed(void (*f)(const double*, double*, std::size_t, vecmath::Width), double* in,
            double* out, int count, double pad, vecmath::Width width) {
    if (count == 0) return;
    const int lanes = static_cast<int>(width);
    const int whole = (count + lanes - 1) / lanes * lanes;
    for (int i = count; i < whole; ++i) in[i] = pad;
    f(in, out, static_cast<std::size_t>(whole), width);
}

}  // namespace

void clear_block(Block& block) { std::memset(&block, 0, sizeof block); }

void step_block(Block& b, int n, int r, const models::HestonQe<models::PortableMath>& h,
                double delta, bool with_jumps, vecmath::Width width) {
    const Parts* parts = parts_at(width);
    if (parts == nullptr) {
        for (int j = 0; j < n; ++j) scalar_lane(b, j, r, h, delta, with_jumps, b.x[j], b.v[j]);
        return;
    }
    const LaneConstants c = lane_constants(h, delta);
    parts->prepare(b, n, r, c);
    // The exponential lanes' erfc and log1p packed, the other lanes' list;
    // without a branch on the kind, which no predictor guesses.
    int exponential = 0, odd = 0;
    for (int j = 0; j < n; ++j) {
        const double kind = b.kind[j];
        b.exponential[exponential] = j;
        b.packed_in[exponential] = b.erfc_in[j];
        exponential += kind == 1.0;
        b.odd[odd] = j;
        odd += kind == 2.0;
    }
    packed(&vecmath::erfc, b.packed_in, b.packed_out, exponential, 0.0, width);
    for (int i = 0; i < exponential; ++i) {
        const int j = b.exponential[i];
        b.erfc_out[j] = b.packed_out[i];
        b.packed_in[i] = b.log1p_in[j];
    }
    parts->after_erfc(b, n);
    const int lanes = static_cast<int>(width);
    vecmath::log(b.log_in, b.log_out, static_cast<std::size_t>((n + lanes - 1) / lanes * lanes),
                 width);
    packed(&vecmath::log1p, b.packed_in, b.packed_out, exponential, 0.0, width);
    for (int i = 0; i < exponential; ++i) b.log1p_out[b.exponential[i]] = b.packed_out[i];
    for (int i = 0; i < odd; ++i) {
        scalar_lane(b, b.odd[i], r, h, delta, with_jumps, b.odd_x[i], b.odd_v[i]);
    }
    parts->finish(b, n, r, c, with_jumps);
    for (int i = 0; i < odd; ++i) {
        b.x[b.odd[i]] = b.odd_x[i];
        b.v[b.odd[i]] = b.odd_v[i];
    }
}

}  // namespace heston
}  // namespace quorrin
