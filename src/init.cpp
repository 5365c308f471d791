// The registration: the table of .Call routines and the table of scenario
// factor kinds, both built from the declarations of the registration list
// (registration.h). The nine original routines take their places 1..9
// first, the others follow in the order of the list, then
// _Quorrin_declarations. Names no model.
#include <R_ext/Rdynload.h>
#include <Rcpp.h>

#include <cstddef>
#include <string>

#include "host/bridge.h"
#include "host/declaration.h"
#include "scenario/factor.h"
#include "scenario/registry.h"

// The entry points, declared from their argument lists (each routines.cpp
// checks its definitions against the same lists), and the factories.
#define QUORRIN_ROUTINE(name, arguments) \
    extern "C" quorrin::declaration::Entry<quorrin::declaration::count_entries(arguments)> \
        _Quorrin_##name;
#define QUORRIN_ORIGINAL(place, name, arguments) QUORRIN_ROUTINE(name, arguments)
#define QUORRIN_FACTOR(code, make)                                                     \
    namespace quorrin {                                                                \
    namespace scenario {                                                               \
    std::unique_ptr<Factor> make(const Payload& payload, const Setup& setup);          \
    }                                                                                  \
    }
#include "registration.h"
QUORRIN_ROUTINE(declarations, "")
#undef QUORRIN_ROUTINE
#undef QUORRIN_ORIGINAL
#undef QUORRIN_FACTOR

namespace {

struct Declared {
    int place;  // 1..9 for the nine original routines, else 0
    const char* name;
    DL_FUNC entry;
    int count;
    const char* arguments;
};

#define QUORRIN_ROUTINE(name, arguments) \
    {0, #name, (DL_FUNC)&_Quorrin_##name, quorrin::declaration::count_entries(arguments), arguments},
#define QUORRIN_ORIGINAL(place, name, arguments) \
    {place, #name, (DL_FUNC)&_Quorrin_##name, quorrin::declaration::count_entries(arguments), arguments},
#define QUORRIN_FACTOR(code, make)
const Declared declared[] = {
#include "registration.h"
    QUORRIN_ROUTINE(declarations, "")
};
#undef QUORRIN_ROUTINE
#undef QUORRIN_ORIGINAL
#undef QUORRIN_FACTOR

constexpr std::size_t routine_count = sizeof(declared) / sizeof(declared[0]);

// The places, for the compile-time check that each of 1..9 is taken once.
#define QUORRIN_ROUTINE(name, arguments) 0,
#define QUORRIN_ORIGINAL(place, name, arguments) place,
#define QUORRIN_FACTOR(code, make)
constexpr int places[] = {
#include "registration.h"
    0};
#undef QUORRIN_ROUTINE
#undef QUORRIN_ORIGINAL
#undef QUORRIN_FACTOR

constexpr bool places_taken_once() {
    for (int place = 1; place <= 9; ++place) {
        int taken = 0;
        for (int p : places) taken += p == place;
        if (taken != 1) return false;
    }
    for (int p : places) {
        if (p < 0 || p > 9) return false;
    }
    return true;
}
static_assert(places_taken_once(), "each of the places 1..9 must be declared exactly once");

#define QUORRIN_ROUTINE(name, arguments)
#define QUORRIN_ORIGINAL(place, name, arguments)
#define QUORRIN_FACTOR(code, make) code,
constexpr int codes[] = {
#include "registration.h"
    0};
#undef QUORRIN_FACTOR

constexpr bool codes_distinct_and_positive() {
    const std::size_t count = sizeof(codes) / sizeof(codes[0]) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (codes[i] < 1) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (codes[i] == codes[j]) return false;
        }
    }
    return true;
}
static_assert(codes_distinct_and_positive(), "factor codes must be distinct and positive");

// The table R_registerRoutines reads: the nine by place, then the rest in
// the order declared; the last row is the terminator.
R_CallMethodDef call_routines[routine_count + 1];
std::string symbols[routine_count];

void fill_call_routines() {
    std::size_t row = 0;
    auto add = [&row](std::size_t k) {
        symbols[k] = std::string("_Quorrin_") + declared[k].name;
        call_routines[row++] = {symbols[k].c_str(), declared[k].entry, declared[k].count};
    };
    for (int place = 1; place <= 9; ++place) {
        for (std::size_t k = 0; k < routine_count; ++k) {
            if (declared[k].place == place) add(k);
        }
    }
    for (std::size_t k = 0; k < routine_count; ++k) {
        if (declared[k].place == 0) add(k);
    }
    call_routines[row] = {NULL, NULL, 0};
}

}  // namespace

#define QUORRIN_ROUTINE(name, arguments)
#define QUORRIN_ORIGINAL(place, name, arguments)
#define QUORRIN_FACTOR(code, make) {code, &quorrin::scenario::make},
const quorrin::scenario::FactorKind quorrin::scenario::factor_kinds[] = {
#include "registration.h"
};
#undef QUORRIN_ROUTINE
#undef QUORRIN_ORIGINAL
#undef QUORRIN_FACTOR
const std::size_t quorrin::scenario::factor_kind_count =
    sizeof(quorrin::scenario::factor_kinds) / sizeof(quorrin::scenario::factor_kinds[0]);

extern "C" {

// The declarations, for R code and the tests: list(routines, factors).
// routines: one element per routine in the order of the registration
// table, named by the routine (without the _Quorrin_ prefix), each a
// character vector of the kinds its arguments convert to ("int", "double",
// "vector", "matrix"), named by the arguments, in .Call order.
// factors: an integer vector of the factor kind codes, named by their
// factories, in the order declared.
SEXP _Quorrin_declarations() {
    return quorrin::bridge::run<quorrin::bridge::Draws::own_streams>([&]() -> SEXP {
        Rcpp::List routines(routine_count);
        Rcpp::CharacterVector routine_names(routine_count);
        for (std::size_t row = 0; row < routine_count; ++row) {
            const std::string symbol = call_routines[row].name;
            std::size_t k = 0;
            while (symbols[k] != symbol) ++k;
            Rcpp::CharacterVector kinds(declared[k].count);
            Rcpp::CharacterVector names(declared[k].count);
            const std::string list = declared[k].arguments;
            std::size_t at = 0;
            for (int i = 0; i < declared[k].count; ++i) {
                std::size_t end = list.find(' ', at);
                if (end == std::string::npos) end = list.size();
                const std::size_t colon = list.find(':', at);
                names[i] = list.substr(at, colon - at);
                kinds[i] = list.substr(colon + 1, end - colon - 1);
                at = end + 1;
            }
            kinds.attr("names") = names;
            routines[row] = kinds;
            routine_names[row] = declared[k].name;
        }
        routines.attr("names") = routine_names;
        Rcpp::IntegerVector factor_codes(quorrin::scenario::factor_kind_count);
        Rcpp::CharacterVector factories(quorrin::scenario::factor_kind_count);
#define QUORRIN_ROUTINE(name, arguments)
#define QUORRIN_ORIGINAL(place, name, arguments)
#define QUORRIN_FACTOR(code, make) #make,
        const char* const factory_names[] = {
#include "registration.h"
            ""};
#undef QUORRIN_ROUTINE
#undef QUORRIN_ORIGINAL
#undef QUORRIN_FACTOR
        for (std::size_t k = 0; k < quorrin::scenario::factor_kind_count; ++k) {
            factor_codes[k] = quorrin::scenario::factor_kinds[k].code;
            factories[k] = factory_names[k];
        }
        factor_codes.attr("names") = factories;
        return Rcpp::List::create(Rcpp::Named("routines") = routines,
                                  Rcpp::Named("factors") = factor_codes);
    });
}

void R_init_Quorrin(DllInfo* dll) {
    fill_call_routines();
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
