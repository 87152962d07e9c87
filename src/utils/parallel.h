#pragma once
// Worker count, splitting of index lists into batches and the parallel loop
// of the studies.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <thread>
#include <type_traits>
#include <vector>

#include "utils/cancellation.h"

namespace mivo {

// The hardware concurrency, read once; 8 when the platform reports none.
unsigned hardware_threads();

// One worker's share of an index list: the entries and their positions in
// the list.
struct Batch {
    std::vector<uint64_t> indices;
    std::vector<uint64_t> positions;
};

// n consecutive batches (n = 0: hardware_threads()); the last one takes the
// remainder; a list shorter than n gives one batch per entry.
std::deque<Batch> split_into_batches(const std::vector<uint64_t>& indices, unsigned n);

namespace detail {
// Run at the start of every worker thread: numerical kernels inside a
// worker use one thread, so parallel time steps do not oversubscribe cores.
void enter_worker_thread();
// True on a thread that enter_worker_thread() has marked.
bool in_worker_thread();
}  // namespace detail

// Whether the calling thread is a worker of a parallel loop: nested loops
// then run on that thread only.
bool in_worker_thread();

// Runs body over [begin, end) on at most n_threads threads (0: the hardware
// count), each thread over one contiguous run in increasing order. The body
// takes either one index or the bounds (b, e) of its run.
//
// An exception thrown by a worker does not stop the others: every thread is
// joined and the exception of the earliest run is rethrown here. Workers
// share the calling thread's study stop token; while they run, the calling
// thread keeps asking its stop poll (see cancellation.h), and a stop it sees
// ends the loop with StudyInterrupted once every worker has stopped.
template <typename I, typename F>
void ParallelFor(I begin, I end, F&& body, unsigned n_threads = 0) {
    if (n_threads == 0) n_threads = hardware_threads();
    if (!(begin < end)) return;

    // As even a split as possible: the first (count mod threads) runs take
    // one index more, so every thread gets work when there are enough indices.
    struct Run {
        I b, e;
        std::exception_ptr error;
    };
    const auto count = static_cast<unsigned long long>(end - begin);
    const unsigned n_runs = static_cast<unsigned>(std::min<unsigned long long>(n_threads, count));
    const unsigned long long base = count / n_runs, extra = count % n_runs;
    std::vector<Run> runs;
    runs.reserve(n_runs);
    I o = begin;
    for (unsigned t = 0; t < n_runs; ++t) {
        const I e = static_cast<I>(o + static_cast<I>(base + (t < extra ? 1 : 0)));
        runs.push_back({o, e, nullptr});
        o = e;
    }

    StopToken* const token = current_stop_token();
    WorkerLatch latch(static_cast<unsigned>(runs.size()));
    auto work = [&body, &latch, token](Run& run) {
        const WorkerStopScope stop_scope(token);
        try {
            detail::enter_worker_thread();
            if constexpr (std::is_invocable_v<F&, I, I>) {
                body(run.b, run.e);
            } else {
                for (I i = run.b; i < run.e; ++i) body(i);
            }
        } catch (...) {
            run.error = std::current_exception();
        }
        latch.arrive();
    };

    std::vector<std::thread> threads;
    threads.reserve(runs.size());
    std::exception_ptr start_error;
    try {
        for (auto& run : runs) threads.emplace_back(work, std::ref(run));
    } catch (...) {
        start_error = std::current_exception();  // threads already started are still joined
    }
    if (!start_error) latch.wait();
    for (auto& t : threads) t.join();
    if (start_error) std::rethrow_exception(start_error);
    if (token != nullptr && token->requested()) throw StudyInterrupted();
    for (const auto& run : runs)
        if (run.error) std::rethrow_exception(run.error);
}

// Runs body(b, e, w) over runs [b, e) of at most `run` consecutive
// positions of [0, n), which the workers w = 0, 1, ... claim one after the
// other as they finish their last, so work of uneven cost still keeps every
// worker busy to the end (on the calling thread, as worker 0, when one
// worker suffices).
template <typename Body>
void ParallelForRuns(uint64_t n, unsigned workers, uint64_t run, Body&& body) {
    if (n == 0) return;
    const auto used = static_cast<unsigned>(std::min<uint64_t>(std::max(workers, 1U), (n + run - 1) / run));
    if (used == 1) {
        for (uint64_t b = 0; b < n; b += run) body(b, std::min(n, b + run), 0U);
        return;
    }
    std::atomic<uint64_t> next{0};
    ParallelFor<unsigned>(
        0, used,
        [&](unsigned w) {
            for (uint64_t b = next.fetch_add(run); b < n; b = next.fetch_add(run)) body(b, std::min(n, b + run), w);
        },
        used);
}

}  // namespace mivo
