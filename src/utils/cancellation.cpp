#include "utils/cancellation.h"

namespace mivo {

namespace {
thread_local StopScope* t_scope = nullptr;
thread_local StopToken* t_token = nullptr;

// How often the waiting thread of a parallel loop asks its poll when the
// scope sets no interval of its own.
constexpr std::chrono::milliseconds kWaitPollInterval{20};
}  // namespace

const char* StudyInterrupted::what() const noexcept { return "study interrupted"; }

StopScope::StopScope(StopPoll poll, void* context, std::chrono::steady_clock::duration interval)
    : poll_(poll),
      context_(context),
      interval_(interval),
      last_(std::chrono::steady_clock::now() - interval),
      previous_scope_(t_scope),
      previous_token_(t_token) {
    t_scope = this;
    t_token = &token_;
}

StopScope::~StopScope() {
    t_scope = previous_scope_;
    t_token = previous_token_;
}

bool StopScope::poll() {
    if (token_.requested()) return true;
    if (poll_ == nullptr) return false;
    if (interval_ > std::chrono::steady_clock::duration::zero()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < interval_) return false;
        last_ = now;
    }
    if (poll_(context_)) token_.request();
    return token_.requested();
}

WorkerStopScope::WorkerStopScope(StopToken* token) noexcept : previous_(t_token) { t_token = token; }

WorkerStopScope::~WorkerStopScope() { t_token = previous_; }

StopToken* current_stop_token() noexcept { return t_token; }

bool stop_requested() {
    StopToken* token = t_token;
    if (token == nullptr) return false;
    // Only the scope's own thread asks its poll, and only while its token is
    // the one in force (a worker scope inside it shares another call's).
    if (t_scope != nullptr && token == &t_scope->token()) return t_scope->poll();
    return token->requested();
}

void check_stop() {
    if (stop_requested()) throw StudyInterrupted();
}

void WorkerLatch::arrive() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (remaining_ > 0 && --remaining_ == 0) done_.notify_all();
}

void WorkerLatch::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    StopScope* scope = t_scope;
    StopToken* token = t_token;
    const bool polls = scope != nullptr && token == &scope->token();
    if (!polls) {
        done_.wait(lock, [this] { return remaining_ == 0; });
        return;
    }
    while (!done_.wait_for(lock, kWaitPollInterval, [this] { return remaining_ == 0; })) {
        // The poll may run foreign code: never under the latch's mutex.
        lock.unlock();
        scope->poll();
        lock.lock();
    }
}

}  // namespace mivo
