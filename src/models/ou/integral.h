// The exact integral of the Ornstein-Uhlenbeck short rate over a step.
#ifndef QUORRIN_MODELS_OU_INTEGRAL_H
#define QUORRIN_MODELS_OU_INTEGRAL_H

namespace quorrin {
namespace models {

// The integral I of x over the same step, jointly Gaussian with the step's
// x' (Glasserman, Monte Carlo Methods in Financial Engineering, 3.3): given
// x at the start of the step and the shock e that drives x', I is its
// conditional mean given x' plus a further independent standard normal z
// times its conditional standard deviation,
//   I = ((x b + m) + ce e) + c z,
// b = (1 - k) / t1, m = (t0 / t1) (delta - b), ce = Cov(x', I) / sd(x'),
// Cov(x', I) = t2^2 b^2 / 2, c = sqrt(Var I - ce^2). The constants are
// formed in R (ou_integral_law() in R/model-ou.R, with the series of a small
// speed) and read as given; the walk of R's generators forms I by the same
// operations.
struct OuIntegral {
    double b, m, ce, c;
    double integral(double x, double e, double z) const { return ((x * b + m) + e * ce) + z * c; }
};

}  // namespace models
}  // namespace quorrin

#endif
