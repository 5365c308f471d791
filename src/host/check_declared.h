// Included by a folder's routines.cpp, which includes its own declare.h
// after its entry points: every declared routine is defined there with as
// many arguments as its declaration lists, each of a known kind.
#ifndef QUORRIN_HOST_CHECK_DECLARED_H
#define QUORRIN_HOST_CHECK_DECLARED_H

#include "host/declaration.h"

#define QUORRIN_ROUTINE(name, arguments)                                                    \
    static_assert(::quorrin::declaration::well_formed(arguments),                           \
                  "_Quorrin_" #name ": an argument is not name:kind of a known kind");     \
    static_assert(::quorrin::declaration::arity(&_Quorrin_##name) ==                        \
                      ::quorrin::declaration::count_entries(arguments),                     \
                  "_Quorrin_" #name ": its declaration and its definition differ in the "   \
                  "number of arguments");
#define QUORRIN_ORIGINAL(place, name, arguments) QUORRIN_ROUTINE(name, arguments)
#define QUORRIN_FACTOR(code, make)

#endif
