// Responsiveness of long calls to the user's interrupt.
#ifndef QUORRIN_HOST_INTERRUPT_H
#define QUORRIN_HOST_INTERRUPT_H

#include <Rcpp.h>

namespace quorrin {

// Asks R for a pending user interrupt once per `interval` element updates.
// A pending interrupt throws Rcpp's InterruptedException, which unwinds the
// call like any other failure and then lets R handle the interrupt. The
// check draws nothing and changes no value, so results do not depend on it.
class InterruptPoll {
public:
    explicit InterruptPoll(R_xlen_t interval = R_xlen_t(1) << 18)
        : interval_(interval), budget_(interval) {}

    void count(R_xlen_t updates) {
        budget_ -= updates;
        if (budget_ <= 0) {
            budget_ = interval_;
            Rcpp::checkUserInterrupt();
        }
    }

private:
    R_xlen_t interval_;
    R_xlen_t budget_;
};

}  // namespace quorrin

#endif
