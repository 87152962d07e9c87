#pragma once
// Stopping a running study early. A study call owns a stop flag that its
// worker threads share; the thread that started the call may also carry a
// poll (for instance "is Ctrl-C pending?") that the poll points of the study
// loops ask, at most once per interval. Once a stop is requested, every poll
// point of the call, on any of its threads, throws StudyInterrupted, so the
// workers stop at their next unit of work and the call unwinds.
//
// Outside a stop scope (no study call installed one) the poll points cost a
// thread-local read and never throw.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

namespace mivo {

// Thrown at a poll point once a stop of the running study was requested.
class StudyInterrupted : public std::exception {
public:
    const char* what() const noexcept override;
};

// The stop flag of one study call.
class StopToken {
public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

// The poll of the calling thread: true when the study must stop. It must
// not throw.
using StopPoll = bool (*)(void* context);

// For its lifetime, the calling thread runs study code under a stop token of
// its own and, when `poll` is given, asks it at the poll points (at most once
// per `interval`; every time for a zero interval). Scopes nest; the inner one
// is in force until it ends. Not copyable or movable: it is its thread's.
class StopScope {
public:
    StopScope(StopPoll poll = nullptr, void* context = nullptr,
              std::chrono::steady_clock::duration interval = std::chrono::steady_clock::duration::zero());
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

    StopToken& token() noexcept { return token_; }
    bool stop_requested() const noexcept { return token_.requested(); }

    // Asks the poll when its interval has passed; true when a stop is
    // requested (by this poll or earlier).
    bool poll();

private:
    StopToken token_;
    StopPoll poll_;
    void* context_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point last_;
    StopScope* previous_scope_;
    StopToken* previous_token_;
};

// For its lifetime, a worker thread shares the token of the call that
// started it (none: the worker runs outside any study call).
class WorkerStopScope {
public:
    explicit WorkerStopScope(StopToken* token) noexcept;
    ~WorkerStopScope();
    WorkerStopScope(const WorkerStopScope&) = delete;
    WorkerStopScope& operator=(const WorkerStopScope&) = delete;

private:
    StopToken* previous_;
};

// The token of the study call running on this thread; null outside one.
StopToken* current_stop_token() noexcept;

// Whether the running study must stop; on the thread of a StopScope its poll
// is asked first. False outside a study call.
bool stop_requested();

// The poll point of the study loops: throws StudyInterrupted when
// stop_requested().
void check_stop();

// How many elements a long loop over a grid's elements (buses, branches, LP
// rows) handles between two poll points: a few milliseconds of work.
constexpr uint64_t kStopPollPeriod = 2048;

// The poll point inside such a loop, at element i: check_stop() at i = 0,
// kStopPollPeriod, 2 * kStopPollPeriod, ...
inline void check_stop_every(uint64_t i) {
    if (i % kStopPollPeriod == 0) check_stop();
}

// Counts down the workers of a parallel loop. The thread that waits for them
// keeps asking its poll meanwhile and passes a stop on to them through the
// call's token, so a Ctrl-C is seen while the workers compute.
class WorkerLatch {
public:
    explicit WorkerLatch(unsigned count) : remaining_(count) {}
    void arrive();
    // Returns when every worker arrived.
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable done_;
    unsigned remaining_;
};

}  // namespace mivo
