// The two math policies of the model steps, which take one as a template
// parameter: LibraryMath, the C library's functions, for the paths on R's
// generators (which keep the C library's results), and PortableMath, the
// fixed IEEE sequences of vecmath/, for the stream kernels, whose results
// are then the same on every machine whatever its C library.
#ifndef QUORRIN_VECMATH_MATH_H
#define QUORRIN_VECMATH_MATH_H

#include <cmath>

#include "vecmath/exp.h"
#include "vecmath/log1p_expm1_erfc.h"

namespace quorrin {
namespace models {

struct LibraryMath {
    static double exp(double x) { return std::exp(x); }
    static double expm1(double x) { return std::expm1(x); }
    static double log(double x) { return std::log(x); }
    static double log1p(double x) { return std::log1p(x); }
    static double erfc(double x) { return std::erfc(x); }
};

struct PortableMath {
    static double exp(double x) { return vecmath::exp_scalar(x); }
    static double expm1(double x) { return vecmath::expm1_scalar(x); }
    static double log(double x) { return vecmath::log_scalar(x); }
    static double log1p(double x) { return vecmath::log1p_scalar(x); }
    static double erfc(double x) { return vecmath::erfc_scalar(x); }
};

}  // namespace models
}  // namespace quorrin

#endif
