// The contract of a scheme's hooks, written once for every model's step
// header (models/<model>/step.h) and every walk that takes them (the walks
// of R's generators in walk/common.h, the stream kernels' lanes in
// walk/lanes.h, the fused kernel's factors in scenario/factor.h).
//
// A scheme driven by one standard normal shock per step provides
//   double start(double x0)              the state at time 0 (the start
//                                        row of a path always holds x0),
//   double step(double state, double e)  the state one step later, driven
//                                        by the shock e,
//   double value(double state)           the path value of a state.
// step and value may be templates, so that a walk takes two scenarios at
// once in a vector of two doubles: each operation is then two IEEE double
// operations rounded on their own, as for one double. shocked(scheme)
// (walk/lanes.h) turns such a scheme into a stream kernel's walk.
//
// A walk of a stream kernel provides start(x0), value(x) and
//   double next(double state, streams::Engine& s)   the state one step
//                                        later, drawing from the scenario's
//                                        stream s,
// and may add next_lanes(x, s), which steps four lanes in one call with the
// same draws and operations as next() lane by lane.
//
// A step that draws more than its shock takes its draws through a Draws
// template parameter: R's generators in their documented order (with the
// shocks of eps), or a scenario's stream. The step fixes which draws it
// asks for, in which order, and the arithmetic; the source decides what
// each draw is.
//
// A step takes exp, log, log1p, expm1 and erfc from a math policy
// (vecmath/math.h): LibraryMath, the C library's, for R's generators, whose
// results stay as they are; PortableMath, vecmath's own, for the stream
// kernels, whose results are then the same on every machine. A stream
// kernel calls no C library function but sqrt (exact in IEEE arithmetic).
//
// Every hook is a fixed sequence of IEEE double operations (the build fuses
// none) with no R API and no global state: any thread may call it, and the
// same inputs give the same bits on every thread and in every order of
// scenarios.
#ifndef QUORRIN_WALK_SCHEME_H
#define QUORRIN_WALK_SCHEME_H
#endif
