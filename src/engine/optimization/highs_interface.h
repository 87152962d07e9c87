#pragma once
// Solving an LP model with HiGHS. HiGHS's own types stay inside the source
// file of this function.

#include <cstdint>

#include "engine/optimization/lp_model.h"
#include "engine/optimization/lp_result.h"

class Highs;

namespace mivo {

// Builds a fresh HiGHS problem from the model, runs it and maps every outcome
// to an LpResult (never an exception for a solver failure). Every term's
// column is checked against the model's columns first (std::out_of_range).
// verbose: progress lines and HiGHS's own log on standard output.
LpResult HighsInterface(const LpModel& model, bool verbose);

// The "threads" option of a HiGHS solve on the calling thread: one inside a
// worker of the parallel loop (parallel groups must not start one HiGHS thread
// team each), HiGHS's own choice (0) elsewhere. ThreadSanitizer builds always
// use one: HiGHS is not instrumented, so its scheduler's synchronisation is
// invisible to the sanitizer and its threads would only show false races.
int highs_thread_count();

// How many runner threads the large solves of studies have started in this
// process (each keeps HiGHS's worker team for the solves it serves).
uint64_t highs_runner_threads_started();

// While it lives, a stop of the study running on this thread (see
// utils/cancellation.h) interrupts the solves of `highs`; the caller then
// calls check_stop() after each run. Does nothing outside a study call.
class HighsStopGuard {
public:
    explicit HighsStopGuard(Highs& highs);
    ~HighsStopGuard();
    HighsStopGuard(const HighsStopGuard&) = delete;
    HighsStopGuard& operator=(const HighsStopGuard&) = delete;

private:
    Highs* highs_ = nullptr;
};

}  // namespace mivo
