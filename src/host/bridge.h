// The call bridge between R's .Call interface and the routines.
#ifndef QUORRIN_HOST_BRIDGE_H
#define QUORRIN_HOST_BRIDGE_H

#include <Rcpp.h>

#include <exception>
#include <type_traits>

#include "host/rng.h"

namespace quorrin {
namespace bridge {

// The R condition for a C++ exception: a list (message, call, cppstack) of
// classes (class name, "C++Error", "error", "condition"), with `call` the
// innermost R function call that reached the routine when include_call is
// set. Never throws and never jumps: should R raise an error while the
// condition is built, its jump is stored in *jump_token for the caller to
// resume once every C++ object is gone, and R's NULL is returned.
SEXP exception_condition(const std::exception& ex, bool include_call, SEXP* jump_token) noexcept;

// The try-error object of "c++ exception (unknown reason)", with the same
// guarantees.
SEXP unknown_exception_condition(SEXP* jump_token) noexcept;

[[noreturn]] void resume_jump(SEXP token);

// Raises `condition` as an R error through R's stop(), evaluated in the base
// environment. Only called when no C++ object with a destructor is alive.
SEXP raise(SEXP stop_symbol, SEXP condition);

// Runs one registered call. `body` converts the arguments and calls the
// routine (inside the RNG scope when it draws from R's generators), returning the routine's result. Every
// exception becomes an R error; an R error that unwound as an exception
// resumes in R; an interrupt goes to R's interrupt handling. At the points
// where R may jump out of this frame, only trivially destructible values
// are alive.
// What a routine draws from: R's generators, inside the RNG scope, or only
// its own streams, which need no R state (so a damaged .Random.seed cannot
// stop them, and a session without one does not get one).
enum class Draws { r_generators, own_streams };

struct NoRngScope {};

template <Draws draws = Draws::r_generators, typename Body>
SEXP run(Body&& body) {
    static SEXP stop_symbol = Rf_install("stop");
    SEXP result = R_NilValue;
    bool succeeded = false;
    SEXP condition = R_NilValue;
    SEXP jump_token = R_NilValue;
    bool interrupted = false;
    try {
        typename std::conditional<draws == Draws::r_generators, RngScope, NoRngScope>::type scope;
        (void)scope;
        result = body();
        // The holder protects the result once the routine's own objects and
        // the converted arguments are gone, while the scope stores the seed.
        PROTECT(result);
        succeeded = true;
    } catch (Rcpp::internal::InterruptedException&) {
        interrupted = true;
    } catch (Rcpp::LongjumpException& ex) {
        jump_token = ex.token;
    } catch (Rcpp::exception& ex) {
        ex.copy_stack_trace_to_r();
        condition = exception_condition(ex, ex.include_call(), &jump_token);
    } catch (std::exception& ex) {
        condition = exception_condition(ex, true, &jump_token);
    } catch (...) {
        condition = unknown_exception_condition(&jump_token);
    }
    if (succeeded) {
        UNPROTECT(1);
        return result;
    }
    if (interrupted) {
        Rf_onintr();
        return R_NilValue;
    }
    if (jump_token != R_NilValue) resume_jump(jump_token);
    return raise(stop_symbol, condition);
}

}  // namespace bridge
}  // namespace quorrin

#endif
