// The threads of one call: the calling thread and the workers it could
// start, which run tasks together and are joined when the team ends.
//
// Workers are std::thread, since OpenMP has no recoverable failure: libgomp
// ends the process when a thread cannot be created (too many threads for
// the process limit, stacks that do not fit the address space limit). A
// team stops starting workers at the first refusal and runs on those it
// has; the calling thread always belongs to it.
#ifndef QUORRIN_WALK_TEAM_H
#define QUORRIN_WALK_TEAM_H

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorrin {
namespace engine {

class Team {
public:
    // Starts up to wanted - 1 workers beside the calling thread, with every
    // signal blocked in them, so that R's handlers run on the calling
    // thread only.
    explicit Team(int wanted);
    // Stops and joins the workers; they are idle between tasks.
    ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // The members: the calling thread and the workers that started.
    int size() const { return static_cast<int>(workers_.size()) + 1; }
    int wanted() const { return wanted_; }
    // Why the first worker that did not start was refused, if one was.
    const std::string& refusal() const { return refusal_; }

    // Calls task(member) once on every member, member 0 being the calling
    // thread, and returns when all have returned. An exception of a task
    // stays in its thread and is rethrown here, on the calling thread, once
    // every member has finished.
    template <class Task>
    void run(const Task& task) {
        dispatch(&call<Task>, &task);
    }

private:
    using Call = void (*)(const void* task, int member);
    template <class Task>
    static void call(const void* task, int member) {
        (*static_cast<const Task*>(task))(member);
    }
    void dispatch(Call call, const void* task);
    void work(int member);
    void keep_failure();

    int wanted_;
    std::string refusal_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    unsigned long generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
    Call call_ = nullptr;
    const void* task_ = nullptr;
    std::exception_ptr failure_;
};

// Warns, with an R warning of class quorrin_threads_reduced, that the team
// has fewer members than it wanted. On the calling thread only, with no
// task running; R's jump out of the warning (options(warn = 2), a handler
// that exits) unwinds as an exception.
void warn_threads_reduced(const Team& team);

}  // namespace engine
}  // namespace quorrin

#endif
