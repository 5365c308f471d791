// The step of geometric Brownian motion on the log price, with or without
// the compound Poisson jumps of walk/jumps.h. The walks of R's path
// (models/gbm/gbm*.cpp) and the stream kernel (models/gbm/stream.cpp) both
// step with these: the diffusion step, then the step's jump total added to
// the finished diffusion sum as its own addition, the price its
// exponential. The count of a step's jumps is drawn by the driver, whose
// order of draws differs (R's path draws a step's n counts before their
// sizes). No R API, no global state: any thread may call them.
#ifndef QUORRIN_MODELS_GBM_STEP_H
#define QUORRIN_MODELS_GBM_STEP_H

#include "walk/jumps.h"

namespace quorrin {
namespace models {

// The log price after one step without jumps,
//   x + (m - v^2 / 2) delta + v sqrt(delta) e,
// evaluated as a = v * v; a = a * 0.5; b = m - a; b = b * delta; b = b + x;
// c = v * sq; c = c * e; b + c, each operation rounded on its own, with
// sq = sqrt(delta). The log price joins the drift term before the shock
// term is added, and a jump total is added only to the finished sum; any
// other grouping changes the last bits of the paths.
inline double diffusion_step(double x, double m, double v, double e, double delta, double sq) {
    double a = v * v;
    a = a * 0.5;
    double b = m - a;
    b = b * delta;
    b = b + x;
    double c = v * sq;
    c = c * e;
    return b + c;
}

}  // namespace models
}  // namespace quorrin

#endif
