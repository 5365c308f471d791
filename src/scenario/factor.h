// The factors of a scenario model under per-scenario streams, as the fused
// kernel (scenario/kernel.cpp) steps them: one scenario at a time, one step
// at a time, every factor of the step in the order of the model (rates,
// exchange rates, assets).
//
// The draws of a scenario, from its stream (streams::scenario_stream(seed,
// number), substream 0), step by step:
//   1. the D independent standard normals of the drivers, in driver order,
//      correlated by the lower-triangular factor L of the model's cor:
//      shock f = ((L[f, 1] Z_1 + L[f, 2] Z_2) + ...) + L[f, f] Z_f;
//   2. each factor's own further draws, in factor order: the standard
//      normal of the exact integral of the domestic short rate over the
//      step (a Gaussian rate with an exact integral: one, its last);
//      an exact square-root law's chi-square (d > 1, after its shock) or
//      Poisson count then chi-square (d <= 1); a jump count, then for
//      log-normal jumps (only when the count is not 0) one normal of the
//      total size, for double-exponential jumps the up count and the
//      gammas of the up and the down sizes.
// Antithetic pairs: scenario 2k draws from the stream of scenario 2k - 1
// with every standard normal (the drivers', the rate integrals' and the
// log-normal jump sizes') negated as drawn; the other draws (counts, gammas, chi-squares) are the
// same draws of the same stream. The number of words a draw takes does not
// depend on the sign, so the two scenarios stay in step.
//
// Adding a factor model (two-driver ones as well):
//   - write a final class derived from LanedFactor<itself> (below) in the
//     model's folder (models/<model>/factor.cpp), with a factory `std::unique_ptr<Factor>
//     make_<name>(const Payload&, const Setup&)` in this namespace that
//     reads and checks its payload (on the main thread, before anything is
//     allocated; throw std::invalid_argument to refuse);
//   - declare it in the folder's declare.h, QUORRIN_FACTOR(code, make_<name>),
//     with a code no other kind has (the registry reads these lines);
//   - on the R side, a fused_factor() method (R/model.R) that encodes it as
//     c(code, payload length, payload).
// The kernel steps the scenarios of a thread in blocks of Factor::lanes,
// each from its own stream: step i of every lane, factor by factor, then
// step i + 1; a scenario's draws keep their order in its stream.
// A factor keeps its state for one scenario in `state` (at most
// Factor::max_state doubles, the kernel's per-thread memory), writes its
// outputs' rows itself and may read the mean over the step, I / delta, of
// the short rates made before it in the same step (Step::rbar, by factor
// index), I a rate's integral over the step (see StepIntegral below).
#ifndef QUORRIN_SCENARIO_FACTOR_H
#define QUORRIN_SCENARIO_FACTOR_H

#include <Rcpp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "streams/distributions.h"
#include "streams/stream.h"

namespace quorrin {
namespace scenario {

// The stream of one scenario, with the sign of its standard normals.
struct Draws {
    streams::Engine stream;
    bool negate;
    double normal() {
        const double z = streams::normal(stream);
        return negate ? -z : z;
    }
};

// What a factor sees of step i (from time point i to i + 1) of a scenario.
struct Step {
    int i;
    const double* shocks;  // the correlated shock of each driver
    const double* rbar;    // I / delta of each short rate made before, by factor
    Draws& draws;
};

class Factor {
public:
    static constexpr int max_state = 4;
    // The scenarios the kernel steps side by side, each from its own stream.
    static constexpr int lanes = 8;
    virtual ~Factor() = default;
    // The output matrices it writes, from its first output on.
    virtual int outputs() const { return 1; }
    // A short rate: step() returns its integral I over the step.
    virtual bool is_rate() const { return false; }
    // Sets the state of a scenario and writes row 0 of its outputs; column[j]
    // is the scenario's column of output j of this factor.
    virtual void start(double* state, double* const* column, std::uint64_t number) const = 0;
    // Steps the state, writes row i + 1 of its outputs; a rate returns its
    // integral over the step, any other factor 0.
    virtual double step(double* state, double* const* column, Step& step) const = 0;
    // step() of `count` (at most `lanes`) scenarios side by side in one call:
    // lane j's state[j], column[j] and step[j], its integral in integral[j].
    // LanedFactor below makes it from step().
    virtual void step_lanes(int count, double* const* state, double* const* const* column,
                            Step* step, double* integral) const = 0;
    // After the last step of a scenario, what its outputs take on whole
    // columns (rows 1 to steps): an asset writes its log price as it steps
    // and takes the vector exp of the column here (vecmath/exp.h, the same
    // bits as exp_scalar per element).
    virtual void finish(double* const* column, int steps) const {
        (void)column;
        (void)steps;
    }
};

// A Factor whose lanes call Derived::step() directly: one virtual call per
// factor, step and block of lanes, and the step inlined in the loop.
template <class Derived>
class LanedFactor : public Factor {
public:
    void step_lanes(int count, double* const* state, double* const* const* column, Step* step,
                    double* integral) const override {
        const Derived& self = static_cast<const Derived&>(*this);
        if (count == lanes) {
            for (int j = 0; j < lanes; ++j) {
                integral[j] = self.Derived::step(state[j], column[j], step[j]);
            }
            return;
        }
        for (int j = 0; j < count; ++j) {
            integral[j] = self.Derived::step(state[j], column[j], step[j]);
        }
    }
};

// A factor's record: c(code, length, payload) with payload[0 .. length - 1].
struct Payload {
    int code;
    const double* values;
    int length;
    int factor;  // its position among the factors, from 1 (for messages)
    double at(int j) const;
    // A whole number in [lowest, highest].
    int whole(int j, int lowest, int highest, const char* what) const;
    // Refuses the record with a message that names it.
    [[noreturn]] void refuse(const std::string& what) const;
};

struct Setup {
    int steps;
    double delta;
    int drivers;
    const std::vector<std::unique_ptr<Factor>>& earlier;  // the factors before this one
};

// The factor of a record, by the registry of registry.cpp.
std::unique_ptr<Factor> make_factor(const Payload& payload, const Setup& setup);

// A short rate's deterministic shift phi at the grid points: the payload's
// values from `first` on, none (no shift) or steps + 1 of them.
struct Shift {
    const double* phi;  // nullptr without shift
    double at(int row, double x) const { return phi ? x + phi[row] : x; }
};
Shift read_shift(const Payload& payload, int first, const Setup& setup);

// How a short rate answers its integral I_i over step i, the deflator's
// (D_{i+1} = D_i exp(-I_i) for the domestic rate) and I_i / delta the
// drifts': payload value `at` is its kind,
//   0  the trapezoid of its path values, (r_i + r_{i+1}) delta / 2 (a
//      foreign rate, or a domestic rate without a curve whose deflator is
//      the trapezoid's);
//   1  its exact integral, drawn jointly with the step (`exact` constants
//      of the model's law follow, then one shift integral per step: the
//      integral of phi over the step);
//   2  the trapezoid of its unshifted values (x_i + x_{i+1}) delta / 2 plus
//      one shift integral per step (the shift fitted to the discrete
//      deflator's mean);
// a kind of no `exact` law (exact = 0) takes 0 or 2.
struct StepIntegral {
    int kind;
    const double* constants;  // kind 1: the law's constants
    const double* shifts;     // kinds 1 and 2: one per step
    int end;                  // the payload value after the rule
    double trapezoid(double from, double to, double delta) const {
        return ((from + to) / 2.0) * delta;
    }
};
StepIntegral read_step_integral(const Payload& payload, int at, int exact, const Setup& setup);

}  // namespace scenario
}  // namespace quorrin

#endif
