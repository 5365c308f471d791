// Standard normal draws written straight into memory the caller owns.
#ifndef QUORRIN_SHOCKS_NORMAL_FILL_H
#define QUORRIN_SHOCKS_NORMAL_FILL_H

#include <Rcpp.h>

namespace quorrin {

// out[0] .. out[count - 1] from R's normal generator, in that order, each
// draw plus 0.0 (which turns a drawn -0 into +0 and changes nothing else).
// Must run inside an RNG scope; polls for interrupts.
void fill_standard_normals(double* out, R_xlen_t count);

}  // namespace quorrin

#endif
