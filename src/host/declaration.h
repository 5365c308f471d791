// What the registration reads from each folder's declare.h at compile time:
// a routine's argument list "name:kind name:kind ..." (kinds int, double,
// vector, matrix: what its wrapper converts with as_int, as_double,
// as_vector, as_matrix), its count, and the type of an entry point of that
// many arguments.
#ifndef QUORRIN_HOST_DECLARATION_H
#define QUORRIN_HOST_DECLARATION_H

#include <Rinternals.h>

#include <cstddef>
#include <utility>

namespace quorrin {
namespace declaration {

// The number of entries of an argument list, separated by single spaces.
constexpr int count_entries(const char* arguments) {
    int count = 0;
    bool inside = false;
    for (const char* c = arguments; *c != '\0'; ++c) {
        if (*c == ' ') {
            inside = false;
        } else if (!inside) {
            inside = true;
            ++count;
        }
    }
    return count;
}

constexpr bool same_text(const char* a, const char* end, const char* b) {
    for (; a != end; ++a, ++b) {
        if (*b == '\0' || *a != *b) return false;
    }
    return *b == '\0';
}

// Every entry is a name, a colon and one of the four kinds.
constexpr bool well_formed(const char* arguments) {
    const char* c = arguments;
    while (*c != '\0') {
        const char* name = c;
        while (*c != '\0' && *c != ':' && *c != ' ') ++c;
        if (*c != ':' || c == name) return false;
        const char* kind = ++c;
        while (*c != '\0' && *c != ' ') ++c;
        if (!same_text(kind, c, "int") && !same_text(kind, c, "double") &&
            !same_text(kind, c, "vector") && !same_text(kind, c, "matrix")) {
            return false;
        }
        if (*c == ' ') {
            ++c;
            if (*c == '\0' || *c == ' ') return false;
        }
    }
    return true;
}

template <class... Arguments>
constexpr int arity(SEXP (*)(Arguments...)) {
    return static_cast<int>(sizeof...(Arguments));
}

template <class T, std::size_t>
using Same = T;

template <class Indices>
struct EntryOf;

template <std::size_t... i>
struct EntryOf<std::index_sequence<i...>> {
    using type = SEXP(Same<SEXP, i>...);
};

// The function type SEXP(SEXP, ..., SEXP) of `count` arguments.
template <int count>
using Entry = typename EntryOf<std::make_index_sequence<count>>::type;

}  // namespace declaration
}  // namespace quorrin

#endif
