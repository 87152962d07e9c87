#include "bindings/study_call.h"

#include <chrono>

namespace mivo::bindings {

namespace {

// Taking the lock back can wait for another Python thread's time slice:
// a study without the lock asks less often.
constexpr std::chrono::milliseconds kReleasedPollInterval{100};

bool on_main_thread() {
    const py::module_ threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

bool default_sigint_handler() {
    const py::module_ signal = py::module_::import("signal");
    return signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
}

// Whether the study on this thread asks for signals at all. A study that
// keeps the lock must run no Python code: a handler of the caller's own may
// change the grid or let another thread run meanwhile. It only looks for a
// Ctrl-C that the default handler would turn into KeyboardInterrupt; other
// handlers run after the call, as with any long call into C.
bool polls(bool lock_released) {
    if (!on_main_thread()) return false;
    return lock_released || default_sigint_handler();
}

}  // namespace

SignalPoll::SignalPoll(bool lock_released)
    : lock_released_(lock_released),
      scope_(polls(lock_released) ? &SignalPoll::poll : nullptr, this,
             lock_released ? std::chrono::steady_clock::duration(kReleasedPollInterval)
                           : std::chrono::steady_clock::duration::zero()) {}

bool SignalPoll::poll(void* self) noexcept {
    auto* p = static_cast<SignalPoll*>(self);
    try {
        if (p->lock_released_) {
            // The study reads only private copies: every handler may run.
            const py::gil_scoped_acquire lock;
            if (PyErr_CheckSignals() == 0) return false;
            p->error_.emplace();  // takes the handler's exception
            return true;
        }
        // Takes a pending Ctrl-C without running any handler; raise() then
        // raises KeyboardInterrupt as the default handler would.
        return PyOS_InterruptOccurred() != 0;
    } catch (...) {
        return false;
    }
}

void SignalPoll::raise() {
    if (error_) throw *error_;
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
}

}  // namespace mivo::bindings
