// Responsiveness of long calls to the user's interrupt.
#ifndef QUORRIN_HOST_INTERRUPT_H
#define QUORRIN_HOST_INTERRUPT_H

#include <Rcpp.h>

namespace quorrin {

// Asks R for a pending user interrupt once per `interval` element updates.
// R acts on it as on any interrupt, and on whatever else it checks at that
// moment (an elapsed or CPU time limit set by setTimeLimit() raises its
// error there): the check runs under unwind protection, so R's jump
// unwinds the call like any other failure, and the bridge then lets R carry
// it on. The check draws nothing and changes no value, so results do not
// depend on it.
class InterruptPoll {
public:
    explicit InterruptPoll(R_xlen_t interval = R_xlen_t(1) << 18)
        : interval_(interval), budget_(interval) {}

    void count(R_xlen_t updates) {
        budget_ -= updates;
        if (budget_ <= 0) {
            budget_ = interval_;
            Rcpp::unwindProtect(&check_with_r, nullptr);
        }
    }

private:
    static SEXP check_with_r(void*) {
        R_CheckUserInterrupt();
        return R_NilValue;
    }
    R_xlen_t interval_;
    R_xlen_t budget_;
};

}  // namespace quorrin

#endif
