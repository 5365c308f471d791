#include "host/bridge.h"

#include <string>

namespace quorrin {
namespace bridge {

namespace {

// The expression that finds the R calls on the stack:
//   tryCatch(evalq(sys.calls(), <global env>), error = identity, interrupt = identity)
// sys.calls() sees the frames only from inside evalq's frame, and its own
// tryCatch frame marks where the caller's frames end.
// An error or interrupt while it runs is caught by tryCatch and leaves the
// condition without a call. Functions are inserted as objects, so nothing
// the user defines can take their place.
SEXP sys_calls_expression() {
    static SEXP expression = R_NilValue;
    if (expression == R_NilValue) {
        SEXP base_fun = R_NilValue;
        SEXP sys_calls = PROTECT(Rf_lang1(Rf_findFun(Rf_install("sys.calls"), R_BaseEnv)));
        SEXP evalq = PROTECT(Rf_lang3(Rf_findFun(Rf_install("evalq"), R_BaseEnv), sys_calls,
                                      R_GlobalEnv));
        base_fun = Rf_findFun(Rf_install("identity"), R_BaseEnv);
        SEXP call = PROTECT(Rf_lang4(Rf_install("tryCatch"), evalq, base_fun, base_fun));
        SET_TAG(CDDR(call), Rf_install("error"));
        SET_TAG(CDR(CDDR(call)), Rf_install("interrupt"));
        R_PreserveObject(call);
        UNPROTECT(3);
        expression = call;
    }
    return expression;
}

// sys.calls() reports shallow copies of the calls, which share their
// arguments with the original: the marker's frame is the one whose first
// argument is the marker's own evalq call.
bool is_marker_frame(SEXP call, SEXP marker) {
    return TYPEOF(call) == LANGSXP && CAR(call) == CAR(marker) && CDR(call) != R_NilValue &&
           CADR(call) == CADR(marker);
}

// The innermost R function call from which .Call was evaluated, or NULL for
// a .Call at top level.
SEXP innermost_call() {
    SEXP marker = sys_calls_expression();
    SEXP calls = PROTECT(Rf_eval(marker, R_BaseEnv));
    SEXP found = R_NilValue;
    if (TYPEOF(calls) == LISTSXP) {
        SEXP previous = R_NilValue;
        for (SEXP cell = calls; cell != R_NilValue; cell = CDR(cell)) {
            if (is_marker_frame(CAR(cell), marker)) {
                found = previous;
                break;
            }
            previous = CAR(cell);
        }
    }
    UNPROTECT(1);
    return found;
}

struct ConditionParts {
    const char* class_name;
    const char* message;
    bool include_call;
};

SEXP build_exception_condition(void* data) {
    const ConditionParts* parts = static_cast<const ConditionParts*>(data);
    SEXP call = R_NilValue;
    SEXP cppstack = R_NilValue;
    if (parts->include_call) {
        call = innermost_call();
    }
    PROTECT(call);
    if (parts->include_call) {
        cppstack = ::rcpp_get_stack_trace();
    }
    PROTECT(cppstack);

    SEXP classes = PROTECT(Rf_allocVector(STRSXP, 4));
    SET_STRING_ELT(classes, 0, Rf_mkChar(parts->class_name));
    SET_STRING_ELT(classes, 1, Rf_mkChar("C++Error"));
    SET_STRING_ELT(classes, 2, Rf_mkChar("error"));
    SET_STRING_ELT(classes, 3, Rf_mkChar("condition"));

    SEXP condition = PROTECT(Rf_allocVector(VECSXP, 3));
    SET_VECTOR_ELT(condition, 0, Rf_mkString(parts->message));
    SET_VECTOR_ELT(condition, 1, call);
    SET_VECTOR_ELT(condition, 2, cppstack);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 3));
    SET_STRING_ELT(names, 0, Rf_mkChar("message"));
    SET_STRING_ELT(names, 1, Rf_mkChar("call"));
    SET_STRING_ELT(names, 2, Rf_mkChar("cppstack"));
    Rf_setAttrib(condition, R_NamesSymbol, names);
    Rf_setAttrib(condition, R_ClassSymbol, classes);
    ::rcpp_set_stack_trace(R_NilValue);
    UNPROTECT(5);
    return condition;
}

const char unknown_text[] = "c++ exception (unknown reason)";

SEXP build_try_error(void*) {
    SEXP text = PROTECT(Rf_mkString(unknown_text));
    SEXP expression = PROTECT(Rf_lang2(Rf_install("simpleError"), text));
    SEXP simple_error = PROTECT(Rf_eval(expression, R_GlobalEnv));
    SEXP try_error = PROTECT(Rf_mkString(unknown_text));
    Rf_setAttrib(try_error, R_ClassSymbol, Rf_mkString("try-error"));
    Rf_setAttrib(try_error, Rf_install("condition"), simple_error);
    UNPROTECT(4);
    return try_error;
}

// Builds an R object under unwind protection, turning a jump out of R into
// a stored token.
SEXP build_contained(SEXP (*build)(void*), void* data, SEXP* jump_token) noexcept {
    try {
        return Rcpp::unwindProtect(build, data);
    } catch (Rcpp::LongjumpException& ex) {
        *jump_token = ex.token;
    } catch (...) {
        // Only the jump above can leave the builders.
    }
    return R_NilValue;
}

}  // namespace

SEXP exception_condition(const std::exception& ex, bool include_call, SEXP* jump_token) noexcept {
    try {
        const std::string class_name = ::demangle(typeid(ex).name());
        ConditionParts parts{class_name.c_str(), ex.what(), include_call};
        return build_contained(&build_exception_condition, &parts, jump_token);
    } catch (...) {
        return unknown_exception_condition(jump_token);
    }
}

SEXP unknown_exception_condition(SEXP* jump_token) noexcept {
    return build_contained(&build_try_error, nullptr, jump_token);
}

void resume_jump(SEXP token) {
    Rcpp::internal::resumeJump(token);
    // resumeJump continues R's unwinding and does not come back.
    Rf_error("Internal error: an R error could not be resumed.");
}

SEXP raise(SEXP stop_symbol, SEXP condition) {
    PROTECT(condition);
    SEXP call = PROTECT(Rf_lang2(stop_symbol, condition));
    Rf_eval(call, R_BaseEnv);
    UNPROTECT(2);
    return R_NilValue;
}

}  // namespace bridge
}  // namespace quorrin
