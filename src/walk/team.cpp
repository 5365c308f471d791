/*
 * Runs one task at a time on a fixed set of threads. The constructor starts the workers, which
 * sleep in work() until dispatch() publishes a task under the mutex and raises the generation
 * count. The calling thread then runs its own share as member 0 and waits until the pending count
 * is zero. The mutex guards the task, the counters, the stop flag and the first failure.
 */
#include "walk/team.h"

#include <Rcpp.h>

#include <system_error>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace quorrin {
namespace engine {

namespace {

// Blocks every signal in the calling thread while it lives, so that the
// threads it starts inherit a full mask; the old mask comes back after.
class SignalsBlocked {
public:
#ifndef _WIN32
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        blocked_ = pthread_sigmask(SIG_SETMASK, &all, &old_) == 0;
    }
    ~SignalsBlocked() {
        if (blocked_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t old_;
    bool blocked_;
#endif
};

}  // namespace

Team::Team(int wanted) : wanted_(wanted < 1 ? 1 : wanted) {
    if (wanted_ == 1) return;
    workers_.reserve(static_cast<std::size_t>(wanted_ - 1));
    const SignalsBlocked blocked;
    // Stopping at the first refusal keeps member numbers contiguous: with 4 wanted and the second
    // worker refused, members 0 and 1 remain and size() is 2.
    for (int member = 1; member < wanted_; ++member) {
        try {
            workers_.emplace_back(&Team::work, this, member);
        } catch (const std::system_error& e) {
            refusal_ = e.code().message();
            break;
        } catch (const std::exception& e) {
            refusal_ = e.what();
            break;
        }
    }
}

Team::~Team() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void Team::keep_failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
}

void Team::dispatch(Call call, const void* task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        call_ = call;
        task_ = task;
        // Counts workers only, so a team of one has 0 pending and the wait below returns at once.
        pending_ = size() - 1;
        failure_ = nullptr;
        ++generation_;
    }
    if (!workers_.empty()) start_.notify_all();
    // Caught rather than let through, since the workers still use `task`, which lives in the
    // caller's frame, until pending_ reaches 0.
    try {
        call(task, 0);
    } catch (...) {
        keep_failure();
    }
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

void Team::work(int member) {
    // Matches the initial generation_, so a worker that first gets the lock after a dispatch sees
    // 1 != 0 and still takes that task.
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        const Call call = call_;
        const void* task = task_;
        lock.unlock();
        try {
            call(task, member);
        } catch (...) {
            keep_failure();
        }
        lock.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}

namespace {

struct Reduction {
    int started;
    int wanted;
    const char* reason;
};

// Calls Quorrin's threads_reduced(started, wanted, reason) (R/engine.R).
SEXP signal_reduction(void* data) {
    const Reduction* r = static_cast<const Reduction*>(data);
    SEXP name = PROTECT(Rf_mkString("Quorrin"));
    SEXP space = PROTECT(R_FindNamespace(name));
    SEXP started = PROTECT(Rf_ScalarInteger(r->started));
    SEXP wanted = PROTECT(Rf_ScalarInteger(r->wanted));
    SEXP reason = PROTECT(Rf_mkString(r->reason));
    SEXP call = PROTECT(Rf_lang4(Rf_install("threads_reduced"), started, wanted, reason));
    Rf_eval(call, space);
    UNPROTECT(6);
    return R_NilValue;
}

}  // namespace

void warn_threads_reduced(const Team& team) {
    if (team.size() >= team.wanted()) return;
    // Borrows the refusal text from the team, which outlives the call.
    const Reduction r{team.size(), team.wanted(), team.refusal().c_str()};
    Rcpp::unwindProtect(&signal_reduction, const_cast<Reduction*>(&r));
}

}  // namespace engine
}  // namespace quorrin
