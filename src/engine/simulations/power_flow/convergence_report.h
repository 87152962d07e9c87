#pragma once
// The attempts of one power-flow solve: per attempt, in order, the method
// tried, whether it converged, its final error, its duration and its
// iteration count. The five queues always have equal lengths.

#include <cstdint>
#include <deque>

#include "utils/enumerations.h"

namespace mivo {

class ConvergenceReport {
public:
    ConvergenceReport() = default;
    ConvergenceReport(const ConvergenceReport&) = default;
    ConvergenceReport(ConvergenceReport&&) = default;
    ConvergenceReport& operator=(const ConvergenceReport&) = default;
    ConvergenceReport& operator=(ConvergenceReport&&) = default;
    ~ConvergenceReport() = default;

    std::deque<SolverType> methods;
    std::deque<bool> converged;
    std::deque<double> error;
    std::deque<double> elapsed;  // seconds
    std::deque<uint64_t> iterations;

    // Appends one attempt to every queue.
    void add(SolverType method, bool converged, uint64_t iterations, double error, double elapsed);

    // Number of attempts recorded.
    size_t size() const { return methods.size(); }

    const std::deque<SolverType>& get_methods() const { return methods; }
    const std::deque<bool>& get_converged() const { return converged; }
    const std::deque<double>& get_error() const { return error; }
    const std::deque<double>& get_elapsed() const { return elapsed; }
    const std::deque<uint64_t>& get_iterations() const { return iterations; }
};

}  // namespace mivo
