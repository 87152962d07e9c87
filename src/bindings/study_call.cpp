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

}  // namespace

SignalPoll::SignalPoll(bool lock_released)
    : lock_released_(lock_released),
      scope_(on_main_thread() ? &SignalPoll::poll : nullptr, this,
             lock_released ? std::chrono::steady_clock::duration(kReleasedPollInterval)
                           : std::chrono::steady_clock::duration::zero()) {}

bool SignalPoll::poll(void* self) noexcept {
    auto* p = static_cast<SignalPoll*>(self);
    auto check = [p] {
        if (PyErr_CheckSignals() == 0) return false;
        p->error_.emplace();  // takes the handler's exception
        return true;
    };
    try {
        if (p->lock_released_) {
            const py::gil_scoped_acquire lock;
            return check();
        }
        return check();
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
