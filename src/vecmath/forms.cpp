// The vector forms of log, log1p, expm1 and erfc at each width and the
// choice among them. Their operations are fdlibm's (see exp.cpp and
// log1p_expm1_erfc.cpp for its notice), written once in forms_body.h over
// the lane operations of each width, compiled for their instruction set by
// target attributes (no -march flag; none enables FMA, and -ffp-contract=off
// keeps the compiler from fusing the multiplies and adds it is given).
#include "vecmath/forms.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "vecmath/coefficients.h"
#include "vecmath/log1p_expm1_erfc.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORRIN_VECMATH_FORMS_X86 1
#include <immintrin.h>
#endif

namespace quorrin {
namespace vecmath {

namespace {

double log_of(double x) { return log_scalar(x); }

using Loop = void (*)(const double*, double*, std::size_t);

struct Loops {
    Loop log, log1p, expm1, erfc;
};

void scalar_loop(double (*f)(double), const double* x, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = f(x[i]);
}

const Loops scalar_loops = {
    [](const double* x, double* out, std::size_t n) { scalar_loop(&log_of, x, out, n); },
    [](const double* x, double* out, std::size_t n) { scalar_loop(&log1p_scalar, x, out, n); },
    [](const double* x, double* out, std::size_t n) { scalar_loop(&expm1_scalar, x, out, n); },
    [](const double* x, double* out, std::size_t n) { scalar_loop(&erfc_scalar, x, out, n); },
};

#ifdef QUORRIN_VECMATH_FORMS_X86

#define QUORRIN_FORMS_LOOPS                                                              \
    const Loops loops = {&body::apply<&body::log_lanes, &log_of>,                        \
                         &body::apply<&body::log1p_lanes, &log1p_scalar>,                \
                         &body::apply<&body::expm1_lanes, &expm1_scalar>,                \
                         &body::apply<&body::erfc_lanes, &erfc_scalar>};

namespace sse2 {
#include "vecmath/lanes_sse2.h"
#include "vecmath/forms_body.h"
QUORRIN_FORMS_LOOPS
}  // namespace sse2

namespace avx2 {
#include "vecmath/lanes_avx2.h"
#include "vecmath/forms_body.h"
QUORRIN_FORMS_LOOPS
}  // namespace avx2

namespace avx512 {
#include "vecmath/lanes_avx512.h"
#include "vecmath/forms_body.h"
QUORRIN_FORMS_LOOPS
}  // namespace avx512

#undef QUORRIN_FORMS_LOOPS

#endif

const Loops& loops_at(Width width) {
    if (width == Width::automatic) width = automatic_width();
    if (supported(width)) {
        switch (width) {
        case Width::scalar: return scalar_loops;
#ifdef QUORRIN_VECMATH_FORMS_X86
        case Width::sse2: return sse2::loops;
        case Width::avx2: return avx2::loops;
        case Width::avx512: return avx512::loops;
#endif
        default: break;
        }
    }
    throw std::invalid_argument(std::string("The ") + width_name(width) +
                                " version of the vector math is not available on this machine.");
}

}  // namespace

void log(const double* x, double* out, std::size_t n, Width width) {
    loops_at(width).log(x, out, n);
}

void log1p(const double* x, double* out, std::size_t n, Width width) {
    loops_at(width).log1p(x, out, n);
}

void expm1(const double* x, double* out, std::size_t n, Width width) {
    loops_at(width).expm1(x, out, n);
}

void erfc(const double* x, double* out, std::size_t n, Width width) {
    loops_at(width).erfc(x, out, n);
}

}  // namespace vecmath
}  // namespace quorrin
