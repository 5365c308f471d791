// The divisions and square roots of the QE step and of the exact law's
// noncentrality for 8 scenarios (lanes) at once with AVX2 (two vectors of
// four) or 16 with AVX-512 (two vectors of eight), in functions compiled
// for their instruction set by a target attribute (models/cir/wide.cpp);
// the stream kernel calls them only at a width vecmath::supported() grants.
// Every lane takes the scalar step's IEEE operations in its order, so its
// value is the scalar step's, bit for bit: only which scenarios share an
// instruction changes.
#ifndef QUORRIN_MODELS_CIR_WIDE_H
#define QUORRIN_MODELS_CIR_WIDE_H

#include <cstdint>

#include "walk/qe.h"

namespace quorrin {
namespace models {

constexpr int avx2_lanes = 8;
constexpr int avx512_lanes = 16;

// qe_step() of the states x driven by the shocks e for the lanes on its
// quadratic branch (0 < m <= DBL_MAX, psi <= 1.5 and 2 / psi finite), whose
// x it replaces; returns the mask of the other lanes (bit j for lane j),
// whose x it leaves for the caller to step with qe_step().
std::uint32_t qe_quadratic_avx2(double* x, const double* e, const QeConstants& c);
std::uint32_t qe_quadratic_avx512(double* x, const double* e, const QeConstants& c);

// lambda[j] = (x[j] * k) / c, the noncentrality of the exact step from x[j],
// and root[j] = sqrt(lambda[j]).
void noncentrality_avx2(const double* x, double k, double c, double* lambda);
void noncentrality_avx512(const double* x, double k, double c, double* lambda);
void root_noncentrality_avx2(const double* x, double k, double c, double* root);
void root_noncentrality_avx512(const double* x, double k, double c, double* root);

// The counts of the lanes' Poisson inversions from 0, all lanes stepped
// together: count[j] = streams::invert_count(u[j], first[j], infinity, k ->
// mean[j] / k), one packed division per k, a lane leaving the loop when its
// test fails (first[j] = exp(-mean[j]), the probability of the count 0). A
// lane whose u[j] is not above first[j] (u[j] = -1 for a lane drawn some
// other way) takes the count 0.
void poisson_inversion_avx2(const double* u, const double* first, const double* mean,
                            double* count);
void poisson_inversion_avx512(const double* u, const double* first, const double* mean,
                              double* count);

}  // namespace models
}  // namespace quorrin

#endif
