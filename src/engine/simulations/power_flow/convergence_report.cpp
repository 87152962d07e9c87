/*
 * Records solver attempts as parallel queues, where one index describes one attempt.
 */
#include "engine/simulations/power_flow/convergence_report.h"

namespace mivo {

void ConvergenceReport::add(SolverType method, bool converged_, uint64_t iterations_, double error_,
                            double elapsed_) {
    // All five queues grow together or not at all.
    const size_t n = methods.size();
    try {
        methods.push_back(method);
        converged.push_back(converged_);
        iterations.push_back(iterations_);
        error.push_back(error_);
        elapsed.push_back(elapsed_);
    } catch (...) {
        // Each queue holds n or n + 1 entries here, so resizing only drops what this call
        // appended.
        methods.resize(n);
        converged.resize(n);
        iterations.resize(n);
        error.resize(n);
        elapsed.resize(n);
        throw;
    }
}

}  // namespace mivo
