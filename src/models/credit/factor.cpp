// A default intensity: payload (the intensity's kind code, its payload),
// the intensity a Cox-Ingersoll-Ross short rate (kind 2, whose state takes
// three of the four values) with the step integral of kind 2 (the
// trapezoid of x plus the shift integrals fitted to the survival curve).
// Its outputs: the intensity, the survival exp(-Lambda) with Lambda the sum
// of the step integrals, and the default indicator, 1 from the first time
// point where Lambda >= E on. The threshold E ~ Exp(1) is drawn in step 0,
// after the intensity's own draws (-log of an open uniform of the stream).
#include <memory>
#include <utility>

#include "scenario/factor.h"
#include "streams/distributions.h"
#include "vecmath/exp.h"

namespace quorrin {
namespace scenario {

namespace {

class CreditFactor final : public LanedFactor<CreditFactor> {
public:
    explicit CreditFactor(std::unique_ptr<Factor> intensity) : intensity_(std::move(intensity)) {}
    int outputs() const override { return 3; }
    void start(double* state, double* const* column, std::uint64_t number) const override {
        intensity_->start(state, column, number);
        state[3] = 0.0;
        column[1][0] = 1.0;
        column[2][0] = 0.0;
    }
    // The survival's column holds -Lambda until finish().
    double step(double* state, double* const* column, Step& step) const override {
        const double integral = intensity_->step(state, column, step);
        if (step.i == 0) state[3] = streams::exponential(step.draws.stream);
        const double before = step.i == 0 ? 0.0 : column[1][step.i];
        const double total = before - integral;
        column[1][step.i + 1] = total;
        column[2][step.i + 1] = (column[2][step.i] == 1.0 || -total >= state[3]) ? 1.0 : 0.0;
        return 0.0;
    }
    void finish(double* const* column, int steps) const override {
        intensity_->finish(column, steps);
        vecmath::exp(column[1] + 1, column[1] + 1, static_cast<std::size_t>(steps));
    }

private:
    std::unique_ptr<Factor> intensity_;
};

}  // namespace

std::unique_ptr<Factor> make_credit(const Payload& payload, const Setup& setup) {
    const int code = payload.whole(0, 2, 2, "the intensity's kind (Cox-Ingersoll-Ross)");
    const Payload inner{code, payload.values + 1, payload.length - 1, payload.factor};
    std::unique_ptr<Factor> intensity = make_factor(inner, setup);
    if (!intensity->is_rate() || intensity->outputs() != 1) {
        payload.refuse("has an intensity that is not a short rate of one output");
    }
    return std::unique_ptr<Factor>(new CreditFactor(std::move(intensity)));
}

}  // namespace scenario
}  // namespace quorrin
