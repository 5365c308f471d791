// QUORRIN_ALWAYS_INLINE marks a step, or a draw of one, that is to be
// inlined into the walk that calls it, where the compiler would otherwise
// call it as a function: the exact square-root walk under streams then took a third
// longer, its four lanes no longer overlapping. Plain `inline` where the
// compiler has no such attribute; either way the same bits.
#ifndef QUORRIN_VECMATH_INLINE_H
#define QUORRIN_VECMATH_INLINE_H

#if defined(__GNUC__)
#define QUORRIN_ALWAYS_INLINE inline __attribute__((always_inline))
// The same for a lambda, written after its parameter list.
#define QUORRIN_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define QUORRIN_ALWAYS_INLINE inline
#define QUORRIN_ALWAYS_INLINE_LAMBDA
#endif

#endif
