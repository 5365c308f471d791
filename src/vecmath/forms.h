// Vector forms of the portable log, log1p, expm1 and erfc over arrays: the
// same bits as log_scalar (exp.h), log1p_scalar, expm1_scalar and
// erfc_scalar (log1p_expm1_erfc.h) element by element, at every width.
// Each computes out[i] = f(x[i]) for i < n, `width` doubles at a time (the
// last n mod width one at a time by the scalar version); out may be x, and
// neither needs any alignment. Width::automatic takes automatic_width(),
// the run-time choice of the portable exp (widest(), or the width
// limit_width() set); a width this machine lacks throws
// std::invalid_argument. Callable from any thread.
#ifndef QUORRIN_VECMATH_FORMS_H
#define QUORRIN_VECMATH_FORMS_H

#include <cstddef>

#include "vecmath/exp.h"

namespace quorrin {
namespace vecmath {

void log(const double* x, double* out, std::size_t n, Width width = Width::automatic);
void log1p(const double* x, double* out, std::size_t n, Width width = Width::automatic);
void expm1(const double* x, double* out, std::size_t n, Width width = Width::automatic);
void erfc(const double* x, double* out, std::size_t n, Width width = Width::automatic);

}  // namespace vecmath
}  // namespace quorrin

#endif
