// Scenarios of a run stepped side by side. In the mean-reverting schemes a
// step's value depends on the previous one through divisions and square
// roots, whose latency, more than their count, bounds a scenario walked
// alone; stepping four independent scenarios in turn lets the processor
// overlap their chains. Each scenario still draws only from its own stream,
// in its own order, with the same operations, so the result is the same as
// walking them one at a time.
#ifndef QUORRIN_WALK_LANES_H
#define QUORRIN_WALK_LANES_H

#include <Rcpp.h>

#include <cstdint>
#include <type_traits>

#include "streams/distributions.h"
#include "streams/stream.h"
#include "walk/inputs.h"

namespace quorrin {
namespace engine {

// A walk with a member next_lanes(x, s) steps the four lanes of a block in
// one call instead, replacing x[j] by the state after one step from it
// drawn from s[j], j = 0 .. 3 (the same states as walk.next() lane by
// lane), so that it can pack their arithmetic.
template <class Walk, class = void>
struct steps_lanes_together : std::false_type {};
template <class Walk>
struct steps_lanes_together<Walk, decltype(void(&Walk::next_lanes))> : std::true_type {};

// What row i of a path holds for the walk's value v there: v itself, or
// v + phi[i] for a deterministic shift phi at the time points (the same
// addition as R's `paths + phi`, so the same bits).
struct AsWalked {
    double operator()(int, double v) const { return v; }
};
struct ShiftedRows {
    const double* phi;
    double operator()(int i, double v) const { return v + phi[i]; }
};

namespace detail {

// Scenarios first .. the last whole block of four, one block at a time.
template <class Walk, class Stream, class Start, class Row>
R_xlen_t walk_blocks(R_xlen_t first, R_xlen_t end, R_xlen_t rows, double* out,
                     const Stream& stream, const Start& start, const Walk& walk, const Row& row,
                     std::true_type) {
    const int steps = static_cast<int>(rows - 1);
    R_xlen_t k = first;
    for (; k + 4 <= end; k += 4) {
        streams::Engine s[4] = {stream(k), stream(k + 1), stream(k + 2), stream(k + 3)};
        double* c[4];
        double x[4];
        for (int j = 0; j < 4; ++j) {
            c[j] = out + rows * (k + j);
            const double a = start(k + j);
            c[j][0] = row(0, a);
            x[j] = walk.start(a);
        }
        for (int i = 1; i <= steps; ++i) {
            walk.next_lanes(x, s);
            for (int j = 0; j < 4; ++j) c[j][i] = row(i, walk.value(x[j]));
        }
    }
    return k;
}

template <class Walk, class Stream, class Start, class Row>
R_xlen_t walk_blocks(R_xlen_t first, R_xlen_t end, R_xlen_t rows, double* out,
                     const Stream& stream, const Start& start, const Walk& walk, const Row& row,
                     std::false_type) {
    const int steps = static_cast<int>(rows - 1);
    R_xlen_t k = first;
    for (; k + 4 <= end; k += 4) {
        streams::Engine s0 = stream(k), s1 = stream(k + 1), s2 = stream(k + 2),
                        s3 = stream(k + 3);
        double* c0 = out + rows * k;
        double* c1 = c0 + rows;
        double* c2 = c1 + rows;
        double* c3 = c2 + rows;
        const double a0 = start(k), a1 = start(k + 1), a2 = start(k + 2), a3 = start(k + 3);
        c0[0] = row(0, a0);
        c1[0] = row(0, a1);
        c2[0] = row(0, a2);
        c3[0] = row(0, a3);
        double x0 = walk.start(a0), x1 = walk.start(a1), x2 = walk.start(a2),
               x3 = walk.start(a3);
        for (int i = 1; i <= steps; ++i) {
            x0 = walk.next(x0, s0);
            x1 = walk.next(x1, s1);
            x2 = walk.next(x2, s2);
            x3 = walk.next(x3, s3);
            c0[i] = row(i, walk.value(x0));
            c1[i] = row(i, walk.value(x1));
            c2[i] = row(i, walk.value(x2));
            c3[i] = row(i, walk.value(x3));
        }
    }
    return k;
}

}  // namespace detail

// Walks scenarios first .. end - 1 (positions in `scenarios`) of a result of
// `rows` rows at `out`: each from its own stream under `seed`, with its value
// x0 in `starts` in row 0 and its state starting at walk.start(x0), with
// walk.next(x, stream) the state after one step from state x, and
// walk.value(x) what row i + 1 holds for the state x after step i, as
// row(i + 1, value) makes it (the start value too, row(0, x0)).
template <class Walk, class Row = AsWalked>
void walk_lanes(R_xlen_t first, R_xlen_t end, R_xlen_t rows, double* out, std::uint64_t seed,
                const Scenarios& scenarios, const PerScenario& starts, const Walk& walk,
                const Row& row = Row()) {
    const auto stream = [&](R_xlen_t k) {
        return streams::scenario_stream(seed, scenarios.number(k));
    };
    const auto start = [&](R_xlen_t k) { return starts.of(scenarios.number(k)); };
    const int steps = static_cast<int>(rows - 1);
    R_xlen_t k = detail::walk_blocks(first, end, rows, out, stream, start, walk, row,
                                     steps_lanes_together<Walk>());
    for (; k < end; ++k) {
        streams::Engine s = stream(k);
        double* c = out + rows * k;
        const double a = start(k);
        c[0] = row(0, a);
        double x = walk.start(a);
        for (int i = 1; i <= steps; ++i) {
            x = walk.next(x, s);
            c[i] = row(i, walk.value(x));
        }
    }
}

// Scenarios first .. end - 1 of a run whose walks need more than a state:
// lane = open(k) sets scenario k up, step(lane, i) takes its step i and
// finish(lane) ends it. Blocks of four are stepped in turn, as walk_lanes()
// steps its lanes, the rest one at a time; the same draws and bits either
// way.
template <class Open, class Step, class Finish>
void step_in_fours(R_xlen_t first, R_xlen_t end, int steps, const Open& open, const Step& step,
                   const Finish& finish) {
    R_xlen_t k = first;
    for (; k + 4 <= end; k += 4) {
        auto a = open(k), b = open(k + 1), c = open(k + 2), d = open(k + 3);
        for (int i = 0; i < steps; ++i) {
            step(a, i);
            step(b, i);
            step(c, i);
            step(d, i);
        }
        finish(a);
        finish(b);
        finish(c);
        finish(d);
    }
    for (; k < end; ++k) {
        auto a = open(k);
        for (int i = 0; i < steps; ++i) step(a, i);
        finish(a);
    }
}

// A scheme of models/ driven by one standard normal shock per step, as
// walk_lanes() takes it: the shock of each step drawn from the stream.
template <class Scheme>
struct Shocked {
    Scheme scheme;
    double start(double x0) const { return scheme.start(x0); }
    double next(double x, streams::Engine& s) const { return scheme.step(x, streams::normal(s)); }
    double value(double x) const { return scheme.value(x); }
};

template <class Scheme>
Shocked<Scheme> shocked(const Scheme& scheme) {
    return Shocked<Scheme>{scheme};
}

}  // namespace engine
}  // namespace quorrin

#endif
