// A short-rate factor: the model's state x stepped by a Walk, its path value
// r = x + phi (phi the deterministic shift at the grid point, none without
// a curve), and its integral over the step by a StepIntegral of kind 0 or
// 2 (factor.h). state[0] is x, state[1] the path value r_i, state[2] the
// unshifted value of x_i.
#ifndef QUORRIN_SCENARIO_RATE_H
#define QUORRIN_SCENARIO_RATE_H

#include "scenario/factor.h"

namespace quorrin {
namespace scenario {

// A Walk provides start(x0), next(x, step) (the state one step later, its
// shock step.shocks[driver], further draws from step.draws) and value(x).
template <class Walk>
class RateFactor final : public LanedFactor<RateFactor<Walk>> {
public:
    RateFactor(const Walk& walk, double x0, Shift shift, StepIntegral rule, double delta)
        : walk_(walk), x0_(x0), shift_(shift), rule_(rule), delta_(delta) {}
    bool is_rate() const override { return true; }
    void start(double* state, double* const* column, std::uint64_t) const override {
        state[0] = walk_.start(x0_);
        state[1] = shift_.at(0, x0_);
        state[2] = x0_;
        column[0][0] = state[1];
    }
    double step(double* state, double* const* column, Step& step) const override {
        state[0] = walk_.next(state[0], step);
        const double x = walk_.value(state[0]);
        const double r = shift_.at(step.i + 1, x);
        const double integral =
            rule_.kind == 0 ? rule_.trapezoid(state[1], r, delta_)
                            : rule_.trapezoid(state[2], x, delta_) + rule_.shifts[step.i];
        state[1] = r;
        state[2] = x;
        column[0][step.i + 1] = r;
        return integral;
    }

private:
    Walk walk_;
    double x0_;
    Shift shift_;
    StepIntegral rule_;
    double delta_;
};

// A scheme of models/ driven by its driver's shock alone.
template <class Scheme>
struct ShockedWalk {
    Scheme scheme;
    int driver;
    double start(double x0) const { return scheme.start(x0); }
    double next(double x, const Step& step) const {
        return scheme.step(x, step.shocks[driver]);
    }
    double value(double x) const { return scheme.value(x); }
};

template <class Walk>
std::unique_ptr<Factor> rate_factor(const Walk& walk, double x0, Shift shift, StepIntegral rule,
                                    double delta) {
    return std::unique_ptr<Factor>(new RateFactor<Walk>(walk, x0, shift, rule, delta));
}

}  // namespace scenario
}  // namespace quorrin

#endif
