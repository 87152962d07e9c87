#pragma once
// The engine part of a study called from Python. While it runs, the study's
// poll points (see utils/cancellation.h) ask Python for pending signals, so
// Ctrl-C stops a long study within a fraction of a second: its workers stop at
// their next unit of work and the call raises KeyboardInterrupt (or whatever
// the signal handler raised). The grid and options are only read by studies,
// so they are as they were. A study that keeps the lock runs no signal
// handler: it stops for a Ctrl-C under the default handler only.
//
// A study either keeps the interpreter lock for the whole call (run_study),
// so no other Python thread can change what it reads, or releases it
// (run_study_released) and then reads nothing but private copies taken while
// the lock was held.

#include <optional>
#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

#include "utils/cancellation.h"

namespace mivo::bindings {

namespace py = pybind11;

// The signal poll of one study call on the calling thread (the main thread
// only: Python runs signal handlers nowhere else).
class SignalPoll {
public:
    // lock_released: the study runs without the interpreter lock, so each
    // poll takes it briefly (and, for that, polls less often).
    explicit SignalPoll(bool lock_released);
    SignalPoll(const SignalPoll&) = delete;
    SignalPoll& operator=(const SignalPoll&) = delete;

    bool stopped() const noexcept { return scope_.stop_requested(); }
    // Raises the exception of the signal handler that stopped the study;
    // KeyboardInterrupt when none was kept. Lock held.
    [[noreturn]] void raise();

private:
    static bool poll(void* self) noexcept;

    bool lock_released_;
    std::optional<py::error_already_set> error_;
    StopScope scope_;
};

// Runs work() with the interpreter lock held. work must not touch Python.
template <typename F>
auto run_study(F&& work) -> std::invoke_result_t<F&> {
    SignalPoll poll(false);
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            work();
            if (poll.stopped()) poll.raise();
        } else {
            auto result = work();
            if (poll.stopped()) poll.raise();
            return result;
        }
    } catch (const StudyInterrupted&) {
        poll.raise();
    }
}

// Runs work() with the interpreter lock released. work must touch no
// Python object and read nothing another Python thread can change.
template <typename F>
auto run_study_released(F&& work) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    SignalPoll poll(true);
    try {
        if constexpr (std::is_void_v<R>) {
            {
                py::gil_scoped_release release;
                work();
            }
            if (poll.stopped()) poll.raise();
        } else {
            std::optional<R> result;
            {
                py::gil_scoped_release release;
                result.emplace(work());
            }
            if (poll.stopped()) poll.raise();
            return std::move(*result);
        }
    } catch (const StudyInterrupted&) {
        poll.raise();
    }
}

}  // namespace mivo::bindings
